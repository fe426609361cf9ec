#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include <cmath>

#include "MainFixture.h"
#include "Modal.h"
#include "RunCli.h"
#include "TestFiles.h"
#include "app/ImportDialog.h"
#include "graphui/Ugraph.h"

// File > Import Readings: a table of another instrument mapped in the dialog opens as a graph
// window with the figures sonodesk-cli gives with the options the dialog shows.
namespace {

const double kLevels[] = {60.0, 70.0, 65.5, 58.2, 72.4, 61.0, 66.6, 59.9, 80.1, 63.3};

// Five columns, two of which could be the level: the dialog cannot take the guess as it is.
QByteArray fiveColumns() {
    QByteArray t = "Date,Time,LAeq,LAS,LAFmax\n";
    const auto& levels = kLevels;
    for (int i = 0; i < 10; ++i)
        t += QStringLiteral("2026-12-10,10:00:%1,%2,%3,%4\n")
                 .arg(i, 2, 10, QLatin1Char('0'))
                 .arg(levels[i], 0, 'f', 1)
                 .arg(levels[i] - 3, 0, 'f', 1)
                 .arg(levels[i] + 4, 0, 'f', 1)
                 .toUtf8();
    return t;
}

// The summary row's figure of a column of analyze.
QString figure(const QString& out, const char* column) {
    const QStringList lines = out.split(QLatin1Char('\n'));
    const int i = lines.value(0).split(QLatin1Char(',')).indexOf(QLatin1String(column));
    return lines.value(1).split(QLatin1Char(',')).value(i);
}

class ImportUi : public MainFixture {
protected:
    void SetUp() override {
        start(false);
        file = dir.filePath(QStringLiteral("five.csv"));
        writeAll(file, fiveColumns());
    }
    int windows() const { return static_cast<int>(main->mdiArea()->subWindowList().size()); }
    QString file;
};

TEST_F(ImportUi, MappedTableOpensAsAGraphWithTheFiguresOfTheCliOptionsShown) {
    const int before = windows();
    QString options, counted;
    bool refusedFirst = false;
    dialogs->fileNames = {file};
    whenModal([&](QWidget* w) {
        auto* ok = child<QPushButton>(w, "ImportOk");
        refusedFirst = ok && !ok->isEnabled();
        auto* las = child<QComboBox>(w, "ImportUse4");
        ASSERT_TRUE(las);
        las->setCurrentIndex(las->findText(QStringLiteral("ignore")));
        options = child<QLineEdit>(w, "ImportCliOptions")->text();
        counted = child<QLabel>(w, "ImportCount")->text();
        ok->click();
    });
    main->ImportReadings1Click();
    EXPECT_TRUE(refusedFirst);
    EXPECT_EQ(counted, QStringLiteral("10 readings, 0 lines skipped"));
    ASSERT_EQ(windows(), before + 1);
    TfrmGraph* g = main->frmGraph();
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->windowTitle().contains(QStringLiteral("five.csv")));
    EXPECT_EQ(g->property("sourcePath").toString(), file);

    const Result cli = runCli(QStringList{QStringLiteral("analyze"), file} +
                              options.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    ASSERT_EQ(cli.code, 0) << cli.err.toStdString();
    // The LAeq column's energy mean, each row a second: not the LAS column's.
    double energy = 0;
    for (const double l : kLevels)
        energy += std::pow(10.0, l / 10.0);
    EXPECT_EQ(figure(cli.out, "laeq"), QString::number(10.0 * std::log10(energy / 10), 'f', 1));
    EXPECT_EQ(figure(cli.out, "count"), QStringLiteral("10"));
    EXPECT_EQ(g->field(QStringLiteral("txtDataNo"))->text(), figure(cli.out, "count"));
    for (const auto& [field, column] : {std::pair{"txtLeq", "laeq"},
                                        {"txtMin", "lmin"},
                                        {"txtL10", "l10"},
                                        {"txtL50", "l50"},
                                        {"txtL90", "l90"}})
        EXPECT_EQ(g->field(QLatin1String(field))->text(), figure(cli.out, column))
            << field << " with " << options.toStdString();

    // The roles are remembered: the same table opens mapped as it was left.
    bool remembered = false;
    dialogs->fileNames = {file};
    whenModal([&](QWidget* w) {
        remembered = child<QPushButton>(w, "ImportOk")->isEnabled() &&
                     child<QLineEdit>(w, "ImportCliOptions")->text() == options;
        child<QPushButton>(w, "ImportCancel")->click();
    });
    main->ImportReadings1Click();
    EXPECT_TRUE(remembered);
}

TEST_F(ImportUi, CancelOpensNothingAndRemembersNothing) {
    const int before = windows();
    dialogs->fileNames = {file};
    whenModal([](QWidget* w) {
        auto* las = child<QComboBox>(w, "ImportUse4");
        las->setCurrentIndex(las->findText(QStringLiteral("ignore")));
        child<QPushButton>(w, "ImportCancel")->click();
    });
    main->ImportReadings1Click();
    EXPECT_EQ(windows(), before);
    EXPECT_FALSE(stored().contains(QStringLiteral("Import/Mapping/none")));
    // No file chosen: no dialog, nothing opened.
    dialogs->fileNames = {};
    main->ImportReadings1Click();
    EXPECT_EQ(windows(), before);
}

}  // namespace
