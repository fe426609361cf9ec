/*
 * Builds, once, the table of every command with its usage, summary, description, options and
 * positional counts, from which the parser, the help and the manual page are drawn. commands()
 * constructs the entries in a static local and passes them through withTableOptions, which appends
 * the table-reading options to each command that declares --date-format. The meter commands take
 * their names from the meter's capability table, the same names Cli.cpp keys its handlers on, so a
 * name in the help, the parser and the dispatch stays one string. Several descriptions embed
 * column lists made by the report code, so the help names the columns the tables really have.
 */
#include <algorithm>
#include <limits>
#include <string_view>

#include "cli/CliTable.h"
#include "nx410/Capabilities.h"
#include "report/AnalysisTables.h"

// The table of the commands: each with its usage, help, options and examples, from which the
// parser, the help and the manual page are made.

namespace cli {

namespace {
// The largest int as a double, the upper bound that whole() options such as --set and --count
// take, so a value that passes fits an int.
constexpr double kMaxWhole = std::numeric_limits<int>::max();
// analyze takes several files as the samples of the job-based strategy.
constexpr int kMaxFiles = 1000;
// Infinity as an upper bound: analyze's and report's --events seconds have no limit, unlike
// monitor's --alert, which stops at 86400.
constexpr double kAny = std::numeric_limits<double>::infinity();

// Every command that reads text tables (it takes --date-format) takes how their columns and
// times are found as well.
std::vector<CommandEntry> withTableOptions(std::vector<CommandEntry> commands) {
    // Appended once per command; --start and --interval each name the other with with(), since a
    // table without times needs both to give each row its instant, as their texts say.
    const std::vector<OptionEntry> options = {
        {"level", "COLUMN",
         "A table's level column: its header's name or its number from 1 (where the header names "
         "several levels, or none)."},
        {"time", "COLUMN[,COLUMN...]",
         "A table's time: one column (a date and time, or an epoch time with --time-unit), two "
         "(date, time) or six (year, month, day, hour, minute, second); names or numbers."},
        {"duration", "COLUMN",
         "A table's column of the time each row stands for: seconds (a name ending in min or ms "
         "says so) or hh:mm:ss."},
        {"max", "COLUMN",
         "A table's column of each row's maximum (LAFmax, LCpeak; found by its name without "
         "this), which gives analyze's Lmax."},
        {"time-unit", "s|ms|us",
         "The time column holds seconds, milliseconds or microseconds since 1970 UTC, shown in "
         "--zone's wall time (UTC without)."},
        OptionEntry{"start", "T",
                    "Rows without a time: the first reading's time (ISO 8601, an offset may "
                    "follow); with --interval."}
            .with("interval"),
        OptionEntry{"interval", "SECONDS",
                    "The seconds between two readings of rows without a time; with --start."}
            .with("start"),
        {"layout", "NAME",
         "Read a table as the named layout of another instrument's log (sonodesk-cli layouts "
         "lists them)."}};
    // Each command is checked by its own options, so a command gains these only when it already
    // lists --date-format, and none is added to commands such as sets or layouts.
    for (CommandEntry& c : commands) {
        // Matched on the option's name as text; any command that adds --date-format later gains
        // these options with it.
        const bool readsTables = std::any_of(
            c.options.begin(), c.options.end(),
            [](const OptionEntry& o) { return std::string_view(o.name) == "date-format"; });
        // Appended at the end, so the command's own options keep their order in the help and
        // manual page.
        if (readsTables)
            c.options.insert(c.options.end(), options.begin(), options.end());
    }
    // The vector was taken by value, so the changed copy is returned and becomes the static table.
    return commands;
}

// The meter's commands as the table of what the meter can do names them.
const char* meterCommand(nx410::Exchange e) {
    // Returns the raw const char*, the type the entries' name field takes; Cli.cpp wraps the same
    // text in a QLatin1String for its handler keys, so both sides hold one spelling.
    return nx410::capability(e).command;
}
}  // namespace

// The returned reference stays valid for the whole run, as the table is a static local built on
// the first call.
const std::vector<CommandEntry>& commands() {
    using nx410::Exchange;
    // Each entry is, in order: the name, the usage line, a one-line summary, the description, the
    // options, then the fewest and the most positional arguments (1 and kMaxFiles for analyze's
    // FILE..., 2 and 3 for survey's SUBCOMMAND SURVEY [FILE]), then flags. An option's builder
    // calls bound and tie its value: whole(), number() and levelSeconds() give ranges, duration()
    // and time() formats with an example, repeatable() lets it be given again, and with() names
    // the option it goes with, as the usage's nesting shows for --on-alert-limit under --on-alert.
    static const std::vector<CommandEntry> table = withTableOptions({
        {meterCommand(Exchange::Search),
         "[--probe]",
         "List the serial ports.",
         "Columns: path, description, meter (\"yes\" or \"no\" with --probe, else empty).",
         {{"probe", nullptr, "Ask each port whether a meter answers."}},
         0,
         0,
         true},
        {meterCommand(Exchange::Live),
         "[--seconds S] [--count N]",
         "Print the meter's live readings.",
         "One line per live frame until S seconds or N frames have passed, or Ctrl-C. Columns: "
         "time, level (dB), weighting (A or C), speed (FAST or SLOW), max_min (MAX, MIN, \"MAX "
         "MIN\" or empty), flags (REC, UNDER, OVER, FULL, READ, separated by spaces). With "
         "--seconds, fewer lines than the frames due in S seconds (four a second, one more or "
         "less at the ends) end with exit status 2, after the lines that came.",
         {OptionEntry{"seconds", "S", "Stop after S seconds."}.whole(1, kMaxWhole),
          OptionEntry{"count", "N", "Stop after N frames."}.whole(1, kMaxWhole)},
         0,
         0,
         true},
        {meterCommand(Exchange::Download),
         "--out FILE.rec",
         "Download the data logger's memory into a collection file.",
         "Progress goes to standard error. The file is written only once the whole memory has "
         "been read and checked. A damaged data set is reported (exit status 3, naming the set) "
         "and the sets before it are written as a collection of their own (its set count and "
         "last address cut in the file; the meter is not changed). A meter that holds no data "
         "sets writes nothing (exit status 3).",
         {{"out", "FILE", "The collection file to write (- for standard output)."}},
         0,
         0,
         true,
         false},
        {meterCommand(Exchange::Monitor),
         "--out DIR [--summary DURATION] [--alert LEVEL[:SECONDS]] [--warning RULE]... "
         "[--alarm RULE]... [--on-alert COMMAND [--on-alert-limit N]] "
         "[--alert-hold-off DURATION] "
         "[--mqtt URL [--mqtt-password-file FILE] [--mqtt-ca FILE] [--mqtt-cert FILE "
         "--mqtt-key FILE] [--home-assistant]] "
         "[--influx URL [--influx-password-file FILE] [--site S]] [--meter NAME]",
         "Watch the meter unattended: daily files, interval summaries and alerts.",
         "Runs until Ctrl-C or SIGTERM; a meter that is lost (or not there yet) is tried again "
         "until it answers. Every reading goes to DIR/YYYY-MM-DD.csv (the local day; columns of "
         "live), appended at once and synced to the disk every second, so a restart goes on in "
         "the day's file. Every clock interval of DURATION (from midnight) a summary row goes to "
         "DIR/YYYY-MM-DD-summary.csv and standard output: " +
             columnList(intervalsDescription(), QStringLiteral("50 %")) +
             ", the figures of analyze --intervals for the interval's readings; "
             "after a restart the readings of the day's file in the interval not summarised yet "
             "count too. With --alert each run of "
             "readings at or above LEVEL for at least SECONDS (the events of analyze --events; "
             "live "
             "stamps a few "
             "milliseconds off do not end a run) goes "
             "to DIR/YYYY-MM-DD-events.csv (start, end, duration_s, lmax, lmax_time, laeq) and "
             "standard error; after a kill the event that was running is taken up again from the "
             "day's file. Ctrl-C or SIGTERM summarises the interval still open with the readings "
             "it has, followed by the line \"# partial: ...\" (a restart within the interval "
             "summarises it again, whole, on a later line). A file that cannot be written (a full "
             "disk, a folder taken away) is named on standard error and tried again every "
             "second; its lines wait in memory, at most 8 MiB a file: beyond that the oldest "
             "waiting lines are dropped, counted and told. "
             "With --mqtt each summary and event is published as JSON (the columns as keys) to "
             "PREFIX/summary (retained) and PREFIX/event at QoS 1, queued while the broker is "
             "away (up to 100000 messages) and flushed at a stop (up to 5 s); the last reading to "
             "PREFIX/level at most once a second; "
             "PREFIX/state "
             "is \"online\", or \"offline\" (retained, also the last will); PREFIX/meter "
             "\"connected\" or \"lost\" (retained); each onset and end of a warning or alarm "
             "to PREFIX/alarm (JSON, the columns of the alarms file as keys) and "
             "PREFIX/alarm/warning, PREFIX/alarm/alarm \"ON\" while any rule of that severity "
             "is on, else \"OFF\" (retained; a binary sensor each with --home-assistant). The "
             "broker's user comes from "
             "SONODESK_MQTT_USER, the password from --mqtt-password-file, SONODESK_MQTT_PASSWORD "
             "or the systemd credential mqtt-password (never from the URL); neither reaches the "
             "--on-alert command. A login the broker refuses is tried again once a minute and "
             "told once a minute. "
             "With --influx every reading, summary and event is written to InfluxDB 1.x in line "
             "protocol, stamped with its own instant (ns, UTC): measurements sound_level (field "
             "level, speed), sound_summary (laeq, lmax, lmin, l10, l50, l90, measured_s, "
             "duration_s, count; stamped with the interval's start) and sound_event (duration_s, "
             "lmax, laeq, sel, lmax_offset_s; stamped with its start) and sound_alarm (on, value; "
             "at an end also duration_s, lmax, laeq, sel; stamped with the onset's or end's time, "
             "tagged severity and rule), tagged meter, site and weighting. Lines go in batches at "
             "least once a second; while the server is away "
             "they wait (up to 500000 lines; when full the oldest readings are dropped first, "
             "counted and told) and are sent again. The user and password come from "
             "SONODESK_INFLUX_USER and SONODESK_INFLUX_PASSWORD (neither reaches the --on-alert "
             "command).",
         {{"out", "DIR", "The folder of the daily files (made when missing)."},
          OptionEntry{"summary", "DURATION",
                      "The summary interval: 1m (the default), 15m, 1h, 10s."}
              .duration("1m, 15m or 300s"),
          OptionEntry{"alert", "LEVEL[:SECONDS]",
                      "Report runs of readings at or above LEVEL dB lasting at least SECONDS "
                      "(default 0)."}
              .levelSeconds(0, 200, 0, 86400, "70 or 70:10"),
          OptionEntry{"warning", "RULE",
                      "A warning on RULE (may be given more than once): LEVEL[:SECONDS] (the "
                      "level held), laeq:MINUTES:LEVEL (the LAeq of the last 1 to 60 minutes), "
                      "interval:DURATION:LEVEL (the LAeq of a clock interval, from midnight), "
                      "day:LEVEL, evening:LEVEL or night:LEVEL (the period's LAeq: on as soon as "
                      "the energy so far keeps it at or above LEVEL, or at the period's end over "
                      "the time measured), count:X/Y:LEVEL (X of the last Y readings at or above "
                      "LEVEL). Each onset and end goes to DIR/YYYY-MM-DD-alarms.csv (time, stage, "
                      "severity, rule, value, and at an end start, end, duration_s, lmax, laeq, "
                      "sel: the readings that raised it, on to the last that kept it) and "
                      "standard error."}
              .repeatable(),
          OptionEntry{"alarm", "RULE", "An alarm on RULE, written as for --warning."}.repeatable(),
          {"on-alert", "COMMAND",
           "Run COMMAND through the system's shell on each event of --alert, and at the onset "
           "and at the end of each warning and alarm (/bin/sh -c; cmd.exe /c on Windows). An "
           "event is in its environment as SONODESK_EVENT_START, SONODESK_EVENT_END, "
           "SONODESK_EVENT_DURATION_S, SONODESK_EVENT_LMAX, SONODESK_EVENT_LMAX_TIME, "
           "SONODESK_EVENT_LAEQ, SONODESK_ALERT_LEVEL; a warning or alarm as SONODESK_ALARM_STAGE "
           "(onset or end), SONODESK_ALARM_SEVERITY (warning or alarm), SONODESK_ALARM_RULE, "
           "SONODESK_ALARM_TIME, SONODESK_ALARM_VALUE (the figure that crossed the limit), and at "
           "the end SONODESK_ALARM_START, SONODESK_ALARM_END, SONODESK_ALARM_DURATION_S, "
           "SONODESK_ALARM_LMAX, SONODESK_ALARM_LAEQ, SONODESK_ALARM_SEL. Its output goes to "
           "standard error. It gets none of the monitor's open files and sockets and none of its "
           "passwords; at the stop the commands still running are ended (SIGTERM, SIGKILL after "
           "5 s)."},
          OptionEntry{"alert-hold-off", "DURATION",
                      "An event that begins less than DURATION after the end of the one before "
                      "joins its alarm and runs no --on-alert command (counted and told), so a "
                      "burst of noise runs one command (default none: every event runs it); a "
                      "warning or alarm ends only once its rule has not held for DURATION, so a "
                      "burst is one onset and one end."}
              .duration("30s or 2m"),
          OptionEntry{"on-alert-limit", "N",
                      "Run at most N --on-alert commands at once (default 4); an event that "
                      "finds N running runs none, counted and told."}
              .whole(1, 64)
              .with("on-alert"),
          {"mqtt", "URL",
           "Publish to the broker mqtt://HOST[:PORT][/PREFIX] (mqtts:// with TLS; port 1883 or "
           "8883, prefix sonodesk/METER; a space or quote in PREFIX percent-encoded, %20; no "
           "PREFIX beginning with $, the broker's own)."},
          OptionEntry{"mqtt-password-file", "FILE",
                      "Read the broker's password from FILE's first line (the user from "
                      "SONODESK_MQTT_USER; a FILE every user can read is warned about)."}
              .with("mqtt"),
          OptionEntry{"mqtt-ca", "FILE",
                      "Trust the mqtts:// broker's certificate by the CA certificates in FILE "
                      "(PEM) instead of the system's."}
              .with("mqtt"),
          OptionEntry{"mqtt-cert", "FILE",
                      "Log in to the mqtts:// broker with the client certificate in FILE (PEM)."}
              .with("mqtt"),
          OptionEntry{"mqtt-key", "FILE", "The private key of --mqtt-cert (PEM)."}.with(
              "mqtt-cert"),
          OptionEntry{"home-assistant", nullptr,
                      "Publish Home Assistant discovery messages: the level (dBA when "
                      "A-weighted; unavailable while the meter is lost), LAeq, the link state and "
                      "the meter's as sensors; announced again when Home Assistant says "
                      "homeassistant/status online."}
              .with("mqtt"),
          {"influx", "URL",
           "Write to the InfluxDB database http://HOST[:PORT]/DATABASE (https:// with TLS; port "
           "8086)."},
          OptionEntry{"influx-password-file", "FILE",
                      "Read the InfluxDB password from FILE's first line."}
              .with("influx"),
          {"meter", "NAME",
           "The meter's name: the meter tag of the InfluxDB lines and the MQTT prefix "
           "sonodesk/NAME when --mqtt gives none (default HOST-PORT: the short host name and the "
           "port's file name, such as box1-ttyUSB0, so that monitors side by side keep apart)."},
          OptionEntry{"site", "S", "The site tag of the lines (none by default)."}.with("influx")},
         0,
         0,
         true},
        {"sets",
         "FILE.rec",
         "List the data sets of a collection file.",
         "Columns: set (from 1), start, interval_s, count, weighting, average, lmax, lmax_time, "
         "lmin, lmin_time, laeq, l10, l50, l90 (laeq, as every level, in the weighting of the "
         "weighting column).",
         {},
         1,
         1,
         false},
        {"export",
         "FILE.rec --set N [--out FILE] [--format csv|txt] | FILE [--set N] --format influx "
         "[--out FILE] [--meter NAME] [--site S] [--utc-offset +HH:MM] [--database DB]",
         "Print the readings of one data set, or of any file as InfluxDB line protocol.",
         "csv: columns time, level. txt: the application's text file format (date, time and "
         "level separated by tabs, in the locale's date format). influx: FILE is a collection "
         "file's set, a graph file or a table as for stats; one sound_level line a reading "
         "(field level; tags meter, site, weighting; the reading's instant in ns), as monitor "
         "--influx writes them, after the header lines \"# DML\" and \"# CONTEXT-DATABASE: DB\" "
         "that influx -import needs (a POST to /write takes them as comments). Times "
         "with an offset keep it; times without a zone (the meter's clock) all take the local "
         "zone's offset at the first reading, or --utc-offset. Readings without a level are "
         "left out and counted.",
         {OptionEntry{"set", "N", "The data set, counted from 1."}.whole(1, kMaxWhole),
          {"out", "FILE", "Write to FILE instead of standard output (- for standard output)."},
          {"format", "FORMAT", "csv (the default), txt or influx."},
          {"meter", "NAME", "influx: the meter tag (default NX410)."},
          {"site", "S", "influx: the site tag (none by default)."},
          {"database", "DB",
           "influx: the database the header names for influx -import (default sonodesk)."},
          {"utc-offset", "+HH:MM",
           "influx: the offset from UTC of times without a zone (-05:00, Z)."},
          {"date-format", "F", "influx: the dates of a table, as for stats."},
          {"zone", "NAME", "influx: the zone of a table's times without an offset, as for stats."}},
         1,
         1,
         false},
        {meterCommand(Exchange::Recall),
         "[--out FILE.CAP]",
         "Read the readings stored with the meter's MEM key.",
         "Columns: no, level, time, weighting, speed. A reading the meter shows as \"----\" "
         "(over range) has the level \"over\"; with --json its level is null and over_range "
         "true. With --out they are written as a capture file instead.",
         {{"out", "FILE", "The capture file to write (- for standard output)."}},
         0,
         0,
         true},
        {meterCommand(Exchange::Information),
         "[--memory-test]",
         "Show the meter's data logger information.",
         "Columns: firmware, meter_time, interval_s, data_sets, memory_available (readings that "
         "still fit), memory_test (with --memory-test: OK or FAILED).",
         {{"memory-test", nullptr, "Also test the logger memory (what it holds is kept)."}},
         0,
         0,
         true},
        {meterCommand(Exchange::SetClock),
         "",
         "Set the meter's clock to the computer's time.",
         "Prints the time that was set.",
         {},
         0,
         0,
         true},
        {meterCommand(Exchange::SetInterval),
         "MM:SS",
         "Set the meter's recording interval.",
         "MM:SS from 00:01 to 01:00. Prints the interval that was set.",
         {},
         1,
         1,
         true},
        {meterCommand(Exchange::Erase),
         "--yes",
         "Erase the meter's data logger memory.",
         "Every recorded data set is lost: the command refuses to run without --yes.",
         {{"yes", nullptr, "Really erase."}},
         0,
         0,
         true,
         false},
        {"stats",
         "FILE [--set N] [--from T] [--to T] [--date-format F] [--zone NAME]",
         "Statistics of the readings of a file.",
         "FILE is a graph file (.ghf), a text or CSV table (.txt, .csv) or, with --set, a "
         "collection file (.rec). A table's lines hold an ISO 8601 time and the level (as export "
         "writes them; a header line is passed over), or a date, a time and the level; dates "
         "are ISO 8601 or in the locale's short format, or in the one --date-format names; a "
         "date that reads only with day and month the other way round (13/04/26 where the "
         "locale puts the month first) turns them for the whole table, and the order taken is "
         "told. A table of which no line converts, or no level, is an error. Columns: count, "
         "start, end, duration_s (the span of the readings plus one reading's spacing), "
         "weighting (C where the file says so, else A), average, lmax, lmax_time, lmin, "
         "lmin_time, laeq, l10, l50, l90. Readings without a level are left out; a time asked "
         "for that holds no reading is told on standard error.",
         {OptionEntry{"set", "N", "The data set of a collection file, counted from 1."}.whole(
              1, kMaxWhole),
          OptionEntry{"from", "T",
                      "Only readings at or after T (2024-03-15T14:30:05; with an offset such as "
                      "+01:00 the instant, as in the hour repeated in autumn)."}
              .time(),
          OptionEntry{"to", "T", "Only the time before T, as for analyze."}.time(),
          {"date-format", "F",
           "The dates of a table in another format than the locale's, in numbers: d or dd, M or "
           "MM, yy or yyyy and the characters between them (dd.MM.yyyy)."},
          {"zone", "NAME",
           "The time zone (IANA name, Europe/Berlin) of a table's times without an offset: each "
           "takes the zone's offset, a time of the hour repeated in autumn by its place among "
           "the readings."},
          {"format", "KIND",
           "ghf, txt, csv or rec: the kind of FILE when it is - (standard input)."}},
         1,
         1,
         false},
        {"analyze",
         "FILE [--set N] [--from T --to T] [--exclude FROM..TO]... [--summary | --intervals "
         "DURATION | --periods | --events LEVEL[:MIN_SECONDS] | --exposure REGIME[,REGIME...] | "
         "--distribution]",
         "Acoustic analysis of the readings of a file: one table per call.",
         "FILE is a graph file (.ghf), a text or CSV table (.txt, .csv) or, with --set, a "
         "collection file (.rec); a graph file's own exclusions and tasks count too. A reading of "
         "a known interval (a data set's, a recording's) stands for that interval, and a gap is "
         "a reading missing; any other reading stands for the time to the next one, at most the "
         "nominal interval (the median spacing); readings without a level, gaps and excluded "
         "stretches are not measured time. LN is the highest level that, with the levels above "
         "it, stands for at least N % of the measured time. "
         "--summary (the default) columns: " +
             columnList(summaryDescription()) +
             ". "
             "--intervals columns: " +
             columnList(intervalsDescription()) +
             "; one row for each clock interval (aligned to midnight) that holds a reading, whose "
             "edges cut a reading's time; the intervals under --min-coverage are counted on "
             "standard error. "
             "--periods columns: " +
             columnList(periodsDescription()) +
             "; one row a day (a night belongs to the day it starts on), then a row dated 'all' "
             "with each period's level over all days; standard error says over how many days "
             "Lden stands and how many had each period covered to --min-coverage. "
             "--events columns: " +
             columnList(eventsDescription()) +
             "; the count and the time at or above the level go to standard error. "
             "--exposure columns: " +
             columnList(exposureDescription()) +
             "; empty where a figure does not apply. Hours (te_h, hours_to_100, hours) have two "
             "decimals, and under an hour as many more as keep three significant digits (30 s: "
             "0.00833, not 0.01). Regimes: iso9612 (LEX,8h; action values 80, "
             "85, 87), osha-pel (90, 90, 5), osha-hc (90, 80, 5), niosh (85, 80, 3), "
             "custom:LC,LT,Q (criterion level, threshold, exchange rate). "
             "--distribution columns: " +
             columnList(distributionDescription()) +
             ". With --exposure and --strategy job, several FILEs may be given: each file "
             "is one sample (five or more) on a time line of its own, one worker's or "
             "dosimeter's, so that samples measured at the same time may be given. C-weighted "
             "readings give "
             "the exposure table with the reason and no figure, and exit status 3.",
         {OptionEntry{"set", "N", "The data set of a collection file, counted from 1."}.whole(
              1, kMaxWhole),
          OptionEntry{"from", "T",
                      "Only readings at or after T (2024-03-15T14:30:05; with an offset such as "
                      "+01:00 the instant, as in the hour repeated in autumn)."}
              .time(),
          OptionEntry{"to", "T",
                      "Only the time before T: a reading stamped before T and lasting past it "
                      "counts up to T (24:00 is the midnight that ends T's day)."}
              .time(),
          {"date-format", "F", "The dates of a table, as for stats."},
          {"zone", "NAME", "The zone of a table's times without an offset, as for stats."},
          OptionEntry{"exclude", "FROM..TO",
                      "Leave out the time from FROM to before TO, cutting a reading's time where "
                      "it falls; may be given again."}
              .repeatable(),
          {"summary", nullptr, "The figures of the whole measurement (the default)."},
          OptionEntry{"intervals", "DURATION", "LAeq and levels per clock interval: 15m, 1h, 300s."}
              .duration("15m, 1h or 300s"),
          {"periods", nullptr, "Ld, Le, Ln and Lden per day."},
          OptionEntry{"day", "HH-HH", "The day period (07-19); with --periods."}.with("periods"),
          OptionEntry{"evening", "HH-HH", "The evening period (19-23; may be empty, 19-19)."}.with(
              "periods"),
          OptionEntry{"night", "HH-HH", "The night period (23-07)."}.with("periods"),
          OptionEntry{"penalties", "D,E,N", "dB added to Ld, Le and Ln in Lden (0,5,10)."}.with(
              "periods"),
          OptionEntry{"events", "LEVEL[:MIN_SECONDS]",
                      "Runs of readings at or above LEVEL, at least MIN_SECONDS long (default 0)."}
              .levelSeconds(0, 200, 0, kAny, "85 or 85:10"),
          {"exposure", "REGIME[,REGIME...]", "Occupational noise exposure under each regime."},
          OptionEntry{"te", "HOURS",
                      "The daily exposure duration (default: each day's measured time); not with "
                      "tasks."}
              .number(0, 24, "hours")
              .with("exposure"),
          OptionEntry{"day-start", "HH:MM",
                      "Where the working day starts (default 00:00). A working day is the "
                      "worker's: readings 8 hours or more apart are different days, a "
                      "continuous shift is one day across midnight, and only a continuous "
                      "recording longer than 24 hours is cut, at this time of day."}
              .with("exposure"),
          OptionEntry{"task", "NAME:FROM..TO:HOURS[:MIN..MAX]",
                      "A task: the readings from FROM to before TO stand for HOURS a day (varying "
                      "from MIN to MAX hours); may be given again, and stretches of one name are "
                      "samples of one task. With tasks the exposure is task-based."}
              .with("exposure")
              .repeatable(),
          OptionEntry{"strategy", "task|job|day",
                      "The ISO 9612 strategy, which gives LEX,8h its uncertainty: task (the "
                      "tasks), job (the --sample stretches, five or more, with --te) or day "
                      "(each whole day a sample, three or more; without --te a day measured "
                      "short of a whole working day, the median of the shifts found and 8 h at "
                      "least, is flagged)."}
              .with("exposure"),
          OptionEntry{"sample", "FROM..TO",
                      "A sample of the job-based strategy: the readings from FROM to before TO; "
                      "may be given again."}
              .with("exposure")
              .repeatable(),
          OptionEntry{"instrument-class", "1|2",
                      "The meter's class for the uncertainty: u2 0.7 dB for class 1, 1.5 dB for "
                      "class 2 (the default)."}
              .whole(1, 2)
              .with("exposure"),
          OptionEntry{"group-size", "N",
                      "The workers of the group the job-based samples stand for (default: up to "
                      "5). Their total measured time must reach 5 h up to 5 workers, half an "
                      "hour more for each of the 6th to 15th, a quarter for each of the 16th to "
                      "40th, and 17 h beyond 40, where the group is better split (ISO 9612 "
                      "clause 10); a shorter one is flagged."}
              .whole(1, 100000)
              .with("exposure"),
          OptionEntry{"min-coverage", "PERCENT",
                      "Flag each interval, period and day measured for less than PERCENT of its "
                      "length (a day of the exposure: of Te); default 50."}
              .whole(0, 100),
          {"distribution", nullptr, "The time share of each 1 dB class."}},
         1,
         kMaxFiles,
         false},
        {"report",
         "FILE... [--set N] --out REPORT.pdf [--from T --to T] [--exclude FROM..TO]... "
         "[--intervals "
         "DURATION] [--periods] [--events LEVEL[:MIN_SECONDS]] [--exposure REGIME[,REGIME...] "
         "[--strategy task|job|day] [--client TEXT] ...] [--distribution] [--title T] [--notes "
         "TEXT] [--site S] [--operator O] [--tables DIR]",
         "A measurement report of the readings of a file, as a PDF.",
         "FILE is as for analyze. The report (A4, or Letter where the locale measures in US "
         "units) holds the title block, the measurement (the file's name and SHA-256, the data "
         "set, start, end, measured and excluded time, interval, weighting), the summary "
         "figures of analyze --summary, the time history (one chart a day as well for more than "
         "one day), then a table for each of --intervals, --periods, --events, --exposure and "
         "--distribution given (they take the options of analyze) and the file's exclusions and "
         "tasks. With --exposure it states what ISO 9612 asks of a report: the client, the "
         "workplace, the worker or group, the strategy, the nominal day with its tasks and their "
         "hours, the instrument (model, class, serial), the sound calibrator (make and model, "
         "class, serial, level), the field check of the calibration "
         "before and after with their difference (over 0.5 dB flagged), the days the meter and "
         "the calibrator were last verified, LEX,8h with its "
         "expanded uncertainty U to 0.1 dB, each task's part, the flags of the strategy and "
         "that LCpeak was not measured. Each page's footer names the page, the file's SHA-256 and "
         "this command. The "
         "figures are those of analyze for the same file and options. With --exposure and "
         "--strategy job, several FILEs may be given, as for analyze: the samples of one job, "
         "each file listed with its SHA-256, start, measured time and LAeq, and named with its "
         "SHA-256 in the footer; the exposure is the job's, every other table is one for each "
         "file (\"Summary of sample 2, FILE\"), and the time history is of the first file. No "
         "display is needed.",
         {OptionEntry{"set", "N", "The data set of a collection file, counted from 1."}.whole(
              1, kMaxWhole),
          {"out", "FILE",
           "The PDF to write (replaced only once it is whole; - for standard output)."},
          OptionEntry{"from", "T",
                      "Only readings at or after T (2024-03-15T14:30:05; with an offset such as "
                      "+01:00 the instant, as in the hour repeated in autumn)."}
              .time(),
          OptionEntry{"to", "T", "Only the time before T, as for analyze."}.time(),
          {"date-format", "F", "The dates of a table, as for stats."},
          {"zone", "NAME", "The zone of a table's times without an offset, as for stats."},
          OptionEntry{"exclude", "FROM..TO",
                      "Leave out the time from FROM to before TO, as for analyze; may be given "
                      "again."}
              .repeatable(),
          OptionEntry{"min-coverage", "PERCENT",
                      "Flag an interval, period or day measured for less than PERCENT of its "
                      "length (default 50), as for analyze."}
              .whole(0, 100),
          OptionEntry{"intervals", "DURATION",
                      "A table of LAeq and levels per clock interval: 15m, 1h."}
              .duration("15m, 1h or 300s"),
          {"periods", nullptr, "A table of Ld, Le, Ln and Lden per day."},
          OptionEntry{"day", "HH-HH", "The day period (07-19); with --periods."}.with("periods"),
          OptionEntry{"evening", "HH-HH", "The evening period (19-23)."}.with("periods"),
          OptionEntry{"night", "HH-HH", "The night period (23-07)."}.with("periods"),
          OptionEntry{"penalties", "D,E,N", "dB added to Ld, Le and Ln in Lden (0,5,10)."}.with(
              "periods"),
          OptionEntry{
              "events", "LEVEL[:MIN_SECONDS]",
              "A table of the runs at or above LEVEL; the chart shows LEVEL and the events."}
              .levelSeconds(0, 200, 0, kAny, "85 or 85:10"),
          {"exposure", "REGIME[,REGIME...]", "A table of the noise exposure under each regime."},
          OptionEntry{"te", "HOURS", "The daily exposure duration (default: the measured time)."}
              .number(0, 24, "hours")
              .with("exposure"),
          OptionEntry{"day-start", "HH:MM",
                      "Where a continuous recording longer than a day is cut into working "
                      "days, as for analyze."}
              .with("exposure"),
          OptionEntry{"task", "NAME:FROM..TO:HOURS[:MIN..MAX]",
                      "A task of the exposure and the tasks table, instead of the file's; may be "
                      "given again."}
              .repeatable(),
          OptionEntry{"strategy", "task|job|day",
                      "The ISO 9612 strategy of the exposure, as for analyze."}
              .with("exposure"),
          OptionEntry{"sample", "FROM..TO",
                      "A sample of the job-based strategy; may be given again."}
              .with("exposure")
              .repeatable(),
          OptionEntry{"instrument-class", "1|2",
                      "The meter's class: u2 0.7 dB for class 1, 1.5 dB for class 2 (the "
                      "default)."}
              .whole(1, 2)
              .with("exposure"),
          OptionEntry{"group-size", "N",
                      "The workers of the group the job-based samples stand for, as for "
                      "analyze."}
              .whole(1, 100000)
              .with("exposure"),
          OptionEntry{"client", "TEXT", "Whom the exposure is assessed for."}.with("exposure"),
          OptionEntry{"workplace", "TEXT", "The workplace assessed."}.with("exposure"),
          OptionEntry{"worker", "TEXT", "The worker or group of workers assessed."}.with(
              "exposure"),
          OptionEntry{"instrument", "TEXT",
                      "The instrument's make and model (default: the meter of a collection)."}
              .with("exposure"),
          OptionEntry{"serial", "TEXT", "The instrument's serial number."}.with("exposure"),
          OptionEntry{"microphone", "TEXT",
                      "Where the microphone was: worn on the shoulder, hand-held near the ear, "
                      "fixed."}
              .with("exposure"),
          OptionEntry{"responsible", "TEXT",
                      "The person responsible for the assessment, named above the date and "
                      "signature lines."}
              .with("exposure"),
          OptionEntry{"calibration-before", "DB",
                      "The calibrator's level as the meter read it before the measurement."}
              .number(20, 140, "dB")
              .with("exposure"),
          OptionEntry{"calibration-after", "DB",
                      "The same after the measurement; a difference over 0.5 dB is flagged, as "
                      "ISO 9612 then discards the measurements."}
              .number(20, 140, "dB")
              .with("exposure"),
          OptionEntry{"calibrator", "TEXT", "The sound calibrator's make and model."}.with(
              "exposure"),
          OptionEntry{"calibrator-serial", "TEXT", "The sound calibrator's serial number."}.with(
              "exposure"),
          OptionEntry{"calibrator-class", "1|2", "The sound calibrator's class."}.whole(1, 2).with(
              "exposure"),
          OptionEntry{"calibrator-level", "DB", "The level the sound calibrator gives."}
              .number(20, 140, "dB")
              .with("exposure"),
          OptionEntry{"meter-verified", "DATE",
                      "The day of the meter's last verification, such as 2026-03-15."}
              .with("exposure"),
          OptionEntry{"calibrator-verified", "DATE",
                      "The day of the sound calibrator's last verification."}
              .with("exposure"),
          {"distribution", nullptr, "A table of the time share of each 1 dB class."},
          {"title", "T", "The report's title."},
          {"notes", "TEXT", "Notes under the title."},
          {"site", "S", "The measurement site."},
          {"operator", "O", "Who measured."},
          {"tables", "DIR",
           "Also write each table as a CSV file into DIR (columns as analyze "
           "writes them); with several FILEs one of each file, NAME-sampleK.csv "
           "(summary-sample2.csv), and the job's exposure.csv."}},
         1,
         kMaxFiles,
         false,
         false},
        {"survey",
         "SUBCOMMAND SURVEY.sdsurvey [FILE] [OPTIONS]",
         "A measurement job in one survey file: instruments, sites, people, measurements, "
         "checks and assignments.",
         "A survey (.sdsurvey, one SQLite file) holds a whole job. Subcommands: create SURVEY "
         "(a new file); add-instrument (--kind meter|calibrator --model --serial [--class] "
         "[--level, a calibrator's]); add-verification (--serial --date --laboratory "
         "--certificate [--due]); add-site (--name [--address] [--notes]); add-position (--site "
         "--name --placement worn|hand-held|fixed [--height]); add-group (--name --size); "
         "add-person (--code [--name] [--group]); add-measurement SURVEY FILE (any file analyze "
         "reads, its readings copied in with the SHA-256 of its bytes; [--serial] the meter, "
         "[--site --position], [--source live|logger|graph|table], [--set]); add-check "
         "(--serial METER --calibrator SERIAL --before T --before-level DB --after T "
         "--after-level DB: the calibrator's reading before and after a series; a series is the "
         "meter's measurements between the two, and a difference over 0.5 dB discards it); "
         "assign (--measurement ID --person CODE --kind task|job|day --from T --to T [--task "
         "NAME --hours H] [--day DATE]: a stretch as a person's task sample, their group's job "
         "sample or a full day); list (columns: table, id, name, details); exposure (columns: "
         "scope, person, group, day, strategy, samples, measured_s, laeq, lex8h, u, U, "
         "discarded, measurements, flags: each person's working day and each group's per day "
         "and over all days, from the samples of every measurement, task-based where the day "
         "has task samples, else job-based from the group's job samples, else full-day); report "
         "(--group NAME --out REPORT.pdf [--client TEXT] [--responsible TEXT]: the group's ISO "
         "9612 report filled from the survey, "
         "whose reproducing commands are these subcommands). Each change prints the new row's "
         "number, is one transaction (a failure, a full disk or a stop leaves the survey as it "
         "was) and is kept in the survey's history with the system's user. A survey that "
         "another process is changing is waited for up to 5 s, then refused naming its holder; "
         "a damaged file, another program's database or a survey of a newer SonoDesk is refused "
         "and not written.",
         {{"kind", "KIND", "meter or calibrator (add-instrument); task, job or day (assign)."},
          {"model", "TEXT", "The instrument's make and model."},
          {"serial", "TEXT",
           "The instrument's serial number; the meter of a measurement or check."},
          OptionEntry{"class", "1|2", "The instrument's class."}.whole(1, 2),
          OptionEntry{"level", "DB", "The level a calibrator gives."}.number(0, 200, "dB"),
          {"date", "DATE", "The day of a verification (2026-01-15)."},
          {"due", "DATE", "The day the next verification is due."},
          {"laboratory", "TEXT", "Who verified the instrument."},
          {"certificate", "TEXT", "The verification's certificate."},
          {"name", "TEXT", "The name of a site, position, group or person."},
          {"address", "TEXT", "A site's address."},
          {"notes", "TEXT", "Notes of a site or position."},
          {"site", "NAME", "The site of a position or measurement."},
          {"position", "NAME", "The position of a measurement (with --site)."},
          {"placement", "worn|hand-held|fixed", "Where the microphone of a position is."},
          OptionEntry{"height", "M", "The microphone's height (m)."}.number(0, 100, "m"),
          OptionEntry{"size", "N", "The workers of a similar-exposure group."}.whole(1, 100000),
          {"code", "TEXT", "A person's name or code."},
          {"group", "NAME", "A person's group; the group of a report."},
          {"source", "KIND",
           "What the measurement's readings are: live, logger, graph or table "
           "(default: by the file's suffix)."},
          OptionEntry{"set", "N", "The data set of a collection file, counted from 1."}.whole(
              1, kMaxWhole),
          {"date-format", "F", "The dates of a table, as for stats."},
          {"zone", "NAME", "The zone of a table's times without an offset, as for stats."},
          {"calibrator", "SERIAL", "The calibrator of a field check."},
          {"before", "T", "When the field check before the series was made."},
          OptionEntry{"before-level", "DB", "The meter's reading of the calibrator before."}.number(
              0, 200, "dB"),
          {"after", "T", "When the field check after the series was made."},
          OptionEntry{"after-level", "DB", "The meter's reading of the calibrator after."}.number(
              0, 200, "dB"),
          {"measurement", "ID", "The measurement of an assignment, as list numbers it."},
          {"person", "CODE", "The person of an assignment."},
          OptionEntry{"from", "T", "The start of an assigned stretch."}.time(),
          OptionEntry{"to", "T", "The end of an assigned stretch (not included)."}.time(),
          {"task", "NAME", "The task of a task sample."},
          OptionEntry{"hours", "H", "The task's daily duration."}.number(0, 24, "hours"),
          {"day", "DATE", "The working day of an assignment (default: the day it starts on)."},
          OptionEntry{"te", "HOURS", "The daily exposure duration (default 8)."}.number(0, 24,
                                                                                        "hours"),
          {"out", "REPORT.pdf", "The report to write (report)."},
          {"client", "TEXT", "Whom the report is for (report)."},
          {"responsible", "TEXT", "Who answers for the assessment and signs it (report)."}},
         2,
         3,
         false},
        {"convert",
         "IN OUT [--set N] [--date-format F] [--zone NAME]",
         "Convert between graph files and text tables.",
         "The kinds follow the extensions: .ghf, .txt (tab separated) and .csv; a table keeps "
         "the weighting column of C-weighted levels and the hundredths of a level that has "
         "them. IN may be a "
         "collection file (.rec) with --set. IN - reads standard input, OUT - writes standard "
         "output; --format names the kind of the one that is -.",
         {OptionEntry{"set", "N", "The data set of a collection file, counted from 1."}.whole(
              1, kMaxWhole),
          {"format", "KIND", "ghf, txt, csv (or rec for IN): the kind of IN or OUT given as -."},
          {"date-format", "F", "The dates of a table IN, as for stats."},
          {"zone", "NAME", "The zone of a table IN's times without an offset, as for stats."}},
         2,
         2,
         false,
         false},
        {"layouts",
         "",
         "List the named layouts of other instruments' logs that tables are read as.",
         "Columns: name (what the table commands' layout option takes), what (whose log), "
         "detected (how a table is known as it without naming it; a layout found so is told on "
         "standard error), sample (its first lines, separated by ' | ').",
         {},
         0,
         0},
    });
    // Built once; every later call returns the same vector, so the help, the parser and the manual
    // page read one table.
    return table;
}

}  // namespace cli
