#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <functional>

#include "../logger/ImageBuilder.h"
#include "MainFixture.h"
#include "Modal.h"
#include "TestFiles.h"
#include "chart/PESGraph.h"
#include "chart/Tslider2.h"
#include "cli/CliCommands.h"
#include "files/GraphFile.h"
#include "graphui/DistributionPlot.h"
#include "graphui/Uanalysis.h"
#include "graphui/Ugraph.h"
#include "logger/CollectionFile.h"

namespace {

constexpr double kT0 = 46366.25;  // 2026-12-10 06:00

class AnalysisUi : public MainFixture {
protected:
    void SetUp() override {
        // Each test starts from the view's defaults.
        QSettings(analysisSettingsPath(), QSettings::IniFormat).clear();
        start(false);
    }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    TfrmAnalysis* view() const { return main->analysisView(); }
    template <class W>
    W* control(const char* name) const {
        auto* w = view()->findChild<W*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void click(const char* name) { control<QPushButton>(name)->click(); }
    // A graph file of one reading a second at the levels given, opened in a graph window.
    TfrmGraph* graphOf(const std::vector<float>& levels) {
        GraphDocument d;
        d.setPoints(static_cast<int>(levels.size()));
        for (int i = 0; i < d.points(); ++i) {
            d.setX(0, i, kT0 + i / 86400.0);
            d.setY(0, i, levels[static_cast<std::size_t>(i)]);
        }
        QString error;
        EXPECT_TRUE(writeGraphFile(d, path("g.ghf"), &error));
        TfrmGraph* g = main->openGraphFile(path("g.ghf"));
        EXPECT_NE(g, nullptr);
        return g;
    }
    void showView() {
        main->analysisDock()->show();
        QApplication::processEvents();
    }
    QTableWidget* grid(TfrmAnalysis::Tab tab) {
        view()->tabs()->setCurrentIndex(tab);
        return view()->grid(tab);
    }
    // The column of a grid with the heading given; -1 when there is none.
    static int column(QTableWidget* g, const char* heading) {
        for (int c = 0; c < g->columnCount(); ++c)
            if (g->horizontalHeaderItem(c) &&
                g->horizontalHeaderItem(c)->text() == QLatin1String(heading))
                return c;
        return -1;
    }
    static QString cell(QTableWidget* g, int row, int column) {
        const QTableWidgetItem* i = g->item(row, column);
        return i ? i->text() : QString();
    }
    // The summary's value of a figure.
    QString figure(const char* name) {
        QTableWidget* g = grid(TfrmAnalysis::Summary);
        for (int r = 0; r < g->rowCount(); ++r)
            if (cell(g, r, 0) == QLatin1String(name))
                return cell(g, r, 1);
        return QStringLiteral("<none>");
    }
    // The DataLogger window of two.rec: twelve readings A-weighted, then five C-weighted.
    TfrmGraph* twoSets() {
        ImageBuilder b;
        b.add(12);
        ImageBuilder::Set c;
        c.tenths = {900, 880, 910, 600, 900};
        c.mode = 0x10;  // C-weighted
        b.add(c);
        const QByteArray image = b.finish();
        if (!logger::writeImageFile(path("two.rec"), image, logger::imageLastAddress(image)))
            return nullptr;
        main->openHandedFiles({path("two.rec")});
        clock.advance(200);
        return main->dataLoggerGraph();
    }
    void cursors(TfrmGraph* g, int a, int b) {
        g->slider()->setValue1(a);
        g->slider()->setValue2(b);
        g->Slider1ValueChange1();
    }
};

}  // namespace

TEST_F(AnalysisUi, TheViewShowsEveryTableOfTheActiveGraph) {
    EXPECT_FALSE(main->analysisDock()->isVisible());  // the windows open where they always did
    QAction* toggle = nullptr;
    for (QAction* a : main->action(QStringLiteral("View1"))->menu()->actions())
        if (a->objectName() == QLatin1String("Analysis1"))
            toggle = a;
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), QStringLiteral("&Analysis"));
    toggle->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(main->analysisDock()->isVisible());
    // At the start it looks at the real-time graph; with its window closed, at nothing.
    EXPECT_EQ(control<QLabel>("lblSource")->text(), QStringLiteral("Real-Time Graph"));
    // Its cursors stand on places not recorded yet: nothing to exclude, and a word says why.
    click("btnExclude");
    click("btnAddTask");
    EXPECT_EQ(dialogs->shown.count(QStringLiteral("Place the cursors A and B on the graph first.")),
              2);
    EXPECT_TRUE(main->realTimeGraph()->chart()->doc().exclusions.empty());
    EXPECT_TRUE(main->realTimeGraph()->chart()->doc().tasks.empty());
    main->realTimeGraph()->parentWidget()->close();
    QApplication::processEvents();
    EXPECT_EQ(view()->graph(), nullptr);
    EXPECT_EQ(control<QLabel>("lblSource")->text(), QStringLiteral("No graph window is active."));

    // 10 s at 60 dB with 90 dB from the 4th to the 6th second.
    TfrmGraph* g = graphOf({60, 60, 60, 90, 90, 90, 60, 60, 60, 60});
    QApplication::processEvents();
    ASSERT_EQ(view()->graph(), g);
    EXPECT_EQ(control<QLabel>("lblSource")->text(), g->caption());
    // LAeq 10 lg((7·10^6 + 3·10^9) / 10) = 84.8; 90 dB for 30 % of the time: L10 90, L50 60.
    EXPECT_EQ(figure("LAeq"), QStringLiteral("84.8"));
    EXPECT_EQ(figure("L10"), QStringLiteral("90.0"));
    EXPECT_EQ(figure("L50"), QStringLiteral("60.0"));
    EXPECT_EQ(figure("Measured (s)"), QStringLiteral("10.0"));

    QTableWidget* intervals = grid(TfrmAnalysis::Intervals);
    ASSERT_EQ(intervals->rowCount(), 1);  // 06:00 to 06:15
    EXPECT_EQ(cell(intervals, 0, 2), QStringLiteral("84.8"));
    QTableWidget* periods = grid(TfrmAnalysis::Periods);
    ASSERT_EQ(periods->rowCount(), 2);  // the night of 12/9, then all days
    EXPECT_EQ(cell(periods, 0, 3), QStringLiteral("84.8"));
    QTableWidget* events = grid(TfrmAnalysis::Events);
    ASSERT_EQ(events->rowCount(), 1);
    EXPECT_EQ(cell(events, 0, 2), QStringLiteral("3.0"));
    EXPECT_EQ(control<QLabel>("lblNote")->text(),
              QStringLiteral("1 event; 3.0 s at or above 85.0 dB of 10.0 s measured"));
    // The chart shades the event and draws the threshold.
    EXPECT_TRUE(g->chart()->showsEventMarks());
    EXPECT_EQ(g->chart()->eventThreshold(), 85.0);
    ASSERT_EQ(g->chart()->eventSpans().size(), 1u);
    EXPECT_NEAR(g->chart()->eventSpans()[0].first, kT0 + 3 / 86400.0, 1e-9);
    QTableWidget* exposure = grid(TfrmAnalysis::Exposure);
    ASSERT_EQ(exposure->rowCount(), 4);
    EXPECT_EQ(cell(exposure, 0, 0), QStringLiteral("ISO 9612 / EU"));
    // The doses named as the report's page names them.
    QStringList headings;
    for (int c = 0; c < exposure->columnCount(); ++c)
        headings << exposure->horizontalHeaderItem(c)->text();
    EXPECT_TRUE(headings.contains(QStringLiteral("Measured dose (%)")))
        << headings.join(',').toStdString();
    EXPECT_TRUE(headings.contains(QStringLiteral("Dose over Te (%)")));
    QTableWidget* distribution = grid(TfrmAnalysis::Distribution);
    ASSERT_EQ(distribution->rowCount(), 2);
    EXPECT_EQ(cell(distribution, 1, 0), QStringLiteral("90"));
    EXPECT_EQ(cell(distribution, 1, 1), QStringLiteral("30.00"));

    // A window as wide as the main window is made narrower than the client area the dock
    // left.
    main->analysisDock()->hide();
    QApplication::processEvents();
    QMdiSubWindow* sub = main->subWindowOf(g);
    sub->setGeometry(0, 0, main->mdiArea()->width(), 300);
    main->analysisDock()->show();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_LE(sub->geometry().right(), main->mdiArea()->viewport()->width());

    // Hidden, the view leaves the chart as it was.
    main->analysisDock()->hide();
    EXPECT_FALSE(g->chart()->showsEventMarks());
}

TEST_F(AnalysisUi, AnExclusionFromTheCursorsChangesEveryFigureAndGoesWithTheGraphFile) {
    showView();
    TfrmGraph* g = graphOf({60, 60, 60, 90, 90, 90, 60, 60, 60, 60});
    EXPECT_EQ(g->field(QStringLiteral("txtLeq"))->text(), QStringLiteral("84.8"));
    // No cursors on readings yet: a word, nothing excluded.
    grid(TfrmAnalysis::Exclusions);
    cursors(g, 3, 5);
    control<QLineEdit>("edtReason")->setText(QStringLiteral("door slammed"));
    click("btnExclude");
    const GraphDocument& d = g->chart()->doc();
    ASSERT_EQ(d.exclusions.size(), 1u);
    EXPECT_EQ(d.exclusions[0].from, analysis::toTick(kT0 + 3 / 86400.0));
    EXPECT_EQ(d.exclusions[0].to, analysis::toTick(kT0 + 6 / 86400.0));  // the reading after B
    EXPECT_EQ(d.exclusions[0].reason, "door slammed");
    QTableWidget* list = view()->grid(TfrmAnalysis::Exclusions);
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(cell(list, 0, 2), QStringLiteral("door slammed"));
    EXPECT_EQ(cell(list, 0, 3), QStringLiteral("3.0"));
    // Every figure without it: the window's Leq, the summary, the events.
    EXPECT_EQ(g->field(QStringLiteral("txtLeq"))->text(), QStringLiteral("60.0"));
    EXPECT_EQ(figure("LAeq"), QStringLiteral("60.0"));
    EXPECT_EQ(figure("Excluded (s)"), QStringLiteral("3.0"));
    EXPECT_EQ(grid(TfrmAnalysis::Events)->rowCount(), 0);

    // Saved and opened again, the exclusion is there.
    dialogs->fileNames = {path("kept.ghf")};
    ASSERT_TRUE(main->SaveGraph(g));
    TfrmGraph* back = main->openGraphFile(path("kept.ghf"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->chart()->doc().exclusions, d.exclusions);
    EXPECT_EQ(back->field(QStringLiteral("txtLeq"))->text(), QStringLiteral("60.0"));

    // Removed, the figures come back.
    main->mdiArea()->setActiveSubWindow(main->subWindowOf(g));
    ASSERT_EQ(view()->graph(), g);
    grid(TfrmAnalysis::Exclusions)->selectRow(0);
    click("btnRemoveExclusion");
    EXPECT_TRUE(d.exclusions.empty());
    EXPECT_EQ(g->field(QStringLiteral("txtLeq"))->text(), QStringLiteral("84.8"));
}

TEST_F(AnalysisUi, TasksFromTheCursorsMakeTheExposureTaskBased) {
    showView();
    TfrmGraph* g = graphOf({95, 95, 95, 95, 95, 80, 80, 80, 80, 80});
    grid(TfrmAnalysis::Tasks);
    cursors(g, 0, 4);
    control<QLineEdit>("edtTaskName")->setText(QStringLiteral("grinding"));
    control<QDoubleSpinBox>("spnTaskHours")->setValue(2);
    click("btnAddTask");
    cursors(g, 5, 9);
    control<QLineEdit>("edtTaskName")->setText(QStringLiteral("assembly"));
    control<QDoubleSpinBox>("spnTaskHours")->setValue(6);
    click("btnAddTask");
    QTableWidget* tasks = view()->grid(TfrmAnalysis::Tasks);
    ASSERT_EQ(tasks->rowCount(), 2);
    EXPECT_EQ(cell(tasks, 0, 5), QStringLiteral("95.0"));
    EXPECT_EQ(cell(tasks, 1, 5), QStringLiteral("80.0"));
    // OSHA HC: 2 h at 95 dB is 50 %, 6 h at 80 dB 18.75 %: 68.8 % over 8 h.
    QTableWidget* exposure = grid(TfrmAnalysis::Exposure);
    // The four regimes, then a row for each task with its part of LEX,8h.
    ASSERT_EQ(exposure->rowCount(), 6);
    EXPECT_EQ(cell(exposure, 2, 0), QStringLiteral("OSHA HC"));
    EXPECT_EQ(cell(exposure, 2, 2), QStringLiteral("68.8"));
    EXPECT_EQ(cell(exposure, 2, 5), QStringLiteral("8.00"));
    EXPECT_TRUE(control<QLabel>("lblNote")->text().contains(QLatin1String("task-based")));
    // 95 dB for 2 h is 95 + 10 lg(2/8) = 89.0; 80 dB for 6 h is 78.8.
    const int task = column(exposure, "Task"), part = column(exposure, "LEX,8h part");
    EXPECT_EQ(cell(exposure, 4, task), QStringLiteral("grinding"));
    EXPECT_EQ(cell(exposure, 4, part), QStringLiteral("89.0"));
    EXPECT_EQ(cell(exposure, 5, task), QStringLiteral("assembly"));
    EXPECT_EQ(cell(exposure, 5, part), QStringLiteral("78.8"));
}

TEST_F(AnalysisUi, JobSamplesFromTheCursorsGiveLexWithItsUncertaintyByTheMetersClass) {
    showView();
    TfrmGraph* g = graphOf({80, 80, 80, 80, 80, 80, 80, 80, 80, 80});
    grid(TfrmAnalysis::Exposure);
    auto* strategy = control<QComboBox>("cmbStrategy");
    strategy->setCurrentIndex(strategy->findText(QStringLiteral("job-based")));
    control<QDoubleSpinBox>("spnTe")->setValue(8);
    // Without samples there are no figures, and the view says why.
    EXPECT_EQ(view()->grid(TfrmAnalysis::Exposure)->rowCount(), 0);
    EXPECT_TRUE(control<QLabel>("lblNote")->text().contains(QLatin1String("needs samples")));
    for (int k = 0; k < 3; ++k) {
        cursors(g, 2 * k, 2 * k + 1);
        click("btnAddSample");
    }
    auto* label = control<QLabel>("lblExposure");
    EXPECT_TRUE(label->text().contains(QLatin1String("Fewer than 5 samples")))
        << label->text().toStdString();
    for (int k = 3; k < 5; ++k) {
        cursors(g, 2 * k, 2 * k + 1);
        click("btnAddSample");
    }
    EXPECT_EQ(control<QLabel>("lblSamples")->text(), QStringLiteral("5 samples"));
    // Five samples at 80 dB: u1 and c1u1 are 0, so u = sqrt(u2² + 1): class 1 gives u 1.2,
    // U 2.0; class 2 u 1.8, U 3.0.
    const struct {
        int index;
        const char* text;
    } classes[] = {
        {0, "Uncertainty: U 2.0 dB (u 1.2 dB, U = 1.65 u, one-sided 95 %); LEX,8h + U 82.0 dB"},
        {1, "Uncertainty: U 3.0 dB (u 1.8 dB, U = 1.65 u, one-sided 95 %); LEX,8h + U 83.0 dB"}};
    for (const auto& c : classes) {
        control<QComboBox>("cmbInstrumentClass")->setCurrentIndex(c.index);
        const QString text = label->text();
        EXPECT_TRUE(text.contains(QLatin1String("Strategy: job-based, 5 samples")));
        EXPECT_TRUE(text.contains(QLatin1String("LEX,8h: 80.0 dB")));
        EXPECT_TRUE(text.contains(QLatin1String(c.text))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("Fewer than")));
        EXPECT_TRUE(text.contains(QLatin1String("LCpeak was not measured")));
    }
    QTableWidget* exposure = view()->grid(TfrmAnalysis::Exposure);
    EXPECT_EQ(cell(exposure, 0, column(exposure, "U")), QStringLiteral("3.0"));
    // The strategy and the class are remembered; the samples stay with the graph.
    control<QComboBox>("cmbInstrumentClass")->setCurrentIndex(0);
    TfrmAnalysis later(clock, settings);
    EXPECT_EQ(later.settings().strategy, analysis::Strategy::Job);
    EXPECT_EQ(later.settings().instrumentClass, 1);
    click("btnClearSamples");
    EXPECT_EQ(control<QLabel>("lblSamples")->text(), QStringLiteral("0 samples"));
}

TEST_F(AnalysisUi, SettingsAreRememberedAndCopyAndSaveTakeTheTable) {
    showView();
    graphOf({60, 70, 80, 90, 86, 60, 60, 60, 60, 60});
    grid(TfrmAnalysis::Events);
    control<QDoubleSpinBox>("spnThreshold")->setValue(70);
    control<QDoubleSpinBox>("spnMinDuration")->setValue(2);
    control<QComboBox>("cmbInterval")->setCurrentText(QStringLiteral("5m"));
    ASSERT_EQ(view()->grid(TfrmAnalysis::Events)->rowCount(), 1);
    // A view made later (the next start) has the same settings.
    TfrmAnalysis later(clock, settings);
    EXPECT_EQ(later.settings().threshold, 70);
    EXPECT_EQ(later.settings().minDurationS, 2);
    EXPECT_EQ(later.settings().intervalMs, 5 * 60'000);

    click("btnCopy");
    const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    EXPECT_EQ(copied[0], QStringLiteral("Start\tEnd\tDuration (s)\tLmax\tLmax at\tLAeq\tSEL"));
    EXPECT_TRUE(copied[1].contains(QLatin1String("\t4.0\t90.0\t")));

    dialogs->fileNames = {path("events.csv")};
    click("btnSaveCsv");
    EXPECT_EQ(dialogs->lastDefaultExt, QStringLiteral("CSV"));
    EXPECT_EQ(readAll(path("events.csv")),
              QByteArray("start,end,duration_s,lmax,lmax_time,laeq,sel\n"
                         "2026-12-10T06:00:01,2026-12-10T06:00:05,4.0,90.0,"
                         "2026-12-10T06:00:03,85.8,91.8\n"));
    // Cancelled, nothing is written; a folder that is not there gets a word.
    dialogs->fileNames = {QString()};
    click("btnSaveCsv");
    dialogs->shown.clear();
    dialogs->fileNames = {path("no/such/folder/x.csv")};
    click("btnSaveCsv");
    EXPECT_EQ(dialogs->shown.back(),
              QStringLiteral("Cannot create file \"%1\". No such file or directory")
                  .arg(path("no/such/folder/x.csv")));
}

TEST_F(AnalysisUi, NewPointsShowAtMostOnceASecond) {
    showView();
    TfrmGraph* g = graphOf({60, 60});
    EXPECT_EQ(figure("Readings"), QStringLiteral("2"));
    // A recording writes two more points.
    GraphDocument& d = g->chart()->doc();
    d.setPoints(4);
    for (int i = 2; i < 4; ++i) {
        d.setX(0, i, kT0 + i / 86400.0);
        d.setY(0, i, 80);
    }
    clock.advance(500);
    EXPECT_EQ(view()->grid(TfrmAnalysis::Summary)->item(0, 1)->text(), QStringLiteral("2"));
    clock.advance(600);
    EXPECT_EQ(view()->grid(TfrmAnalysis::Summary)->item(0, 1)->text(), QStringLiteral("4"));
}

TEST_F(AnalysisUi, EachDataSetKeepsItsOwnExclusionsForTheSession) {
    ImageBuilder b;
    b.add(12);
    ImageBuilder::Set c;
    c.tenths = {900, 900, 900, 900};
    c.mode = 0x10;  // C-weighted
    b.add(c);
    const QByteArray image = b.finish();
    ASSERT_TRUE(logger::writeImageFile(path("two.rec"), image, logger::imageLastAddress(image)));
    main->openHandedFiles({path("two.rec")});
    clock.advance(200);
    TfrmGraph* g = main->dataLoggerGraph();
    ASSERT_NE(g, nullptr);
    showView();
    ASSERT_EQ(view()->graph(), g);
    g->ShowDataSet(0);
    cursors(g, 2, 3);
    grid(TfrmAnalysis::Exclusions);
    click("btnExclude");
    ASSERT_EQ(g->chart()->doc().exclusions.size(), 1u);
    g->ShowDataSet(1);
    EXPECT_TRUE(g->chart()->doc().exclusions.empty());
    // A data set shows its acoustic figures as any graph does.
    EXPECT_EQ(g->field(QStringLiteral("txtLeq"))->text(), QStringLiteral("90.0"));
    EXPECT_EQ(g->field(QStringLiteral("txtL90"))->text(), QStringLiteral("90.0"));
    clock.advance(1000);  // the view follows within a second
    EXPECT_EQ(grid(TfrmAnalysis::Exclusions)->rowCount(), 0);
    // The C-weighted set's exposure says what it needs.
    grid(TfrmAnalysis::Exposure);
    EXPECT_TRUE(control<QLabel>("lblNote")->text().contains(
        QLatin1String("exposure needs A-weighted levels")));
    g->ShowDataSet(0);
    EXPECT_EQ(g->chart()->doc().exclusions.size(), 1u);
    clock.advance(1000);
    EXPECT_EQ(grid(TfrmAnalysis::Exclusions)->rowCount(), 1);
}

namespace {

QString pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// From the summary on, without the footers.
QString figuresOf(const QString& text) {
    QStringList kept;
    for (const QString& l : text.mid(text.indexOf(QLatin1String("\nSummary\n"))).split('\n'))
        if (!l.contains(QLatin1String("page ")) && !l.contains(QLatin1String("sonodesk-cli")))
            kept << l;
    return kept.join('\n');
}

}  // namespace

TEST_F(AnalysisUi, ADataSetsReportFromTheWindowIsTheOneItsFooterCommandMakes) {
    TfrmGraph* g = twoSets();
    ASSERT_NE(g, nullptr);
    g->ShowDataSet(1);
    main->mdiArea()->setActiveSubWindow(main->subWindowOf(g));
    dialogs->fileNames = {path("window.pdf")};
    whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
    main->ExportReport1Click();
    const QString window = pdfText(path("window.pdf"));
    ASSERT_FALSE(window.isEmpty());
    for (const char* line :
         {"^Data set\\s+2$", "^Weighting\\s+C$", "^Source\\s+two\\.rec$", "^Readings\\s+5$"})
        EXPECT_TRUE(window.contains(
            QRegularExpression(QLatin1String(line), QRegularExpression::MultilineOption)))
            << line;
    EXPECT_TRUE(window.contains(QString::fromLatin1(
        QCryptographicHash::hash(readAll(path("two.rec")), QCryptographicHash::Sha256).toHex())));

    // The footer's command, run on the same file, makes the same figures.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("sonodesk-cli (report .*)$"),
                           QRegularExpression::MultilineOption)
            .match(window);
    ASSERT_TRUE(m.hasMatch());
    QStringList argv = m.captured(1).trimmed().split(QLatin1Char(' '));
    EXPECT_EQ(argv.mid(0, 6),
              (QStringList{"report", "two.rec", "--set", "2", "--out", "REPORT.pdf"}));
    argv[1] = path("two.rec");
    argv[5] = path("cli.pdf");
    QByteArray err;
    const cli::Io io{[](QByteArrayView) {}, [&err](QByteArrayView e) { err.append(e); }};
    ASSERT_EQ(cli::run(argv, io), 0) << err.toStdString();
    EXPECT_EQ(figuresOf(window), figuresOf(pdfText(path("cli.pdf"))));
    EXPECT_TRUE(figuresOf(window).contains(QLatin1String("Events at or above 85 dB")));
}

TEST_F(AnalysisUi, ACWeightedSetsFiguresAreNamedLC) {
    TfrmGraph* g = twoSets();
    ASSERT_NE(g, nullptr);
    showView();
    // Every caption, cell and note of the tables that name a figure.
    const auto shown = [this] {
        QStringList texts;
        for (const auto tab : {TfrmAnalysis::Summary, TfrmAnalysis::Intervals, TfrmAnalysis::Events,
                               TfrmAnalysis::Tasks}) {
            QTableWidget* t = grid(tab);
            for (int col = 0; col < t->columnCount(); ++col) {
                if (const QTableWidgetItem* h = t->horizontalHeaderItem(col))
                    texts << h->text();
                for (int r = 0; r < t->rowCount(); ++r)
                    texts << cell(t, r, col);
            }
            texts << control<QLabel>("lblNote")->text();
        }
        return texts.join(QLatin1Char('|'));
    };
    g->ShowDataSet(1);
    clock.advance(1000);
    const QString c1 = shown();
    for (const char* name : {"LCeq", "SEL (LCE)"})
        EXPECT_TRUE(c1.contains(QLatin1String(name))) << name << "\n" << c1.toStdString();
    for (const char* name : {"LAeq", "(LAE)"})
        EXPECT_FALSE(c1.contains(QLatin1String(name))) << name << "\n" << c1.toStdString();
    EXPECT_NE(figure("LCeq"), QStringLiteral("<none>"));
    // The A-weighted set keeps its names.
    g->ShowDataSet(0);
    clock.advance(1000);
    const QString a0 = shown();
    EXPECT_TRUE(a0.contains(QLatin1String("SEL (LAE)"))) << a0.toStdString();
    EXPECT_FALSE(a0.contains(QLatin1String("LCeq")));
}

// The graph window's captions and the Exposure tab name a C-weighted set's figures LCeq too.
TEST_F(AnalysisUi, TheGraphAndTheExposureTabNameCWeightedFiguresLC) {
    TfrmGraph* g = twoSets();
    ASSERT_NE(g, nullptr);
    showView();
    view()->tabs()->setCurrentIndex(TfrmAnalysis::Exposure);
    const auto captions = [g] {
        QStringList texts;
        for (const QLabel* l : g->findChildren<QLabel*>())
            texts << l->text();
        return texts.join(QLatin1Char('|'));
    };
    const struct {
        int set;
        const char* named;
        const char* notNamed;
    } cases[] = {{1, "LCeq", "LAeq"}, {0, "LAeq", "LCeq"}};
    for (const auto& c : cases) {
        g->ShowDataSet(c.set);
        clock.advance(1000);
        EXPECT_EQ(captions().count(QLatin1String(c.named)), 2) << captions().toStdString();
        EXPECT_FALSE(captions().contains(QLatin1String(c.notNamed))) << c.set;
        const QString note = control<QLabel>("lblNote")->text();
        EXPECT_TRUE(note.contains(QLatin1String(c.named))) << note.toStdString();
        EXPECT_FALSE(note.contains(QLatin1String(c.notNamed))) << note.toStdString();
    }
}

// Controls that cannot be taken say so: an interval of none leaves no rows of the one before,
// a custom regime that does not read is told.
TEST_F(AnalysisUi, InputsThatCannotBeTakenSaySo) {
    showView();
    graphOf({60, 70, 80, 90, 86, 60, 60, 60, 60, 60});
    QTableWidget* intervals = grid(TfrmAnalysis::Intervals);
    ASSERT_GT(intervals->rowCount(), 0);
    for (const char* text : {"0", "abc", "25h"}) {
        control<QComboBox>("cmbInterval")->setCurrentText(QLatin1String(text));
        EXPECT_EQ(intervals->rowCount(), 0) << text;
        EXPECT_TRUE(control<QLabel>("lblNote")->text().contains(QLatin1String("1s to 24h")))
            << text << control<QLabel>("lblNote")->text().toStdString();
    }
    control<QComboBox>("cmbInterval")->setCurrentText(QStringLiteral("1m"));
    EXPECT_GT(intervals->rowCount(), 0);

    grid(TfrmAnalysis::Exposure);
    dialogs->shown.clear();
    control<QLineEdit>("edtCustom")->setText(QStringLiteral("abc"));
    control<QCheckBox>("chkCustom")->setChecked(true);
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown[0].contains(QLatin1String("abc")))
        << dialogs->shown[0].toStdString();
    // A text that reads is taken without a word.
    control<QLineEdit>("edtCustom")->setText(QStringLiteral("90,80,5"));
    emit control<QLineEdit>("edtCustom")->editingFinished();
    EXPECT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(view()->settings().regimes.contains(QStringLiteral("custom:90,80,5")));
}

// The distribution's bars have a scale of their own beside the line's 0..100 %.
TEST_F(AnalysisUi, TheDistributionPlotHasAScaleForItsBars) {
    showView();
    graphOf({60, 60, 61, 62, 62, 62, 63, 64, 65, 66, 67, 68, 69, 70});
    grid(TfrmAnalysis::Distribution);
    auto* plot = control<DistributionPlot>("plotDistribution");
    ASSERT_NE(plot, nullptr);
    double highest = 0;
    QTableWidget* g = view()->grid(TfrmAnalysis::Distribution);
    for (int r = 0; r < g->rowCount(); ++r)
        highest = std::max(highest, g->item(r, 1)->text().toDouble());
    ASSERT_GT(highest, 0);
    const DistributionPlot::Scale bars = plot->barScale();
    EXPECT_GE(bars.top, highest);
    EXPECT_LT(bars.top, 2 * highest);
    EXPECT_EQ(bars.labels.front(), QStringLiteral("0 %"));
    EXPECT_GE(bars.labels.size(), 3);
    EXPECT_EQ(bars.labels.back(), QStringLiteral("%1 %").arg(bars.top));
}

// Readings the figures leave out of a graph are said under the summary, not dropped unseen.
TEST_F(AnalysisUi, TheSummarySaysWhatTheFiguresLeftOut) {
    TfrmGraph* g = graphOf({60, 150, 62, 63});
    ASSERT_NE(g, nullptr);
    GraphDocument& d = g->chart()->doc();
    d.setX(0, 3, d.x(0, 2));  // the last two readings share a time
    showView();
    view()->refresh();
    grid(TfrmAnalysis::Summary);
    const QString note = control<QLabel>("lblNote")->text();
    EXPECT_TRUE(note.contains(QLatin1String("levels over 140.0 dB (no level): 1, reading 2")))
        << note.toStdString();
    EXPECT_TRUE(note.contains(QLatin1String("the time of a later one"))) << note.toStdString();
    EXPECT_EQ(figure("Lmax"), QStringLiteral("63.0"));
}

// A stretch dragged on the chart with the right button offers Exclude, Task and Zoom to.
// A task made over another's readings is kept as made, and the user is told at once, not only
// by the exposure tab; one that begins where another ends shares nothing.
TEST_F(AnalysisUi, ATaskOverAnothersReadingsIsToldWhenMade) {
    showView();
    TfrmGraph* g = graphOf({95, 95, 95, 95, 95, 80, 80, 80, 80, 80});
    grid(TfrmAnalysis::Tasks);
    const struct {
        int a, b;
        const char* name;
        const char* told;  // empty: nothing said
    } cases[] = {
        {0, 4, "grinding", ""},
        {5, 9, "assembly", ""},
        {3, 6, "sweeping", "The task \"sweeping\" overlaps the task \"grinding\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->shown.clear();
        cursors(g, c.a, c.b);
        control<QLineEdit>("edtTaskName")->setText(QLatin1String(c.name));
        click("btnAddTask");
        if (*c.told) {
            ASSERT_EQ(dialogs->shown.size(), 1);
            EXPECT_TRUE(dialogs->shown[0].startsWith(QLatin1String(c.told)))
                << dialogs->shown[0].toStdString();
        } else {
            EXPECT_TRUE(dialogs->shown.isEmpty());
        }
    }
    EXPECT_EQ(g->chart()->doc().tasks.size(), 3u);
}

// Exit and the close box ask about exclusions and tasks that no file holds (no journal keeps
// them); Cancel keeps the program and the marks.
TEST_F(AnalysisUi, ExitAsksAboutMarksNoFileHolds) {
    TfrmGraph* g = graphOf({60, 61, 62});
    GraphDocument& d = g->chart()->doc();
    d.exclusions.push_back({analysis::toTick(d.x(0)), analysis::toTick(d.x(1)), "door"});
    for (const auto& [name, leave] :
         {std::pair<const char*, std::function<void()>>{"Exit", [this] { main->Exit1Click(); }},
          {"close box", [this] { main->close(); }}}) {
        SCOPED_TRACE(name);
        dialogs->shown.clear();
        dialogs->answers = {Dialogs::Answer::Cancel};
        leave();
        ASSERT_EQ(dialogs->shown.size(), 1);
        EXPECT_TRUE(dialogs->shown[0].contains(QLatin1String("exclusions and tasks")));
        EXPECT_TRUE(main->isVisible());
        EXPECT_EQ(d.exclusions.size(), 1u);
    }
}

// The save a close asks for proposes the graph's own file: its marks go back where it came from.
TEST_F(AnalysisUi, TheSaveOfAnOpenedGraphProposesItsFile) {
    TfrmGraph* g = graphOf({60, 61, 62});
    GraphDocument& d = g->chart()->doc();
    d.exclusions.push_back({analysis::toTick(d.x(0)), analysis::toTick(d.x(1)), "door"});
    dialogs->answers = {Dialogs::Answer::Yes};
    dialogs->fileNames.clear();  // the file dialog cancelled: the window stays
    EXPECT_FALSE(g->askAboutMarks());
    EXPECT_EQ(QFileInfo(dialogs->lastFolder), QFileInfo(path("g.ghf")));
    EXPECT_EQ(d.exclusions.size(), 1u);
}

// Changing a tab while one of the view's fields has the focus leaves the active graph active
// and as large as it was: the focus stays in the view.
TEST_F(AnalysisUi, ChangingATabKeepsTheActiveGraph) {
    TfrmGraph* other = graphOf({60, 61, 62});
    TfrmGraph* g = graphOf({70, 71, 72});
    ASSERT_NE(other, g);
    main->ControlPanel1Click();
    QMdiSubWindow* sub = main->subWindowOf(g);
    main->mdiArea()->setActiveSubWindow(sub);
    sub->showMaximized();
    showView();
    main->activateWindow();
    QApplication::setActiveWindow(main.get());
    for (const char* field : {"edtReason", "edtTaskName", "spnThreshold", "cmbInterval"}) {
        SCOPED_TRACE(field);
        QWidget* w = control<QWidget>(field);
        QWidget* page = w;
        while (page->parentWidget() && page->parentWidget()->parentWidget() != view()->tabs())
            page = page->parentWidget();
        view()->tabs()->setCurrentWidget(page);
        w->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(w->hasFocus());
        for (int tab = 0; tab < view()->tabs()->count(); ++tab) {
            view()->tabs()->setCurrentIndex(tab);
            QApplication::processEvents();
            EXPECT_EQ(main->mdiArea()->activeSubWindow(), sub) << tab;
            EXPECT_TRUE(sub->isMaximized()) << tab;
            EXPECT_EQ(view()->graph(), g) << tab;
        }
    }
}

TEST_F(AnalysisUi, AStretchDraggedOnTheChartIsExcludedOrMadeATask) {
    showView();
    TfrmGraph* g = graphOf({60, 61, 62, 63, 64, 65, 66, 67, 68, 69});
    ASSERT_NE(g, nullptr);
    g->chart()->replotNow();
    const GraphDocument& d = g->chart()->doc();
    const auto drag = [g, &d](double from, double to) {
        const int y = g->chart()->plottingRect().center().y();
        const QPoint a(g->chart()->valueToPixel(d.x(0) + from / 86400.0, 0).x(), y);
        const QPoint b(g->chart()->valueToPixel(d.x(0) + to / 86400.0, 0).x(), y);
        QTest::mousePress(g->chart()->canvas(), Qt::RightButton, {}, a);
        QTest::mouseMove(g->chart()->canvas(), b);
        QTest::mouseRelease(g->chart()->canvas(), Qt::RightButton, {}, b);
    };
    const QPointF view = g->chart()->viewX();
    drag(1.6, 4.6);
    ASSERT_TRUE(g->stretchMenu()->isVisible());
    EXPECT_EQ(g->chart()->viewX(), view);  // the right button never zooms
    g->stretchMenu()->hide();
    g->stretchMenu()->findChild<QAction*>(QStringLiteral("actExclude"))->trigger();
    ASSERT_EQ(d.exclusions.size(), 1u);
    // Readings 2..4: from reading 2's time to reading 5's.
    EXPECT_EQ(d.exclusions[0].from, analysis::toTick(d.x(2)));
    EXPECT_EQ(d.exclusions[0].to, analysis::toTick(d.x(5)));
    EXPECT_EQ(g->slider()->Value1(), 2);
    EXPECT_EQ(g->slider()->Value2(), 4);
    EXPECT_EQ(grid(TfrmAnalysis::Exclusions)->rowCount(), 1);

    drag(6.6, 8.6);
    g->stretchMenu()->hide();
    g->stretchMenu()->findChild<QAction*>(QStringLiteral("actTask"))->trigger();
    ASSERT_EQ(d.tasks.size(), 1u);
    EXPECT_EQ(d.tasks[0].from, analysis::toTick(d.x(7)));

    drag(0.6, 3.6);
    g->stretchMenu()->hide();
    g->stretchMenu()->findChild<QAction*>(QStringLiteral("actZoomTo"))->trigger();
    EXPECT_TRUE(g->chart()->zoomed());
    EXPECT_NEAR(g->chart()->viewX().x(), d.x(0) + 0.6 / 86400.0, 0.2 / 86400.0);
    EXPECT_EQ(g->slider()->Minimum(), 1);
    EXPECT_EQ(g->slider()->Maximum(), 3);
}
