#include "graphui/UreportDialog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

bool askReportContents(QWidget* parent, const AnalysisSettings& settings,
                       report::Sections& sections, report::Titles& titles) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ReportDialog"));
    dialog.setWindowTitle(QStringLiteral("Export Report"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    const auto lineIn = [](QFormLayout* to, QWidget* parent, const char* name, const char* label,
                           const QString& text) {
        auto* e = new QLineEdit(text, parent);
        e->setObjectName(QLatin1String(name));
        to->addRow(QLatin1String(label), e);
        return e;
    };
    const auto line = [&](const char* name, const char* label, const QString& text) {
        return lineIn(form, &dialog, name, label, text);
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
    // What a report of the exposure states besides the figures; remembered with the titles.
    auto* iso = new QGroupBox(QStringLiteral("Noise exposure under ISO 9612"), &dialog);
    iso->setObjectName(QStringLiteral("grpIso9612"));
    auto* isoForm = new QFormLayout(iso);
    const auto isoLine = [&](const char* name, const char* label, const QString& text) {
        return lineIn(isoForm, iso, name, label, text);
    };
    QLineEdit* client = isoLine("txtClient", "&Client:", titles.client);
    QLineEdit* workplace = isoLine("txtWorkplace", "&Workplace:", titles.workplace);
    QLineEdit* worker = isoLine("txtWorker", "Worker or &group:", titles.worker);
    QLineEdit* instrument = isoLine("txtInstrument", "&Instrument:", titles.instrument);
    QLineEdit* serial = isoLine("txtSerial", "Se&rial number:", titles.serial);
    QLineEdit* microphone = isoLine("txtMicrophone", "&Microphone position:", titles.microphone);
    microphone->setPlaceholderText(
        QStringLiteral("worn on the shoulder, hand-held near the ear, fixed"));
    QLineEdit* responsible = isoLine("txtResponsible", "Res&ponsible person:", titles.responsible);
    isoForm->addRow(
        QStringLiteral("Class:"),
        new QLabel(QStringLiteral("%1 (set on the Exposure tab)").arg(settings.instrumentClass),
                   iso));
    // The lowest step reads "not stated": a check not made is no 0 dB.
    const auto check = [&](QFormLayout* to, const char* name, const char* label,
                           std::optional<double> v) {
        auto* b = new QDoubleSpinBox(to->parentWidget());
        b->setObjectName(QLatin1String(name));
        b->setDecimals(1);
        b->setRange(report::kCalibrationLow - 0.1, report::kCalibrationHigh);
        b->setSuffix(QStringLiteral(" dB"));
        b->setSpecialValueText(QStringLiteral("not stated"));
        b->setValue(v.value_or(b->minimum()));
        to->addRow(QLatin1String(label), b);
        return b;
    };
    // The calibration beside the rest, so that the dialog stays short enough for a laptop.
    auto* cal = new QGroupBox(QStringLiteral("Calibration"), &dialog);
    cal->setObjectName(QStringLiteral("grpCalibration"));
    auto* calForm = new QFormLayout(cal);
    QLineEdit* calibrator =
        lineIn(calForm, cal, "txtCalibrator", "Calibrator ma&ke and model:", titles.calibrator);
    QLineEdit* calibratorSerial =
        lineIn(calForm, cal, "txtCalibratorSerial", "Calibrator seria&l:", titles.calibratorSerial);
    auto* calibratorClass = new QSpinBox(cal);
    calibratorClass->setObjectName(QStringLiteral("spnCalibratorClass"));
    calibratorClass->setRange(0, 2);
    calibratorClass->setSpecialValueText(QStringLiteral("not stated"));
    calibratorClass->setValue(titles.calibratorClass);
    calForm->addRow(QStringLiteral("Calibrator class:"), calibratorClass);
    QDoubleSpinBox* calibratorLevel =
        check(calForm, "spnCalibratorLevel", "Calibrator le&vel:", titles.calibratorLevel);
    QDoubleSpinBox* before =
        check(calForm, "spnCalibrationBefore", "Field check &before:", titles.calibrationBefore);
    QDoubleSpinBox* after =
        check(calForm, "spnCalibrationAfter", "Field check &after:", titles.calibrationAfter);
    // The earliest day reads "not stated": a verification not known is no date.
    const auto day = [&](const char* name, const char* label, const QDate& d) {
        auto* e = new QDateEdit(cal);
        e->setObjectName(QLatin1String(name));
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        e->setMinimumDate(QDate(1999, 12, 31));
        e->setSpecialValueText(QStringLiteral("not stated"));
        e->setDate(d.isValid() ? d : e->minimumDate());
        calForm->addRow(QLatin1String(label), e);
        return e;
    };
    QDateEdit* meterVerified = day("dateMeterVerified", "M&eter verified:", titles.meterVerified);
    QDateEdit* calibratorVerified =
        day("dateCalibratorVerified", "Calibrator verifie&d:", titles.calibratorVerified);
    auto* groups = new QHBoxLayout;
    groups->addWidget(iso);
    groups->addWidget(cal, 0, Qt::AlignTop);
    layout->addLayout(groups);
    // Only the exposure's report states them.
    for (QGroupBox* g : {iso, cal}) {
        g->setEnabled(exposure->isChecked());
        QObject::connect(exposure, &QCheckBox::toggled, g, &QWidget::setEnabled);
    }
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
    titles.client = client->text();
    titles.workplace = workplace->text();
    titles.worker = worker->text();
    titles.instrument = instrument->text();
    titles.serial = serial->text();
    titles.microphone = microphone->text();
    titles.responsible = responsible->text();
    const auto level = [](const QDoubleSpinBox* b) -> std::optional<double> {
        if (b->value() <= b->minimum())
            return std::nullopt;
        return b->value();
    };
    titles.calibrationBefore = level(before);
    titles.calibrationAfter = level(after);
    titles.calibrator = calibrator->text();
    titles.calibratorSerial = calibratorSerial->text();
    titles.calibratorClass = calibratorClass->value();
    titles.calibratorLevel = level(calibratorLevel);
    const auto date = [](const QDateEdit* e) {
        return e->date() <= e->minimumDate() ? QDate() : e->date();
    };
    titles.meterVerified = date(meterVerified);
    titles.calibratorVerified = date(calibratorVerified);
    sections = {chart->isChecked(),  intervals->isChecked(), periods->isChecked(),
                events->isChecked(), exposure->isChecked(),  distribution->isChecked(),
                marks->isChecked()};
    return true;
}
