#include "graphui/UreportDialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

bool askReportContents(QWidget* parent, const AnalysisSettings& settings,
                       report::Sections& sections, report::Titles& titles) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ReportDialog"));
    dialog.setWindowTitle(QStringLiteral("Export Report"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    const auto line = [&](const char* name, const char* label, const QString& text) {
        auto* e = new QLineEdit(text, &dialog);
        e->setObjectName(QLatin1String(name));
        form->addRow(QLatin1String(label), e);
        return e;
    };
    QLineEdit* title = line("txtTitle", "&Title:", titles.title);
    QLineEdit* site = line("txtSite", "&Site:", titles.site);
    QLineEdit* who = line("txtOperator", "&Operator:", titles.operatorName);
    auto* notes = new QPlainTextEdit(titles.notes, &dialog);
    notes->setObjectName(QStringLiteral("txtNotes"));
    notes->setFixedHeight(70);
    form->addRow(QStringLiteral("&Notes:"), notes);
    const auto box = [&](const char* name, const QString& label, bool on) {
        auto* c = new QCheckBox(label, &dialog);
        c->setObjectName(QLatin1String(name));
        c->setChecked(on);
        layout->addWidget(c);
        return c;
    };
    QCheckBox* chart = box("chkChart", QStringLiteral("Time history"), sections.chart);
    QCheckBox* intervals = box(
        "chkIntervals", QStringLiteral("Intervals of %1").arg(intervalText(settings.intervalMs)),
        sections.intervals);
    QCheckBox* periods =
        box("chkPeriods", QStringLiteral("Day, evening and night with Lden"), sections.periods);
    QCheckBox* events =
        box("chkEvents", QStringLiteral("Events at or above %1 dB").arg(settings.threshold),
            sections.events);
    QCheckBox* exposure =
        box("chkExposure",
            QStringLiteral("Noise exposure (%1)").arg(settings.regimes.join(QStringLiteral(", "))),
            sections.exposure);
    QCheckBox* distribution =
        box("chkDistribution", QStringLiteral("Level distribution"), sections.distribution);
    QCheckBox* marks =
        box("chkMarks", QStringLiteral("Exclusions and tasks with their reasons"), sections.marks);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    titles.title = title->text();
    titles.site = site->text();
    titles.operatorName = who->text();
    titles.notes = notes->toPlainText();
    sections = {chart->isChecked(),  intervals->isChecked(), periods->isChecked(),
                events->isChecked(), exposure->isChecked(),  distribution->isChecked(),
                marks->isChecked()};
    return true;
}
