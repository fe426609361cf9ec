/*
 * Turns a report's options into what it is made of, and makes it. selectionOf and tasksOf resolve
 * which readings and tasks the options choose, with option values taking precedence over the
 * file's. reportTables lays out the tables, and reproducingWords spells the same choices as a
 * quoted command line. Sections and titles are saved and restored under the Report group of
 * QSettings. documentInput builds an Input from a graph document. reportPdf paints the report into
 * a PDF in memory, and writeReportPdf saves it.
 */
#include "report/Report.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QLocale>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <cmath>

#include "analysis/Summary.h"
#include "core/SaveFile.h"
#include "core/TDateTime.h"
#include "graph/Annotations.h"
#include "graph/GraphDocument.h"
#include "report/AnalysisSettings.h"

namespace report {

namespace {

// A time as the command line takes it: the wall time of the readings' clock.
QString isoTime(analysis::Tick t, const analysis::Timeline* timeline = nullptr) {
    // Without a timeline the tick is taken as wall time already. Fractional seconds are written
    // only when the tick is not on a whole second.
    const analysis::Tick wall = timeline ? timeline->wallOf(t) : t;
    return tdt::isoText(analysis::toDays(wall), wall % analysis::kTicksPerSecond != 0);
}

// A word as a POSIX shell takes it.
QString shellWord(const QString& w) {
    // Words made only of these characters go unquoted. Any other word, including the empty word
    // that the + rejects, is single-quoted with each ' written as '\'', so it's becomes 'it'\''s'.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:,=+-]+$"));
    if (plain.match(w).hasMatch())
        return w;
    QString q = w;
    q.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Minutes since midnight as HH:MM, so 1350 gives 22:30.
QString hoursText(int minute) {
    return QStringLiteral("%1:%2")
        .arg(minute / 60, 2, 10, QLatin1Char('0'))
        .arg(minute % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

analysis::Selection selectionOf(const Input& in) {
    analysis::Selection s;
    if (in.options.from)
        s.from = *in.options.from;
    // The report ends before its to, as analyze --to does.
    if (in.options.to)
        s.to = *in.options.to - 1;
    // File exclusions come first. An option exclusion is skipped when a file exclusion has the
    // same from and to; option exclusions are not compared with one another.
    s.exclusions = in.fileExclusions;
    for (const analysis::Stretch& e : in.options.excluded)
        if (std::none_of(
                in.fileExclusions.begin(), in.fileExclusions.end(),
                [&e](const analysis::Stretch& f) { return f.from == e.from && f.to == e.to; }))
            s.exclusions.push_back(e);
    return s;
}

bool hasReadings(const Input& in) {
    // False with no timeline, or when the selection holds no readings.
    return in.timeline && analysis::summarize(*in.timeline, selectionOf(in)).count > 0;
}

const std::vector<analysis::Task>& tasksOf(const Input& in) {
    // Tasks given in the options replace the file's entirely; the two lists are never merged.
    return in.options.tasks.empty() ? in.fileTasks : in.options.tasks;
}

std::vector<NamedTable> reportTables(const Input& in, TableStyle style) {
    const Options& o = in.options;
    // The readings each table is of: the report's, or each file of a job's samples on its own
    // clock, a table of each named so.
    struct Of {
        const analysis::Timeline* t;
        analysis::Selection s;
        QString name, title;
    };
    std::vector<Of> files;
    // With no samples there is one entry: the report's readings, with empty suffixes. With samples
    // there is one entry per sample, on its own timeline if it has one, and none for the report's
    // readings; sample 2 gives a table named summary-sample2.
    if (in.fileSamples.empty())
        files.push_back({in.timeline, selectionOf(in), {}, {}});
    for (std::size_t k = 0; k < in.fileSamples.size(); ++k) {
        const FileSample& f = in.fileSamples[k];
        files.push_back({f.timeline ? f.timeline : in.timeline, f.selection,
                         QStringLiteral("-sample%1").arg(k + 1),
                         QStringLiteral(" of sample %1, %2").arg(k + 1).arg(f.fileName)});
    }
    std::vector<NamedTable> out;
    // Makes one table per entry, appending that entry's name and title suffixes.
    const auto each = [&](const char* name, const QString& title, auto&& make) {
        for (const Of& f : files)
            out.push_back({QLatin1String(name) + f.name, title + f.title, make(*f.t, f.s)});
    };
    each("summary", QStringLiteral("Summary"),
         [&](const analysis::Timeline& t, const analysis::Selection& s) {
             return summaryTable(t, s, style);
         });
    // Tables come in this order: summary, intervals, periods, events, exposure, distribution,
    // exclusions, tasks. Each optional table appears only when its option is set.
    if (o.intervalMs > 0)
        each("intervals", QStringLiteral("Intervals of %1").arg(intervalText(o.intervalMs)),
             [&](const analysis::Timeline& t, const analysis::Selection& s) {
                 return intervalsTable(t, s, o.intervalMs, style, o.minCoverage);
             });
    if (o.periods)
        each("periods", QStringLiteral("Day, evening and night"),
             [&](const analysis::Timeline& t, const analysis::Selection& s) {
                 return periodsTable(t, s, o.den, style, o.minCoverage);
             });
    if (o.eventLevel)
        each("events", QStringLiteral("Events at or above %1 dB").arg(*o.eventLevel),
             [&](const analysis::Timeline& t, const analysis::Selection& s) {
                 return eventsTable(t, s, *o.eventLevel, o.eventMinS, style);
             });
    // The exposure is one: of the report's readings, or the job's of every file.
    if (!o.regimes.empty()) {
        out.push_back({QStringLiteral("exposure"), QStringLiteral("Noise exposure"),
                       textTable(exposureDataOf(in), style)});
    }
    if (o.distribution)
        each("distribution", QStringLiteral("Level distribution"),
             [&](const analysis::Timeline& t, const analysis::Selection& s) {
                 return distributionTable(t, s, style);
             });
    // An exclusions table appears only for entries that have exclusions.
    if (o.marks)
        for (const Of& f : files)
            if (!f.s.exclusions.empty())
                out.push_back({QStringLiteral("exclusions") + f.name,
                               QStringLiteral("Exclusions") + f.title,
                               exclusionsTable(*f.t, f.s.exclusions, style)});
    // Uses the report's timeline and selection, never a sample's.
    if (o.marks && !tasksOf(in).empty())
        out.push_back({QStringLiteral("tasks"), QStringLiteral("Tasks"),
                       tasksTable(*in.timeline, selectionOf(in), tasksOf(in), style)});
    // C-weighted levels give LCeq and LCE; the CSV keeps its column names.
    if (in.cWeighted && style == TableStyle::Screen)
        for (NamedTable& n : out)
            if (n.name != QLatin1String("exposure"))
                nameCWeighted(n.table);
    return out;
}

// Builds the argument words that would make the same report on the command line. Most options are
// written only when set or when they differ from their defaults. Every word is passed through
// shellWord at the end.
QStringList reproducingWords(const Input& in) {
    const Options& o = in.options;
    QStringList w{QStringLiteral("sonodesk-cli"), QStringLiteral("report")};
    if (in.fileSamples.empty())
        w << (in.source.fileName.isEmpty() ? QStringLiteral("FILE") : in.source.fileName);
    for (const FileSample& f : in.fileSamples)
        w << f.fileName;
    // Written only when above 0; applyProvenance stores it 1-based.
    if (in.source.set > 0)
        w << QStringLiteral("--set") << QString::number(in.source.set);
    w << QStringLiteral("--out") << QStringLiteral("REPORT.pdf");
    if (!o.dateFormat.isEmpty())
        w << QStringLiteral("--date-format") << o.dateFormat;
    if (!o.zone.isEmpty())
        w << QStringLiteral("--zone") << o.zone;
    if (o.from)
        w << QStringLiteral("--from") << isoTime(*o.from, in.timeline);
    // --to is written as given, because selectionOf subtracts a tick when it reads it back.
    if (o.to)
        w << QStringLiteral("--to") << isoTime(*o.to, in.timeline);
    // Taken from selectionOf, so the file's own exclusions are written out too.
    for (const analysis::Stretch& e : selectionOf(in).exclusions)
        w << QStringLiteral("--exclude")
          << isoTime(e.from, in.timeline) + QStringLiteral("..") + isoTime(e.to, in.timeline);
    if (o.intervalMs > 0)
        w << QStringLiteral("--intervals") << intervalText(o.intervalMs);
    if (o.minCoverage != kDefaultMinCoverage)
        w << QStringLiteral("--min-coverage") << QString::number(o.minCoverage);
    if (o.periods) {
        w << QStringLiteral("--periods");
        const analysis::DenPeriods standard;
        // Ranges are written only when the starts differ from the standard ones. Each period runs
        // to the next one's start, and the night wraps to the day. Starts 07:00, 19:00 and 23:00
        // give --day 07:00-19:00, --evening 19:00-23:00 and --night 23:00-07:00.
        if (o.den.startMinute != standard.startMinute) {
            const char* names[3] = {"--day", "--evening", "--night"};
            for (std::size_t k = 0; k < 3; ++k)
                w << QLatin1String(names[k])
                  << hoursText(o.den.startMinute[k]) + QLatin1Char('-') +
                         hoursText(o.den.startMinute[(k + 1) % 3]);
        }
        if (o.den.penalty != standard.penalty)
            w << QStringLiteral("--penalties")
              << QStringLiteral("%1,%2,%3")
                     .arg(o.den.penalty[0])
                     .arg(o.den.penalty[1])
                     .arg(o.den.penalty[2]);
    }
    // Written as level or level:seconds; the seconds appear only when above 0.
    if (o.eventLevel) {
        QString e = QString::number(*o.eventLevel);
        if (o.eventMinS > 0)
            e += QLatin1Char(':') + QString::number(o.eventMinS);
        w << QStringLiteral("--events") << e;
    }
    if (!o.regimes.empty()) {
        QStringList names;
        for (const analysis::Regime& r : o.regimes)
            names << QString::fromStdString(r.name);
        w << QStringLiteral("--exposure") << names.join(QLatin1Char(','));
        if (o.teHours > 0)
            w << QStringLiteral("--te") << QString::number(o.teHours);
        if (o.dayStartMinute != 0)
            w << QStringLiteral("--day-start")
              << QStringLiteral("%1:%2")
                     .arg(o.dayStartMinute / 60, 2, 10, QLatin1Char('0'))
                     .arg(o.dayStartMinute % 60, 2, 10, QLatin1Char('0'));
        if (o.strategy != analysis::Strategy::None)
            w << QStringLiteral("--strategy") << QLatin1String(analysis::strategyName(o.strategy));
        for (const analysis::Stretch& e : o.samples)
            w << QStringLiteral("--sample")
              << isoTime(e.from, in.timeline) + QStringLiteral("..") + isoTime(e.to, in.timeline);
        // Class 2 is not written.
        if (o.instrumentClass != 2)
            w << QStringLiteral("--instrument-class") << QString::number(o.instrumentClass);
        if (o.groupSize > 0)
            w << QStringLiteral("--group-size") << QString::number(o.groupSize);
    }
    // The tasks table names them without the exposure too.
    for (const analysis::Task& t : tasksOf(in)) {
        // Each task is written as name:from..to:hours. :min..max is added only when the maximum is
        // above the minimum.
        QString task = QStringLiteral("%1:%2..%3:%4")
                           .arg(QString::fromStdString(t.name), isoTime(t.from, in.timeline),
                                isoTime(t.to, in.timeline))
                           .arg(t.hours);
        if (t.maxHours > t.minHours)
            task += QStringLiteral(":%1..%2").arg(t.minHours).arg(t.maxHours);
        w << QStringLiteral("--task") << task;
    }
    if (o.distribution)
        w << QStringLiteral("--distribution");
    // What the exposure's statement says of whom, where and with what.
    if (!o.regimes.empty()) {
        const Titles& t = in.titles;
        const std::pair<const char*, const QString*> texts[] = {
            {"--client", &t.client},
            {"--workplace", &t.workplace},
            {"--worker", &t.worker},
            {"--instrument", &t.instrument},
            {"--serial", &t.serial},
            {"--microphone", &t.microphone},
            {"--responsible", &t.responsible},
            {"--calibrator", &t.calibrator},
            {"--calibrator-serial", &t.calibratorSerial}};
        // These texts are written only when they hold more than white space.
        for (const auto& [option, text] : texts)
            if (!text->trimmed().isEmpty())
                w << QLatin1String(option) << *text;
        if (t.calibrationBefore)
            w << QStringLiteral("--calibration-before") << QString::number(*t.calibrationBefore);
        if (t.calibrationAfter)
            w << QStringLiteral("--calibration-after") << QString::number(*t.calibrationAfter);
        if (t.calibratorClass > 0)
            w << QStringLiteral("--calibrator-class") << QString::number(t.calibratorClass);
        if (t.calibratorLevel)
            w << QStringLiteral("--calibrator-level") << QString::number(*t.calibratorLevel);
        if (t.meterVerified.isValid())
            w << QStringLiteral("--meter-verified") << t.meterVerified.toString(Qt::ISODate);
        if (t.calibratorVerified.isValid())
            w << QStringLiteral("--calibrator-verified")
              << t.calibratorVerified.toString(Qt::ISODate);
    }
    // The title block too: the same command makes the same report, not only the same figures.
    const std::pair<const char*, const QString*> titles[] = {
        {"--title", &in.titles.title},
        {"--site", &in.titles.site},
        {"--operator", &in.titles.operatorName},
        {"--notes", &in.titles.notes}};
    // Unlike the exposure's texts, these are tested untrimmed.
    for (const auto& [option, text] : titles)
        if (!text->isEmpty())
            w << QLatin1String(option) << *text;
    // Quoting runs last, so the program name and the option names pass through shellWord too.
    for (QString& word : w)
        word = shellWord(word);
    return w;
}

QString reproducingCommand(const Input& in) {
    return reproducingWords(in).join(QLatin1Char(' '));
}

// A missing key leaves that flag at Sections' default.
Sections readSections(QSettings& store) {
    Sections s;
    store.beginGroup(QStringLiteral("Report"));
    const auto flag = [&](const char* name, bool& v) {
        v = store.value(QLatin1String(name), v).toBool();
    };
    flag("chart", s.chart);
    flag("intervals", s.intervals);
    flag("periods", s.periods);
    flag("events", s.events);
    flag("exposure", s.exposure);
    flag("distribution", s.distribution);
    flag("marks", s.marks);
    store.endGroup();
    return s;
}

void writeSections(QSettings& store, const Sections& s) {
    store.beginGroup(QStringLiteral("Report"));
    store.setValue(QStringLiteral("chart"), s.chart);
    store.setValue(QStringLiteral("intervals"), s.intervals);
    store.setValue(QStringLiteral("periods"), s.periods);
    store.setValue(QStringLiteral("events"), s.events);
    store.setValue(QStringLiteral("exposure"), s.exposure);
    store.setValue(QStringLiteral("distribution"), s.distribution);
    store.setValue(QStringLiteral("marks"), s.marks);
    store.endGroup();
}

Titles readTitles(QSettings& store) {
    store.beginGroup(QStringLiteral("Report"));
    // Positional aggregate initialisation: the entries must follow Titles' member order. The empty
    // and zero entries are filled below or left unset.
    Titles t{store.value(QStringLiteral("title")).toString(),
             store.value(QStringLiteral("notes")).toString(),
             store.value(QStringLiteral("site")).toString(),
             store.value(QStringLiteral("operator")).toString(),
             {},
             store.value(QStringLiteral("client")).toString(),
             store.value(QStringLiteral("workplace")).toString(),
             store.value(QStringLiteral("worker")).toString(),
             store.value(QStringLiteral("instrument")).toString(),
             store.value(QStringLiteral("serial")).toString(),
             {},
             {},
             store.value(QStringLiteral("microphone")).toString(),
             store.value(QStringLiteral("responsible")).toString(),
             store.value(QStringLiteral("calibrator")).toString(),
             store.value(QStringLiteral("calibratorSerial")).toString(),
             0,
             {},
             {},
             {}};
    // A check that no longer reads as a level is dropped, not taken as 0 dB.
    const auto level = [&store](const char* key) -> std::optional<double> {
        bool ok = false;
        const double v = store.value(QLatin1String(key)).toDouble(&ok);
        // Only a finite number within kCalibrationLow to kCalibrationHigh is kept. Text that does
        // not convert fails ok.
        if (ok && std::isfinite(v) && v >= kCalibrationLow && v <= kCalibrationHigh)
            return v;
        return std::nullopt;
    };
    t.calibrationBefore = level("calibrationBefore");
    t.calibrationAfter = level("calibrationAfter");
    t.calibratorLevel = level("calibratorLevel");
    const int k = store.value(QStringLiteral("calibratorClass")).toInt();
    // Any other stored class, including a missing key, reads as 0, which reproducingWords does not
    // write.
    t.calibratorClass = k == 1 || k == 2 ? k : 0;
    // A date that no longer reads as one is not stated.
    t.meterVerified =
        QDate::fromString(store.value(QStringLiteral("meterVerified")).toString(), Qt::ISODate);
    t.calibratorVerified = QDate::fromString(
        store.value(QStringLiteral("calibratorVerified")).toString(), Qt::ISODate);
    store.endGroup();
    return t;
}

void writeTitles(QSettings& store, const Titles& t) {
    store.beginGroup(QStringLiteral("Report"));
    store.setValue(QStringLiteral("title"), t.title);
    store.setValue(QStringLiteral("notes"), t.notes);
    store.setValue(QStringLiteral("site"), t.site);
    store.setValue(QStringLiteral("operator"), t.operatorName);
    store.setValue(QStringLiteral("client"), t.client);
    store.setValue(QStringLiteral("workplace"), t.workplace);
    store.setValue(QStringLiteral("worker"), t.worker);
    store.setValue(QStringLiteral("instrument"), t.instrument);
    store.setValue(QStringLiteral("serial"), t.serial);
    store.setValue(QStringLiteral("microphone"), t.microphone);
    store.setValue(QStringLiteral("responsible"), t.responsible);
    // An absent level removes its key, so readTitles cannot find an older value.
    const auto level = [&store](const char* key, const std::optional<double>& v) {
        if (v)
            store.setValue(QLatin1String(key), *v);
        else
            store.remove(QLatin1String(key));
    };
    level("calibrationBefore", t.calibrationBefore);
    level("calibrationAfter", t.calibrationAfter);
    level("calibratorLevel", t.calibratorLevel);
    store.setValue(QStringLiteral("calibrator"), t.calibrator);
    store.setValue(QStringLiteral("calibratorSerial"), t.calibratorSerial);
    store.setValue(QStringLiteral("calibratorClass"), t.calibratorClass);
    // An invalid date removes its key in the same way.
    const auto day = [&store](const char* key, const QDate& d) {
        if (d.isValid())
            store.setValue(QLatin1String(key), d.toString(Qt::ISODate));
        else
            store.remove(QLatin1String(key));
    };
    day("meterVerified", t.meterVerified);
    day("calibratorVerified", t.calibratorVerified);
    store.endGroup();
}

// One Annotation per listed annotation, at its x as a tick and its y; crosses carry no text.
std::vector<Annotation> annotationsOf(const GraphDocument& doc) {
    std::vector<Annotation> out;
    for (const AnnotationRow& row : listAnnotations(doc)) {
        const GraphAnnotation a = doc.annotation(row.index);
        out.push_back(
            {analysis::toTick(a.x), a.y, a.type == AnnotationType::Cross ? QString() : a.text});
    }
    return out;
}

// Sections that are off leave their options at Options' defaults. Titles, and the source apart
// from its interval, are not set here.
Input documentInput(const GraphDocument& doc, const AnalysisSettings& settings,
                    const Sections& sections) {
    Input in;
    in.timeline = &doc.timeline();
    in.fileExclusions = doc.exclusions;
    in.fileTasks = doc.tasks;
    in.annotations = annotationsOf(doc);
    in.source.intervalS = doc.nominalIntervalS;
    Options& o = in.options;
    o.chart = sections.chart;
    o.marks = sections.marks;
    if (sections.intervals)
        o.intervalMs = settings.intervalMs;
    o.periods = sections.periods;
    o.den = settings.periods;
    if (sections.events) {
        o.eventLevel = settings.threshold;
        o.eventMinS = settings.minDurationS;
    }
    if (sections.exposure) {
        o.regimes = settings.regimeList();
        o.teHours = settings.teHours;
        o.dayStartMinute = settings.dayStartMinute;
        o.strategy = settings.strategy;
        o.instrumentClass = settings.instrumentClass;
        // Samples and group size are taken only for the Job strategy.
        if (settings.strategy == analysis::Strategy::Job) {
            o.samples = doc.samples;
            o.groupSize = settings.groupSize;
        }
    }
    o.distribution = sections.distribution;
    return in;
}

// SHA-256 of the file's bytes as lowercase hex, 64 characters. Empty when the file cannot be
// opened or read.
QString fileSha256(const QString& path) {
    QFile f(path);
    QCryptographicHash sha(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !sha.addData(&f))
        return {};
    return QString::fromLatin1(sha.result().toHex());
}

QPageSize::PageSizeId pageSizeFor(const QLocale& locale) {
    // Only the US measurement system gets Letter; every other locale, including the UK's imperial
    // one, gets A4.
    return locale.measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                   : QPageSize::A4;
}

std::optional<QByteArray> reportPdf(const Input& in, QString* error) {
    if (!hasReadings(in)) {
        if (error)
            *error = QStringLiteral("there are no readings to report");
        return std::nullopt;
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setTitle(in.titles.title);
        pdf.setCreator(QStringLiteral("SonoDesk " SONODESK_VERSION));
        pdf.setResolution(600);
        // paintReport returning 0 counts as failure. Here and above, the error text is set only
        // when error is not null.
        if (paintReport(pdf, in) == 0) {
            if (error)
                *error = QStringLiteral("the PDF could not be made");
            return std::nullopt;
        }
    }
    return buffer.data();
}

bool writeReportPdf(const QString& path, const Input& in, QString* error) {
    const std::optional<QByteArray> pdf = reportPdf(in, error);
    if (!pdf)
        return false;
    // saveWholeFile returns a message on failure and nothing on success.
    if (const auto failed = saveWholeFile(path, {*pdf})) {
        if (error)
            *error = *failed;
        return false;
    }
    return true;
}

}  // namespace report
