/*
 * Drives the main window's print and report commands end to end and checks what they write to PDF
 * files. The fixture replaces the printer choice so that every job goes to out.pdf in the test
 * directory and is counted, so a test can tell printing from not printing by printJobs and by
 * whether the file exists. Modal dialogs are answered by callbacks queued with whenModal or
 * ModalAnswers before the command that opens them. Message boxes take their answers from
 * dialogs->answers and leave their texts in dialogs->shown. Output is read back as text through
 * pdftotext, so checks are on words and lines, and the user's template file is removed before and
 * after each test so that no test sees another's template.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>

#include "MainFixture.h"
#include "Modal.h"
#include "TestFiles.h"
#include "chart/PESGraph.h"
#include "chart/Ucustomize.h"
#include "files/GraphFile.h"
#include "files/Udatacapture.h"
#include "files/Ulist.h"
#include "graph/GraphSetup.h"
#include "graphui/Ugraph.h"

namespace {

// The text of a PDF as pdftotext reads it, layout kept. Without pdftotext (scripts/setup.sh
// installs it) the test that reads a PDF fails rather than passing unseen.
QString pdfText(const QString& path) {
    // ADD_FAILURE records a failure without stopping the test, and the empty string returned then
    // reaches the caller's checks as a PDF with no text.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        ADD_FAILURE() << "pdftotext is not installed (scripts/setup.sh installs poppler-utils)";
        return {};
    }
    QProcess p;
    // -layout keeps each table row on one line, which the anchored regular expressions such as
    // "^\s*LAeq\s+75\.7" depend on; "-" as the output name sends the text to standard output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Waits at most 30 s, and whatever pdftotext has written by then is what is returned.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Its lines with text (page ends and blank lines left out).
QStringList pdfLines(const QString& path) {
    QStringList lines;
    // Lines of spaces only are dropped as well, so a table's count is its header plus one line per
    // row.
    for (const QString& l : pdfText(path).split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty())
            lines << l;
    return lines;
}

class PrintUi : public MainFixture {
protected:
    void SetUpOptions(MainOptions& o) override {
        // Stands in for the printer dialog: each job is set to PDF output into the same out.pdf,
        // which a later job overwrites, and is counted before returning true as if a printer had
        // been chosen.
        o.choosePrinter = [this](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf());
            ++printJobs;
            return true;
        };
    }
    void SetUp() override {
        // Removed before start so that the main window built there finds no template from an
        // earlier test or run.
        QFile::remove(userTemplatePath());
        start(false);
    }
    void TearDown() override {
        QFile::remove(userTemplatePath());
        MainFixture::TearDown();
    }
    QString pdf() const { return dir.filePath(QStringLiteral("out.pdf")); }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // The print and report commands are called right after this in the tests, so this decides
    // which child window they act on.
    void activate(QWidget* w) { main->mdiArea()->setActiveSubWindow(main->subWindowOf(w)); }
    TfrmGraph* realTime() const { return main->realTimeGraph(); }
    // 60, 70 and 80 dB a second each.
    static void threeReadings(TfrmGraph* g) {
        GraphDocument& d = g->chart()->doc();
        // The count is set before setX and setY write into indexes 0 to 2.
        d.setPoints(3);
        for (int i = 0; i < 3; ++i) {
            // X is a day number: 46366.25 is a quarter of the way into that day, and i / 86400
            // puts the readings one second apart, while Y gives 60, 70 and 80 dB.
            d.setX(0, i, 46366.25 + i / 86400.0);
            d.setY(0, i, 60.0f + 10 * i);
        }
        // The points were written straight into the document, so the statistics are recomputed
        // from them here.
        g->UpdateGraphStatistics();
    }
    int printJobs = 0;
};

}  // namespace

TEST_F(PrintUi, AListWindowPrintsItsGridAsText) {
    QByteArray text;
    for (int i = 0; i < 25; ++i)
        text += "12/10/26\t10:00:" + QByteArray::number(10 + i) + "\t61.5\r\n";
    writeAll(path("list.txt"), text);
    dialogs->fileNames = {path("list.txt")};
    // The question on how to open the file is answered with a single set, which opens a list
    // window.
    whenModal([](QWidget* w) { child<QPushButton>(w, "btnOpenSingleSet")->click(); });
    main->Open1Click();
    ASSERT_NE(qobject_cast<TfrmList*>(main->activeChild()), nullptr);
    EXPECT_TRUE(main->action(QStringLiteral("Print1"))->isEnabled());
    main->btnPrintClick();
    EXPECT_EQ(printJobs, 1);
    const QStringList lines = pdfLines(pdf());
    // 26 lines: the column header and the 25 rows.
    ASSERT_EQ(lines.size(), 26);
    EXPECT_TRUE(lines[0].trimmed().startsWith(QLatin1String("No"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QLatin1String("Date")));
    EXPECT_TRUE(lines[25].contains(QLatin1String("10:00:34")));

    // The control panel prints nothing.
    main->ControlPanel1Click();
    // Reset so that only a job from the control panel would count.
    printJobs = 0;
    main->btnPrintClick();
    EXPECT_EQ(printJobs, 0);
}

TEST_F(PrintUi, ADataCaptureWindowPrintsReadingsAndEmptySlots) {
    auto* capture = new TfrmDataCapture;
    QMdiSubWindow* sub = main->mdiArea()->addSubWindow(capture);
    sub->show();
    main->mdiArea()->setActiveSubWindow(sub);
    // Slots 1 to 12 get levels "7(r % 10).5", so slot 12 reads 72.5 and ends the table.
    for (int r = 1; r <= 12; ++r)
        capture->setReading(
            r, {QStringLiteral("7%1.5").arg(r % 10), QStringLiteral("12/10/26"),
                QStringLiteral("9:30:00 AM"), QStringLiteral("dBA"), QStringLiteral("FAST")});
    main->btnPrintClick();
    const QStringList lines = pdfLines(pdf());
    // 13 lines: the header and the 12 slots.
    ASSERT_EQ(lines.size(), 13) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines[0].contains(QLatin1String("Wei.")));
    EXPECT_TRUE(lines[12].contains(QLatin1String("72.5")));
}

TEST_F(PrintUi, AGraphGoesThroughTheShortCustomisationToThePrinter) {
    bool pagesHidden = false;
    whenModal([&pagesHidden](QWidget* w) {
        // lblAsShown exists only in the short dialog, whose presence is taken here as the
        // customisation pages being hidden.
        pagesHidden = child<QLabel>(w, "lblAsShown") != nullptr;
        child<QPushButton>(w, "btnOK")->click();
    });
    // Nothing can change there: no question, and the user's template stays as it is.
    QDir().mkpath(QFileInfo(userTemplatePath()).absolutePath());
    writeAll(userTemplatePath(), "the user's template");
    // A Yes is queued; dialogs->shown staying empty proves that no question consumed it.
    dialogs->answers = {Dialogs::Answer::Yes};
    activate(realTime());
    main->btnPrintClick();
    EXPECT_TRUE(pagesHidden);
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(readAll(userTemplatePath()), QByteArray("the user's template"));
    QFile::remove(userTemplatePath());
    // AllowPage1 is true again after printing, so the hidden pages come back.
    EXPECT_TRUE(realTime()->chart()->AllowPage1);  // the pages come back
    EXPECT_EQ(printJobs, 1);
    const QString text = pdfText(pdf());
    EXPECT_TRUE(text.contains(QLatin1String("Time"))) << text.toStdString();  // vector text
}

// Cancel in the print question ("The graph is printed as it is shown.") prints nothing.
TEST_F(PrintUi, CancelInThePrintQuestionPrintsNothing) {
    activate(realTime());
    threeReadings(realTime());
    bool asked = false;
    whenModal([&asked](QWidget* w) {
        asked = child<QLabel>(w, "lblAsShown") != nullptr;
        child<QPushButton>(w, "btnCancel")->click();
    });
    main->btnPrintClick();
    EXPECT_TRUE(asked);
    EXPECT_EQ(printJobs, 0);
    EXPECT_FALSE(QFile::exists(pdf()));
}

TEST_F(PrintUi, CustomisingAndKeepingItAsTheTemplate) {
    TfrmGraph* g = realTime();
    // A copy of the look, compared after Cancel to show that the live preview was undone.
    const GraphLook before = g->chart()->doc().look;
    // Cancel changes nothing, even after a live preview.
    whenModal([](QWidget* w) {
        auto* d = qobject_cast<TfrmCustomize*>(w);
        d->edtMainTitle->setText(QStringLiteral("preview only"));
        d->btnCancel->click();
    });
    g->Button1Click();
    EXPECT_TRUE(g->chart()->doc().look == before);
    EXPECT_TRUE(dialogs->shown.isEmpty());
    // OK without a change asks nothing either.
    whenModal([](QWidget* w) { qobject_cast<TfrmCustomize*>(w)->btnOK->click(); });
    g->Button1Click();
    EXPECT_TRUE(dialogs->shown.isEmpty());

    // OK and No: only this window.
    whenModal([](QWidget* w) {
        auto* d = qobject_cast<TfrmCustomize*>(w);
        // The full customisation shows all four pages, unlike the short one used for printing.
        EXPECT_EQ(d->pages->count(), 4);
        // QColor(0, 0, 64) is kept as the opaque PEargb(255, 0, 0, 64).
        d->setColor(TfrmCustomize::ColorRole::Back, QColor(0, 0, 64));
        d->btnOK->click();
    });
    dialogs->answers = {Dialogs::Answer::No};
    g->Button1Click();
    // The question says what Yes does to the graphs to come.
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown[0].startsWith(QLatin1String("Do you want to save the changes ?")));
    EXPECT_TRUE(dialogs->shown[0].contains(QLatin1String("every new graph")));
    // No keeps the colour on this window only, and no template file is written.
    EXPECT_EQ(g->chart()->doc().look.backColor, PEargb(255, 0, 0, 64));
    EXPECT_FALSE(QFile::exists(userTemplatePath()));

    // OK and Yes: the template, which the next real-time graph takes.
    whenModal([](QWidget* w) {
        auto* d = qobject_cast<TfrmCustomize*>(w);
        d->setColor(TfrmCustomize::ColorRole::Subset, QColor(0, 255, 0));
        d->edtMainTitle->setText(QStringLiteral("Plant room"));
        d->cmbGridStyle->setCurrentIndex(static_cast<int>(GridStyle::Dash));
        d->setFont(TfrmCustomize::FontRole::Axis, QFont(QStringLiteral("Monospace"), 7));
        d->btnOK->click();
    });
    // The graph's points, annotations and cursor lines stay out of the template.
    GraphDocument& shown = g->chart()->doc();
    // Real points, an annotation and a cursor line are set so that their absence from the stored
    // template means something.
    for (int i = 0; i < shown.points(); ++i) {
        shown.setX(0, i, 46366.25 + i / 86400.0);
        shown.setY(0, i, 60.0f);
    }
    shown.annotations[5] = {46366.25, 70, AnnotationType::Cross, {}, 0};
    shown.vertLines[0] = {46366.25, QStringLiteral("|t06:00:00")};
    dialogs->answers = {Dialogs::Answer::Yes};
    g->Button1Click();
    ASSERT_TRUE(QFile::exists(userTemplatePath()));
    // Under 2 KB, which points written with the graph would exceed.
    EXPECT_LT(QFileInfo(userTemplatePath()).size(), 2048);
    GraphDocument stored;
    QString error;
    const auto block = readGraphBlock(userTemplatePath(), &error);
    ASSERT_TRUE(block && stored.loadState(*block));
    EXPECT_EQ(stored.points(), 0);
    EXPECT_TRUE(stored.annotations.empty());
    EXPECT_EQ(stored.vertLines[0], VerticalLine{});
    EXPECT_TRUE(stored.look == shown.look);
    // The window is closed and events are processed so that it is gone before a new real-time
    // graph is asked for.
    main->subWindowOf(g)->close();
    QCoreApplication::processEvents();
    ASSERT_EQ(realTime(), nullptr);
    main->RealTimeGraph1Click();
    ASSERT_NE(realTime(), nullptr);
    const GraphDocument& d = realTime()->chart()->doc();
    EXPECT_EQ(d.look.backColor, PEargb(255, 0, 0, 64));
    EXPECT_EQ(d.look.subsetColors.front(), PEargb(255, 0, 255, 0));
    EXPECT_EQ(d.look.mainTitle, QStringLiteral("Plant room"));
    EXPECT_EQ(d.look.gridStyle, GridStyle::Dash);
    EXPECT_TRUE(d.look.axisFont.startsWith(QLatin1String("Monospace,7")));
    // The 2000 points and the 30 to 130 Y range belong to the new graph, not to the template,
    // which holds no points.
    EXPECT_EQ(d.points(), 2000);
    EXPECT_EQ(d.manualMinY, 30);
    EXPECT_EQ(d.manualMaxY, 130);
}

TEST_F(PrintUi, AReportHoldsTheChosenSectionsRemembersThemAndCancelWritesNothing) {
    TfrmGraph* g = realTime();
    activate(g);
    EXPECT_TRUE(main->action(QStringLiteral("ExportReport1"))->isEnabled());
    threeReadings(g);
    dialogs->fileNames = {path("report.pdf")};
    // The report dialog is rejected, so no PDF appears although a file name was queued.
    whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    main->ExportReport1Click();
    EXPECT_FALSE(QFile::exists(path("report.pdf")));

    whenModal([](QWidget* w) {
        child<QLineEdit>(w, "txtTitle")->setText(QStringLiteral("Test bench"));
        child<QCheckBox>(w, "chkEvents")->setChecked(false);
        qobject_cast<QDialog*>(w)->accept();
    });
    main->ExportReport1Click();
    ASSERT_TRUE(QFile::exists(path("report.pdf")));
    const QString text = pdfText(path("report.pdf"));
    // 60, 70 and 80 dB a second each: LAeq 10 lg((10^6 + 10^7 + 10^8) / 3) = 75.7.
    for (const char* expected : {"Test bench", "live recording", "Intervals of 15m", "page 1 of "})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n"
                                                            << text.toStdString();
    // Lmax and Lmin are the loudest and quietest of the three readings, 80 and 60 dB.
    for (const char* line : {"^\\s*LAeq\\s+75\\.7", "^\\s*Lmax\\s+80\\.0", "^\\s*Lmin\\s+60\\.0"})
        EXPECT_TRUE(text.contains(
            QRegularExpression(QLatin1String(line), QRegularExpression::MultilineOption)))
            << line;
    // Events were unchecked, so their section is left out of the report.
    EXPECT_FALSE(text.contains(QLatin1String("Events at or above")));

    // The next report offers what was chosen.
    bool remembered = false;
    whenModal([&remembered](QWidget* w) {
        // The second dialog starts with the title and the events choice of the last accepted
        // report.
        remembered = child<QLineEdit>(w, "txtTitle")->text() == QLatin1String("Test bench") &&
                     !child<QCheckBox>(w, "chkEvents")->isChecked();
        qobject_cast<QDialog*>(w)->reject();
    });
    main->ExportReport1Click();
    EXPECT_TRUE(remembered);
}

// What the setup window read of the meter in this session goes into the report's source.
class PrintUiOnMeter : public PrintUi {
protected:
    void SetUp() override {
        QFile::remove(userTemplatePath());
        start(true);
        clock.advance(1000);
    }
};

TEST_F(PrintUiOnMeter, AReportNamesTheFirmwareTheSetupWindowRead) {
    // Each call fills the real-time graph with three readings and accepts the report dialog,
    // writing the report to the given name.
    auto report = [this](const char* name) {
        TfrmGraph* g = realTime();
        activate(g);
        threeReadings(g);
        dialogs->fileNames = {path(name)};
        whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
        main->ExportReport1Click();
        return pdfText(path(name));
    };
    // The setup window has not read the meter yet, so the report carries no firmware line.
    EXPECT_FALSE(report("before.pdf").contains(QLatin1String("Firmware")));
    main->Setup1Click();
    // After the setup window has read the meter, the firmware it read appears in the source
    // section.
    main->frmSetup()->Button4Click();
    const QString text = report("after.pdf");
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Firmware\\s+1\\.23"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Meter clock")));
}

TEST_F(PrintUi, TheReportChoiceOfThePrintQuestionPrintsTheReportsPages) {
    TfrmGraph* g = realTime();
    activate(g);
    threeReadings(g);
    {
        // Cancel in the report's dialog prints nothing.
        ModalAnswers answers(
            {clickOn("btnReport"), [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); }});
        main->btnPrintClick();
        // Zero left means both answers were used, so the report dialog really was opened and then
        // cancelled.
        EXPECT_EQ(answers.left(), 0u);
        EXPECT_EQ(printJobs, 0);
    }
    ModalAnswers answers({clickOn("btnReport"), [](QWidget* w) {
                              child<QLineEdit>(w, "txtTitle")->setText(QStringLiteral("Printed"));
                              qobject_cast<QDialog*>(w)->accept();
                          }});
    main->btnPrintClick();
    EXPECT_EQ(answers.left(), 0u);
    EXPECT_EQ(printJobs, 1);
    const QString text = pdfText(pdf());
    EXPECT_TRUE(text.contains(QLatin1String("Printed")));
    EXPECT_TRUE(text.contains(QLatin1String("page 1 of ")));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("^\\s*LAeq\\s+75\\.7"),
                                                 QRegularExpression::MultilineOption)));
}

TEST_F(PrintUi, AfterSaveTheReportNamesTheFileUntilThePointsChange) {
    TfrmGraph* g = realTime();
    activate(g);
    threeReadings(g);
    GraphDocument& d = g->chart()->doc();
    dialogs->fileNames = {path("saved.ghf")};
    // Saving ties the graph's points to saved.ghf until they change.
    main->Save1Click();
    ASSERT_TRUE(QFile::exists(path("saved.ghf")));
    const auto report = [this](const char* name) {
        dialogs->fileNames = {path(name)};
        whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
        main->ExportReport1Click();
        return pdfText(path(name));
    };
    const QString saved = report("saved.pdf");
    EXPECT_TRUE(saved.contains(QRegularExpression(QStringLiteral("^Source\\s+saved\\.ghf$"),
                                                  QRegularExpression::MultilineOption)))
        << saved.toStdString();
    // The report carries the SHA-256 hex digest of the saved file's bytes, so the printed source
    // can be checked against the file.
    EXPECT_TRUE(saved.contains(QString::fromLatin1(
        QCryptographicHash::hash(readAll(path("saved.ghf")), QCryptographicHash::Sha256).toHex())));
    // The command line for reproducing the report names the saved file itself.
    EXPECT_TRUE(saved.contains(QLatin1String("sonodesk-cli report saved.ghf --out REPORT.pdf")));
    EXPECT_FALSE(saved.contains(QLatin1String(" FILE ")));
    EXPECT_FALSE(saved.contains(QLatin1String("live recording")));

    // A changed point is no longer what the file holds.
    d.setY(0, 1, 65.0f);
    const QString changed = report("changed.pdf");
    EXPECT_TRUE(changed.contains(QRegularExpression(QStringLiteral("^Source\\s+live recording$"),
                                                    QRegularExpression::MultilineOption)))
        << changed.toStdString();
    EXPECT_FALSE(changed.contains(QLatin1String("saved.ghf")));
}

TEST_F(PrintUi, AGraphWithoutReadingsMakesNoReport) {
    TfrmGraph* g = realTime();
    activate(g);
    // A new real-time graph has an empty timeline, which is the case refused here.
    ASSERT_EQ(g->chart()->doc().timeline().size(), 0u);
    const char* says = "The graph holds no readings: no report is made.";
    const auto reject = [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); };
    // Refused before the report's dialog or a file name is asked.
    dialogs->fileNames = {path("empty.pdf")};
    {
        ModalAnswers answers({reject});
        main->ExportReport1Click();
        // One answer left means no dialog opened: the refusal comes before the report dialog.
        EXPECT_EQ(answers.left(), 1u);
    }
    EXPECT_EQ(dialogs->shown, QStringList{QLatin1String(says)});
    EXPECT_FALSE(QFile::exists(path("empty.pdf")));
    // The queued file name was not taken, so no file name was asked for either.
    EXPECT_EQ(dialogs->fileNames.size(), 1u);
    dialogs->shown.clear();
    {
        // The print question is asked; its Report choice is refused.
        ModalAnswers answers({clickOn("btnReport"), reject});
        main->btnPrintClick();
        // btnReport was used but the reject was not: the question came up, and Report was refused
        // before its dialog.
        EXPECT_EQ(answers.left(), 1u);
    }
    EXPECT_EQ(dialogs->shown, QStringList{QLatin1String(says)});
    EXPECT_EQ(printJobs, 0);

    // Readings all excluded are none either.
    GraphDocument& d = g->chart()->doc();
    d.setPoints(2);
    for (int i = 0; i < 2; ++i) {
        d.setX(0, i, 46366.25 + i / 86400.0);
        d.setY(0, i, 60.0f);
    }
    // One exclusion runs from the first reading's tick to 1000 ticks past the second's, so both
    // readings fall inside it.
    d.exclusions = {{analysis::toTick(d.x(0, 0)), analysis::toTick(d.x(0, 1)) + 1000, "all"}};
    dialogs->shown.clear();
    {
        ModalAnswers answers({reject});
        main->ExportReport1Click();
        EXPECT_EQ(answers.left(), 1u);
    }
    EXPECT_EQ(dialogs->shown,
              QStringList{QStringLiteral(
                  "The graph holds no readings outside its exclusions: no report is made.")});
    // The refusal for excluded readings has its own text, and nothing is written either.
    EXPECT_FALSE(QFile::exists(path("empty.pdf")));
}
