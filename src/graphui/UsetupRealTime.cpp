#include "graphui/UsetupRealTime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <optional>

#include "core/Dialogs.h"
#include "core/LocaleText.h"
#include "core/Settings.h"
#include "graph/AlarmRules.h"
#include "graph/Recording.h"

TfrmSetupRealTime::TfrmSetupRealTime(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSetupRealTime"));
    setWindowTitle(QStringLiteral("Real-Time Setup"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    edtRealTimeNo = new QLineEdit(this);
    edtRealTimeNo->setObjectName(QStringLiteral("edtRealTimeNo"));
    edtRealTimeNo->setAlignment(Qt::AlignRight);
    edtRealTimeNo->setMaxLength(5);
    // Up to five digits; blanks stand where a digit is left out.
    edtRealTimeNo->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9 ]{0,5}")), edtRealTimeNo));
    edtRealTimeNo->setText(QStringLiteral(" 2000"));
    edtRealTimeNo->setFixedWidth(80);

    txtRate = new QComboBox(this);
    txtRate->setObjectName(QStringLiteral("txtRate"));
    txtRate->setEditable(true);
    txtRate->addItems(rateListTexts());
    txtRate->setFixedWidth(80);

    edtPeriod = new QLineEdit(this);
    edtPeriod->setObjectName(QStringLiteral("edtPeriod"));
    edtPeriod->setReadOnly(true);
    edtPeriod->setFocusPolicy(Qt::NoFocus);
    edtPeriod->setFixedWidth(80);

    btnStart = new QPushButton(QStringLiteral("Start"), this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStart->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnStart, &QPushButton::clicked, this, &TfrmSetupRealTime::btnStartClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    auto* title = new QLabel(QStringLiteral("Real-Time data no to be recorded"), this);
    auto* hint = new QLabel(QStringLiteral("(Adjust the number to meet your need)"), this);
    grid->addWidget(title, 0, 0, 1, 3);
    grid->addWidget(hint, 1, 0, 1, 2);
    grid->addWidget(edtRealTimeNo, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Real -Time Sampling Rate"), this), 2, 0, 1, 2);
    grid->addWidget(txtRate, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("second"), this), 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("Recording Period"), this), 3, 0, 1, 2);
    grid->addWidget(edtPeriod, 3, 2);
    grid->addWidget(new QLabel(QStringLiteral("HH:MM:SS"), this), 3, 3);
    edtWarnings = new QLineEdit(this);
    edtWarnings->setObjectName(QStringLiteral("edtWarnings"));
    edtWarnings->setPlaceholderText(QStringLiteral("laeq:5:65"));
    edtWarnings->setToolTip(QLatin1String(alarms::kRuleSyntax));
    edtAlarms = new QLineEdit(this);
    edtAlarms->setObjectName(QStringLiteral("edtAlarms"));
    edtAlarms->setPlaceholderText(QStringLiteral("laeq:5:70 85:10"));
    edtAlarms->setToolTip(QLatin1String(alarms::kRuleSyntax));
    chkBeep = new QCheckBox(QStringLiteral("Beep when one begins"), this);
    chkBeep->setObjectName(QStringLiteral("chkBeep"));
    grid->addWidget(new QLabel(QStringLiteral("Warning rules"), this), 4, 0, 1, 2);
    grid->addWidget(edtWarnings, 4, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Alarm rules"), this), 5, 0, 1, 2);
    grid->addWidget(edtAlarms, 5, 2, 1, 2);
    grid->addWidget(chkBeep, 6, 2, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnStart);
    buttons->addWidget(btnCancel);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addSpacing(8);
    top->addLayout(buttons);

    connect(edtRealTimeNo, &QLineEdit::textEdited, this, &TfrmSetupRealTime::recomputePeriod);
    connect(txtRate, &QComboBox::currentTextChanged, this, [this] {
        if (isVisible())
            recomputePeriod();
    });
}

void TfrmSetupRealTime::showInitialPeriod(float rate) {
    edtPeriod->setText(periodText(periodSeconds(2000, rate), false));
}

std::optional<int> TfrmSetupRealTime::samples() const {
    bool ok = false;
    const int n = edtRealTimeNo->text().trimmed().toInt(&ok);
    if (!ok || n < 0)
        return std::nullopt;
    return n;
}

void TfrmSetupRealTime::recomputePeriod() {
    bool ok = false;
    const double rate = localetext::toDouble(txtRate->currentText(), &ok);
    if (!ok) {
        Dialogs::instance().error(localetext::notANumberText(txtRate->currentText()));
        return;
    }
    const int n = samples().value_or(0);
    edtPeriod->setText(periodText(periodSeconds(n, rate), true));
}

QString TfrmSetupRealTime::rateRangeText() {
    return QStringLiteral("The sampling rate must be from %1 to %2 seconds.")
        .arg(localetext::fixed1(settings::kMinRate),
             QLocale().toString(static_cast<int>(settings::kMaxRate)));
}

void TfrmSetupRealTime::btnStartClick() {
    // A rate that is no number is told after the dialog, as always; one outside what the
    // recording and the settings take is refused here, and the dialog stays for a better one.
    bool ok = false;
    const double rate = localetext::toDouble(txtRate->currentText(), &ok);
    if (ok && !settings::isValidRate(rate)) {
        Dialogs::instance().error(rateRangeText());
        txtRate->setFocus();
        return;
    }
    QString why;
    if (!RecordingAlarms::rulesOf(alarmRules(), &why)) {
        Dialogs::instance().error(why);
        edtAlarms->setFocus();
        return;
    }
    accept();
}

void TfrmSetupRealTime::setAlarmRules(const RecordingAlarmRules& r) {
    edtWarnings->setText(r.warnings);
    edtAlarms->setText(r.alarms);
    chkBeep->setChecked(r.beep);
}

RecordingAlarmRules TfrmSetupRealTime::alarmRules() const {
    return {edtWarnings->text().trimmed(), edtAlarms->text().trimmed(), chkBeep->isChecked()};
}
