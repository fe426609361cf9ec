#pragma once

#include <QDateTime>
#include <QPageSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "analysis/DayEveningNight.h"
#include "analysis/Exposure.h"
#include "analysis/Timeline.h"
#include "report/AnalysisTables.h"

class GraphDocument;
class QLocale;
class QPagedPaintDevice;
class QSettings;
struct AnalysisSettings;

// A measurement report that stands on its own: where the readings come from, the figures of the
// analysis engine and the tables asked for, over as many pages as they take.
namespace report {

// What the report says about the readings' origin.
struct Source {
    QString fileName;   // without its folder; empty: a recording not saved to a file
    QString origin;     // what the readings are without a file: "live recording"
    QString sha256;     // of the file's bytes, in hex
    QString journal;    // a recovered recording's journal file
    int set = 0;        // a collection's data set, from 1; 0: none
    QString weighting;  // "A", "C"; empty where not known
    QString speed;      // "FAST", "SLOW"; empty where not known
    QString meter;      // the meter model
    QString firmware;   // as read from the meter in this session; empty: not read
    std::optional<qint64> clockAheadS;  // the meter's clock minus the computer's, when read
    double intervalS = 0;               // the logger's interval; 0: not known
    // Lines of the file that gave no reading and readings the analysis found odd, as told.
    QStringList notes;
};

// The analysis the report holds, as the command line of analyze gives it.
struct Options {
    std::optional<analysis::Tick> from, to;   // [from, to)
    std::vector<analysis::Stretch> excluded;  // given for the report, besides the file's own
    qint64 intervalMs = 0;                    // 0: no intervals table
    bool periods = false;
    analysis::DenPeriods den;
    std::optional<double> eventLevel;  // none: no events table
    double eventMinS = 0;
    std::vector<analysis::Regime> regimes;  // none: no exposure table
    double teHours = 0;
    int dayStartMinute = 0;                    // where a recording over a day is cut into days
    std::vector<analysis::Task> tasks;         // given for the report; none: the file's own
    double minCoverage = kDefaultMinCoverage;  // per cent: less is flagged
    // ISO 9612: the strategy (none: task-based with tasks), the job-based samples and the
    // meter's class, which gives the instrument's part of the uncertainty.
    analysis::Strategy strategy = analysis::Strategy::None;
    std::vector<analysis::Stretch> samples;
    int instrumentClass = 2;
    int groupSize = 0;  // job-based: the workers the samples stand for; 0: not given
    bool distribution = false;
    bool chart = true;  // the time history
    bool marks = true;  // the exclusions and tasks with their reasons
    // How a table's dates and wall times were read: --date-format and --zone as given.
    QString dateFormat, zone;
};

struct Titles {
    QString title, notes, site, operatorName;
    QDateTime made;
    // What a report of the noise exposure under ISO 9612 states besides the figures: whom it is
    // for, where and whose exposure, the instrument, and the field check of the calibration
    // before and after the measurement (dB as the meter read the calibrator).
    QString client, workplace, worker, instrument, serial;
    std::optional<double> calibrationBefore, calibrationAfter;
    // Where the microphone was (worn on the shoulder, hand-held near the ear, fixed) and who
    // answers for the assessment and signs it.
    QString microphone, responsible;
    // The sound calibrator of the field checks: make and model, serial, class (1 or 2; 0: not
    // stated) and the level it gives (dB); the days the meter and the calibrator were last
    // verified (null: not stated).
    QString calibrator, calibratorSerial;
    int calibratorClass = 0;
    std::optional<double> calibratorLevel;
    QDate meterVerified, calibratorVerified;
};

// A field check that moved more than this between before and after discards the measurements.
inline constexpr double kCalibrationDriftLimit = 0.5;
// The levels a field check may read (dB).
inline constexpr double kCalibrationLow = 20, kCalibrationHigh = 140;
// After less before; none unless both are known.
std::optional<double> calibrationDrift(const Titles& t);

// A graph's annotation as the time history shows it.
struct Annotation {
    analysis::Tick at = 0;
    double level = 0;
    QString text;  // empty: a cross
};
// The user's annotations of a graph that are in view.
std::vector<Annotation> annotationsOf(const GraphDocument& doc);

// One file of a job-based exposure taken from several (a worker's or a dosimeter's, on a time
// line of its own): its name, the SHA-256 of its bytes, its sample and the wall time it starts.
struct FileSample {
    QString fileName;
    QString sha256;
    analysis::SampleRow sample;
    analysis::Tick startWall = 0;
    // Its readings and what of them the figures take, for its own tables; the timeline must
    // outlive the input's use (none: the report's).
    const analysis::Timeline* timeline = nullptr;
    analysis::Selection selection;
};

struct NamedTable {
    QString name;   // the CSV file's name without .csv: "summary", "events"
    QString title;  // the heading in the report
    TextTable table;
};

struct Input {
    Titles titles;
    Source source;
    Options options;
    const analysis::Timeline* timeline = nullptr;  // must outlive the input's use
    std::vector<analysis::Stretch> fileExclusions;
    std::vector<analysis::Task> fileTasks;
    std::vector<Annotation> annotations;
    bool cWeighted = false;
    // A job-based exposure of several files: each file's sample and their levels together. The
    // timeline is then the first file's, of which the summary and the time history are.
    std::vector<FileSample> fileSamples;
    analysis::LevelDistribution fileLevels;
    // A report of a survey: the footer's words that make it again (none: the command of the
    // file), and tables after the figures (its instruments, checks, commands, history).
    QStringList reproducing;
    std::vector<NamedTable> appendices;
};

// What the figures look at: from..to less the file's and the given exclusions; a given one the
// file holds too is counted once, under the file's reason.
analysis::Selection selectionOf(const Input& in);
// The tasks the exposure counts: the given ones, else the file's.
const std::vector<analysis::Task>& tasksOf(const Input& in);
// Whether the selection holds a reading: a report of nothing would look like a measurement.
bool hasReadings(const Input& in);
// The exposure settings the report's figures take.
analysis::ExposureSettings exposureSettingsOf(const Input& in);
// The exposure the report's figures take: of the files' samples when there are several files.
analysis::ExposureResult exposureOf(const Input& in, const std::vector<analysis::Regime>& regimes);
// The exposure table of the report's figures.
TableData exposureDataOf(const Input& in);
// What ISO 9612 asks a report of the exposure to state, as label and value; then the sentences
// under them (the flags, the field check's verdict, the peak statement) and the tasks' parts.
struct ExposureStatement {
    std::vector<std::pair<QString, QString>> fields;
    QStringList sentences;
    TextTable tasks;  // no rows without tasks
};
ExposureStatement exposureStatement(const Input& in);
// The measurement's weighting as the report states it: the source's, else A where the exposure
// took it so.
QString weightingText(const Input& in);
// The exposure table as the report's page shows it: each regime's figures, the tasks and the
// uncertainty's parts left to the ISO 9612 section above it (a CSV keeps every column).
TextTable exposurePageTable(const TextTable& t, const Input& in);
// Every table of the report, the summary first, each from the engine.
std::vector<NamedTable> reportTables(const Input& in, TableStyle style);
// The sonodesk-cli command line that makes the same figures from the same file, each word as a
// POSIX shell takes it. It names every exclusion and task the figures take, the file's own too,
// so that it stands for a file that does not carry the window's marks (a text, a graph changed
// since it was saved).
QStringList reproducingWords(const Input& in);
QString reproducingCommand(const Input& in);
// The sections a window's report holds, as the user last chose them.
struct Sections {
    bool chart = true, intervals = true, periods = false, events = true, exposure = false,
         distribution = false, marks = true;
};
Sections readSections(QSettings& store);
void writeSections(QSettings& store, const Sections& s);
Titles readTitles(QSettings& store);  // without the date made; with the exposure's fields
void writeTitles(QSettings& store, const Titles& t);

// The report of a graph's readings with the Analysis view's settings and the sections chosen.
// The document must outlive the input.
Input documentInput(const GraphDocument& doc, const AnalysisSettings& settings,
                    const Sections& sections);
// The SHA-256 of a file's bytes in hex; empty when it cannot be read.
QString fileSha256(const QString& path);

// A4, or Letter where the locale measures in US units.
QPageSize::PageSizeId pageSizeFor(const QLocale& locale);

// Paints every page on the device (its page layout is set here); the number of pages, or 0
// when the device cannot be painted on or there are no readings.
// ownPageLayout: A4 or Letter with the report's margins; else the device's (a printer's
// page set-up).
int paintReport(QPagedPaintDevice& device, const Input& in, bool ownPageLayout = true);
// The report as a PDF's bytes; nothing, and why, when there is nothing to report.
std::optional<QByteArray> reportPdf(const Input& in, QString* error);
// The report as a PDF through QSaveFile; false with the reason when it cannot be written.
[[nodiscard]] bool writeReportPdf(const QString& path, const Input& in, QString* error);

}  // namespace report
