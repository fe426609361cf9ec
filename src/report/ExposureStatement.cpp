/*
 * Builds the ISO 9612 exposure statement of a report from an Input: an ordered list of labelled
 * fields (who and where, strategy, nominal day, instrument, calibration, levels, LEX,8h, its
 * uncertainty, each job-based sample, then lines to sign), followed by sentences for the
 * standard's flags and, for task-based figures, a table of tasks. The helpers in the anonymous
 * namespace turn the engine's results into text in the user's locale. exposureOf takes the files'
 * samples when there are any and otherwise the timeline and its selection. exposureDataOf and
 * exposureStatement both call calibrationDrift, so a drift beyond kCalibrationDriftLimit marks
 * every table row and also adds a sentence. exposurePageTable narrows the exposure table to the
 * columns the page shows.
 */
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>

#include "core/LocaleText.h"
#include "report/Report.h"

// What a report of the noise exposure under ISO 9612 states: who, where, how it was measured
// and with what, the figures with their uncertainty, and what the standard's flags ask.
namespace report {

namespace {

QString fromStd(const std::string& s) {
    return QString::fromStdString(s);
}

// The engine's phrases as sentences of the report.
QString sentence(QString s) {
    // A symbol keeps its case: "c1u1".
    const QString first = s.section(QLatin1Char(' '), 0, 0);
    // The first word is capitalised only when it is all letters and commas, so a symbol with
    // digits keeps its case: "few samples" becomes "Few samples.", while "c1u1 is large" only
    // gains the full stop. A non-empty first word also means s is non-empty, so s[0] exists.
    if (!first.isEmpty() &&
        std::all_of(first.begin(), first.end(), [](QChar c) { return c.isLetter() || c == u','; }))
        s[0] = s[0].toUpper();
    return s.endsWith(QLatin1Char('.')) ? s : s + QLatin1Char('.');
}

// Blank or whitespace-only text counts as absent; any other text is returned as given, untrimmed.
QString orNotStated(const QString& s) {
    return s.trimmed().isEmpty() ? QStringLiteral("not stated") : s;
}

// Hours as the exposure table's te_h writes them on screen.
QString hoursText(double h) {
    return hoursUnitText(h, true);
}

QString dbText(double v) {
    return localetext::fixed1(v) + QStringLiteral(" dB");
}

QString strategyText(const analysis::Iso9612Result& iso) {
    switch (iso.strategy) {
        case analysis::Strategy::Task:
            return QStringLiteral("task-based");
        case analysis::Strategy::Job:
            return QStringLiteral("job-based, %1 %2")
                .arg(iso.samples)
                .arg(iso.samples == 1 ? QStringLiteral("sample") : QStringLiteral("samples"));
        case analysis::Strategy::Day:
            return QStringLiteral("full-day, %1 %2")
                .arg(iso.samples)
                .arg(iso.samples == 1 ? QStringLiteral("day") : QStringLiteral("days"));
        case analysis::Strategy::None:
            break;
    }
    // Reached by Strategy::None, which breaks out of the switch, and by any value the switch does
    // not list.
    return QStringLiteral("none chosen: LEX,8h has no uncertainty");
}

// Why LEX,8h stands without its uncertainty.
QString noUncertaintyText(const analysis::Iso9612Result& iso) {
    // The causes are tried in order: no strategy, then u1 beyond the table, and otherwise too few
    // samples. For example, job-based with 2 samples gives "not given: 2 samples measured; an
    // uncertainty needs 3 at least".
    if (iso.strategy == analysis::Strategy::None)
        return QStringLiteral("not given: choose a strategy");
    if (iso.beyondTable)
        return QStringLiteral("not given: u1 %1 is beyond the standard's table (6 dB)")
            .arg(dbText(iso.u1));
    const bool days = iso.strategy == analysis::Strategy::Day;
    return QStringLiteral("not given: %1 %2 measured; an uncertainty needs 3 at least")
        .arg(iso.samples)
        .arg(days ? (iso.samples == 1 ? QStringLiteral("day") : QStringLiteral("days"))
                  : (iso.samples == 1 ? QStringLiteral("sample") : QStringLiteral("samples")));
}

// The nominal day: each task with its daily duration (and its range), or the exposure duration.
QString nominalDay(const analysis::ExposureResult& r, const std::vector<analysis::Task>& tasks) {
    // With no task figures, the day is the exposure duration Te when it is set, and "not known"
    // otherwise.
    if (r.iso.tasks.empty())
        return analysis::isSet(r.teHours) ? QStringLiteral("Te %1").arg(hoursText(r.teHours))
                                          : QStringLiteral("not known");
    QStringList parts;
    double total = 0;
    for (const analysis::TaskFigures& f : r.iso.tasks) {
        QString part = fromStd(f.name) + QLatin1Char(' ') + hoursText(f.hours);
        // The task's range comes from the first settings task of the same name, and only when its
        // maximum exceeds its minimum. A fixed-length task shows its hours alone.
        for (const analysis::Task& t : tasks)
            if (t.name == f.name && t.maxHours > t.minHours) {
                part += QStringLiteral(" (%1 to %2)")
                            .arg(localetext::hoursText(t.minHours, 2, true), hoursText(t.maxHours));
                break;
            }
        parts << part;
        // The total adds up the task figures' hours, not the stated Te, so it shows the day the
        // tasks make up.
        total += f.hours;
    }
    return parts.join(QStringLiteral("; ")) + QStringLiteral(": %1 in all").arg(hoursText(total));
}

QString instrumentText(const Input& in) {
    // The model comes first from the typed title when it is not blank, then from the meter named
    // in the readings, and otherwise from the fixed words.
    const QString model = !in.titles.instrument.trimmed().isEmpty() ? in.titles.instrument
                          : !in.source.meter.isEmpty()              ? in.source.meter
                                                       : QStringLiteral("model not stated");
    return QStringLiteral("%1, class %2, serial %3")
        .arg(model)
        .arg(in.options.instrumentClass)
        .arg(in.titles.serial.trimmed().isEmpty() ? QStringLiteral("not stated")
                                                  : in.titles.serial);
}

QString checkText(const Titles& t) {
    const auto side = [](const std::optional<double>& v) {
        return v ? dbText(*v) : QStringLiteral("not stated");
    };
    // Each side is written on its own, and the difference only when both are stated. A positive
    // drift gets an explicit "+": before 94.0 and after 94.3 give ", difference +0.3 dB".
    QString text = QStringLiteral("before %1, after %2")
                       .arg(side(t.calibrationBefore), side(t.calibrationAfter));
    if (const auto d = calibrationDrift(t))
        text += QStringLiteral(", difference %1%2 dB")
                    .arg(*d > 0 ? QStringLiteral("+") : QString(), localetext::fixed1(*d));
    return text;
}

QString calibratorText(const Titles& t) {
    // A class of zero or less counts as not stated.
    return QStringLiteral("%1, class %2, serial %3, level %4")
        .arg(orNotStated(t.calibrator),
             t.calibratorClass > 0 ? QString::number(t.calibratorClass)
                                   : QStringLiteral("not stated"),
             orNotStated(t.calibratorSerial),
             t.calibratorLevel ? dbText(*t.calibratorLevel) : QStringLiteral("not stated"));
}

QString verifiedText(const Titles& t) {
    // An invalid date, including a default-constructed one, reads "not stated".
    const auto day = [](const QDate& d) {
        return d.isValid() ? d.toString(Qt::ISODate) : QStringLiteral("not stated");
    };
    return QStringLiteral("meter %1, calibrator %2")
        .arg(day(t.meterVerified), day(t.calibratorVerified));
}

// The parts of u: u1 and c1u1 of the samples or each task's u1a, c1a, u1b, c1b, u2 of the
// instrument's class, u3 of the microphone's position.
QString budgetText(const analysis::Iso9612Result& iso, const Input& in) {
    // Unset figures read "none". Levels take one decimal in the locale and sensitivity
    // coefficients take two.
    const auto db = [](double v) {
        return analysis::isSet(v) ? localetext::fixed1(v) : QStringLiteral("none");
    };
    const auto two = [](double v) {
        return analysis::isSet(v) ? QLocale().toString(v, 'f', 2) : QStringLiteral("none");
    };
    QStringList parts;
    // The task strategy lists each task's parts. Every other strategy gives the sample parts u1
    // and c1u1. u2 and u3 are added in every case.
    if (iso.strategy == analysis::Strategy::Task) {
        for (const analysis::TaskFigures& f : iso.tasks)
            parts << QStringLiteral("'%1' u1a %2 dB, c1a %3, u1b %4 h, c1b %5")
                         .arg(fromStd(f.name), db(f.u1a), two(f.c1a), two(f.u1b), two(f.c1b));
    } else {
        parts << QStringLiteral("u1 %1 dB, c1u1 %2 dB").arg(db(iso.u1), db(iso.c1u1));
    }
    parts << QStringLiteral("u2 %1 dB (class %2)").arg(db(iso.u2)).arg(in.options.instrumentClass);
    parts << QStringLiteral("u3 %1 dB").arg(db(iso.u3));
    return parts.join(QStringLiteral("; "));
}

// Some columns of the exposure table, of the rows whose first shown column holds words.
TextTable pickColumns(const TableData& d, std::initializer_list<const char*> names,
                      bool cWeighted) {
    TextTable out;
    const std::vector<TableColumn>& columns = d.description->columns;
    std::vector<std::size_t> shown;
    // Columns follow the order of names, not the table's order. Names with no matching column are
    // dropped, and under C-weighting the laeq caption becomes LCeq.
    for (const char* name : names)
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (QLatin1String(columns[c].name) == QLatin1String(name)) {
                shown.push_back(c);
                out.header << (cWeighted && QLatin1String(name) == QLatin1String("laeq")
                                   ? QStringLiteral("LCeq")
                                   : QString(QLatin1String(columns[c].caption)));
            }
    // With no matching column the result has neither header nor rows.
    if (shown.empty())
        return out;
    for (const std::vector<TableValue>& row : d.rows) {
        // A row is kept only when its first shown cell holds words, for example a task name or a
        // regime title. A row too short for that cell is skipped, and any later cell it lacks
        // becomes an empty string.
        if (row.size() <= shown.front() || row[shown.front()].is != TableValue::Is::Words)
            continue;
        QStringList cells;
        for (const std::size_t c : shown)
            cells << (c < row.size() ? cellText(columns[c], row[c], TableStyle::Screen)
                                     : QString());
        out.rows.push_back(cells);
    }
    return out;
}

// The rows of the exposure table that are tasks, with the columns a task's part is read from.
TextTable taskTable(const TableData& d, bool cWeighted) {
    return pickColumns(d, {"task", "laeq", "measured_s", "hours", "lex8h_part", "flags"},
                       cWeighted);
}

}  // namespace

QString weightingText(const Input& in) {
    // A weighting stated in the readings wins. Without one, A-weighting is claimed only when
    // exposure regimes were asked for and the levels are not C-weighted.
    if (!in.source.weighting.isEmpty())
        return in.source.weighting;
    // The exposure's figures take levels of no stated weighting as A-weighted: said so.
    return !in.options.regimes.empty() && !in.cWeighted
               ? QStringLiteral("A-weighted, as the exposure takes it (not stated)")
               : QStringLiteral("not known");
}

std::optional<double> calibrationDrift(const Titles& t) {
    // With either side missing there is no drift, and every caller then treats the series as kept.
    if (!t.calibrationBefore || !t.calibrationAfter)
        return std::nullopt;
    // The difference of the two levels as printed, to the tenth: what a reader subtracts
    // (94.04 and 94.56 read 94.0 and 94.6, a difference of 0.6).
    const auto tenths = [](double v) { return std::round(v * 10); };
    return (tenths(*t.calibrationAfter) - tenths(*t.calibrationBefore)) / 10;
}

TextTable exposurePageTable(const TextTable& t, const Input& in) {
    // A table with no description has no data to pick from and is returned unchanged.
    if (!t.data.description)
        return t;
    TextTable out =
        pickColumns(t.data,
                    {"regime", "date", "te_h", "lex8h", "lex8h_u", "lex8h_expanded_u", "lex8h_95",
                     "projected_dose", "twa", "hours_to_100", "dose", "reached", "flags"},
                    in.cWeighted);
    // The note and the full data are carried over, so writers of their own still see every column.
    out.note = t.note;
    out.data = t.data;
    return out;
}

analysis::ExposureSettings exposureSettingsOf(const Input& in) {
    analysis::ExposureSettings s;
    s.teHours = in.options.teHours;
    s.dayStartMinute = in.options.dayStartMinute;
    s.tasks = tasksOf(in);
    s.strategy = in.options.strategy;
    s.samples = in.options.samples;
    s.instrumentClass = in.options.instrumentClass;
    s.groupSize = in.options.groupSize;
    s.cWeighted = in.cWeighted;
    return s;
}

analysis::ExposureResult exposureOf(const Input& in, const std::vector<analysis::Regime>& regimes) {
    const analysis::ExposureSettings settings = exposureSettingsOf(in);
    // Samples read from files take precedence; the timeline and the selection are then not used.
    if (!in.fileSamples.empty()) {
        std::vector<analysis::SampleRow> samples;
        for (const FileSample& f : in.fileSamples)
            samples.push_back(f.sample);
        return analysis::jobExposure(std::move(samples), in.fileLevels, regimes, settings);
    }
    return analysis::exposure(*in.timeline, selectionOf(in), regimes, settings);
}

TableData exposureDataOf(const Input& in) {
    TableData out = in.fileSamples.empty()
                        ? exposureData(*in.timeline, selectionOf(in), in.options.regimes,
                                       exposureSettingsOf(in), in.cWeighted, in.options.minCoverage)
                        : exposureData(exposureOf(in, in.options.regimes), exposureSettingsOf(in),
                                       in.options.minCoverage);
    // A field check that moved too far discards the figures: each row's flags say so, on the
    // page and in the table written beside it.
    const auto d = calibrationDrift(in.titles);
    // A drift of exactly the limit still keeps the figures; only a larger one marks the rows.
    if (!d || std::abs(*d) <= kCalibrationDriftLimit)
        return out;
    const auto& columns = out.description->columns;
    const auto flags = std::find_if(columns.begin(), columns.end(), [](const TableColumn& c) {
        return QLatin1String(c.name) == QLatin1String("flags");
    });
    // When no column is named flags, k equals the column count, and rows no longer than that are
    // skipped by the size check below.
    const auto k = static_cast<std::size_t>(flags - columns.begin());
    const QString moved = QStringLiteral("field check moved %1 dB: ISO 9612 discards the series");
    for (std::vector<TableValue>& row : out.rows) {
        if (k >= row.size())
            continue;
        TableValue& v = row[k];
        const auto join = [](const QString& a, const QString& b) {
            return a.isEmpty() ? b : a + QStringLiteral("; ") + b;
        };
        // The CSV words take a point decimal, while the screen words use the locale. The screen
        // falls back to the CSV words when it has no wording of its own. A drift of -0.7 appends
        // "; field check moved 0.7 dB: ISO 9612 discards the series", or stands alone when the
        // cell was empty.
        const QString screen = v.screenWords.isEmpty() ? v.words : v.screenWords;
        v = TableValue::text(join(v.words, moved.arg(QString::number(std::abs(*d), 'f', 1))),
                             join(screen, moved.arg(localetext::fixed1(std::abs(*d)))));
    }
    return out;
}

ExposureStatement exposureStatement(const Input& in) {
    ExposureStatement out;
    const Titles& t = in.titles;
    out.fields = {{QStringLiteral("Client"), orNotStated(t.client)},
                  {QStringLiteral("Workplace"), orNotStated(t.workplace)},
                  {QStringLiteral("Worker or group"), orNotStated(t.worker)}};
    const analysis::Selection sel = selectionOf(in);
    const analysis::ExposureSettings settings = exposureSettingsOf(in);
    // The files' samples were each checked as they were read.
    const std::string refused =
        in.fileSamples.empty() ? analysis::checkExposure(*in.timeline, sel, settings) : "";
    // Only the ISO 9612 regime is asked for, so the first result row, when there is one, is that
    // regime's figures.
    const analysis::ExposureResult r =
        refused.empty() ? exposureOf(in, {analysis::iso9612()}) : analysis::ExposureResult{};
    out.fields.push_back({QStringLiteral("Strategy"), strategyText(r.iso)});
    // The group-size field follows the strategy asked for in the options, whatever the result's
    // strategy is.
    if (settings.strategy == analysis::Strategy::Job)
        out.fields.push_back({QStringLiteral("Group size"),
                              settings.groupSize > 0
                                  ? QStringLiteral("%1 workers").arg(settings.groupSize)
                                  : QStringLiteral("not stated (taken as up to 5)")});
    out.fields.push_back({QStringLiteral("Nominal day"),
                          refused.empty() ? nominalDay(r, settings.tasks) : QString()});
    out.fields.push_back({QStringLiteral("Instrument"), instrumentText(in)});
    out.fields.push_back({QStringLiteral("Calibrator"), calibratorText(t)});
    out.fields.push_back({QStringLiteral("Field check"), checkText(t)});
    out.fields.push_back({QStringLiteral("Last verification"), verifiedText(t)});
    out.fields.push_back({QStringLiteral("Microphone position"), orNotStated(t.microphone)});
    out.fields.push_back({QStringLiteral("Standard"), QStringLiteral("ISO 9612:2009")});
    out.fields.push_back(
        {QStringLiteral("Levels"),
         QStringLiteral("LAeq computed from the meter's sampled readings of its time weighting "
                        "(%1); hearing protectors are not taken into account")
             .arg(in.source.speed.isEmpty() ? QStringLiteral("not stated") : in.source.speed)});
    const analysis::ExposureRow* row = r.rows.empty() ? nullptr : &r.rows.front();
    // LEX,8h is chosen by precedence: a refusal, then C-weighting, then too few samples outside
    // the task strategy, then a set figure. When none of these applies, no LEX,8h field is
    // written.
    if (!refused.empty()) {
        out.fields.push_back(
            {QStringLiteral("LEX,8h"), QStringLiteral("none: ") + fromStd(refused)});
    } else if (in.cWeighted) {
        out.fields.push_back({QStringLiteral("LEX,8h"), QString::fromLatin1(kCWeightedReason)});
    } else if (r.iso.fewSamples && r.iso.strategy != analysis::Strategy::Task) {
        const bool days = r.iso.strategy == analysis::Strategy::Day;
        out.fields.push_back(
            {QStringLiteral("LEX,8h"),
             QStringLiteral("none: %1 %2 measured; the %3 strategy needs %4 at least (ISO 9612 "
                            "clause %5)")
                 .arg(r.iso.samples)
                 .arg(days ? (r.iso.samples == 1 ? QStringLiteral("day") : QStringLiteral("days"))
                           : (r.iso.samples == 1 ? QStringLiteral("sample")
                                                 : QStringLiteral("samples")))
                 .arg(days ? QStringLiteral("full-day") : QStringLiteral("job-based"))
                 .arg(analysis::samplesNeeded(r.iso.strategy))
                 .arg(days ? 11 : 10)});
    } else if (row && analysis::isSet(row->lex8h)) {
        QString lex = dbText(row->lex8h);
        if (!r.days.empty())
            lex += QStringLiteral(" (the energy mean of %1 daily LEX,8h)").arg(r.days.size());
        out.fields.push_back({QStringLiteral("LEX,8h"), lex});
        // With U set, LEX,8h + U is their plain sum: LEX,8h 85.0 dB and U 2.5 dB give 87.5 dB.
        out.fields.push_back(
            {QStringLiteral("Uncertainty"),
             analysis::isSet(row->U)
                 ? QStringLiteral("U %1 (u %2, U = 1.65 u, one-sided 95 %); LEX,8h + U %3")
                       .arg(dbText(row->U), dbText(row->u), dbText(row->lex8h + row->U))
                 : noUncertaintyText(r.iso)});
    }
    // The budget is given only when the overall uncertainty u exists, even where LEX,8h has no
    // uncertainty field.
    if (refused.empty() && !in.cWeighted && analysis::isSet(r.iso.u))
        out.fields.push_back({QStringLiteral("Uncertainty budget"), budgetText(r.iso, in)});
    // Each job-based sample: whose or which file, when, how long, its level.
    const Stamps at = stampsOf(*in.timeline);
    // A Time column made here so that a sample's start is written as the tables write a time.
    const TableColumn when{"start", "Start", ColumnType::Time};
    // Under C-weighting the loop does not run at all, so no samples are listed.
    for (std::size_t k = 0; k < r.samples.size() && !in.cWeighted; ++k) {
        const analysis::SampleRow& x = r.samples[k];
        // A file of its own: its name and hash, its start on its own clock.
        const FileSample* file = k < in.fileSamples.size() ? &in.fileSamples[k] : nullptr;
        // Without a file, the source is the file-name part of the sample's reason. Empty or
        // generic names give no source prefix at all.
        const QString source =
            file ? QStringLiteral("%1 (SHA-256 %2)").arg(file->fileName, file->sha256)
                 : QFileInfo(fromStd(x.sample.reason)).fileName();
        out.fields.push_back(
            {QStringLiteral("Sample %1").arg(k + 1),
             QStringLiteral("%1from %2, %3 s measured, LAeq %4")
                 .arg(source.isEmpty() || source == QLatin1String("--sample") ||
                              source == QLatin1String("sample")
                          ? QString()
                          : source + QStringLiteral(", "),
                      cellText(when, file ? TableValue::at(file->startWall) : at(x.sample.from),
                               TableStyle::Screen),
                      QLocale().toString(analysis::seconds(x.measured), 'f', 0), dbText(x.laeq))});
    }
    // Who answers for the figures signs them.
    const QString line(24, QLatin1Char('_'));
    out.fields.push_back({QStringLiteral("Responsible person"), orNotStated(t.responsible)});
    out.fields.push_back({QStringLiteral("Date"), line});
    out.fields.push_back({QStringLiteral("Signature"), line});
    // The flag sentences and the task table are added only when the input was accepted. The table
    // comes from a second exposureData call under the same single regime.
    if (refused.empty()) {
        for (const std::string& f : analysis::flagTexts(r.iso))
            out.sentences << sentence(fromStd(f));
        for (const QString& f : timeFlagTexts(r.timeFlag, r.daysFlagged, r.days.size(), true))
            out.sentences << sentence(f);
        if (!r.iso.tasks.empty())
            out.tasks = taskTable(
                exposureData(*in.timeline, sel, {analysis::iso9612()}, settings, in.cWeighted),
                in.cWeighted);
    }
    // A drift is reported whether or not the input was refused.
    if (const auto d = calibrationDrift(t); d && std::abs(*d) > kCalibrationDriftLimit)
        out.sentences << QStringLiteral(
                             "The field check moved %1 dB, more than %2 dB: ISO 9612 discards the "
                             "measurements made since the check before.")
                             .arg(localetext::fixed1(std::abs(*d)),
                                  localetext::fixed1(kCalibrationDriftLimit));
    // One side alone cannot show a drift, and a drift discards the measurements.
    if (t.calibrationBefore.has_value() != t.calibrationAfter.has_value())
        out.sentences << QStringLiteral("Field check %1 not stated: ISO 9612 asks for both.")
                             .arg(t.calibrationBefore ? QStringLiteral("after")
                                                      : QStringLiteral("before"));
    // The peak statement always closes the sentences.
    out.sentences << sentence(QString::fromLatin1(kPeakStatement));
    return out;
}

}  // namespace report
