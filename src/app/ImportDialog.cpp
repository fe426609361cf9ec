/*
 * Previews imported text in a table with a role menu over each column, alongside fields for
 * layout, date order, zone, start and interval, and keeps one ImportMapping in step with all of
 * them. The constructor builds the widgets, fills the preview, applies the chosen layout's
 * remembered roles, and only then connects the signals and calls mappingChanged once. Every edit
 * ends in mappingChanged, which copies the fields into the mapping, checks the start and the zone,
 * counts the readings and enables OK. The column menus write their role into the mapping
 * themselves; showUses sets the menus back from the mapping with their signals blocked.
 */
#include "app/ImportDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimeZone>
#include <QVBoxLayout>

#include "core/TypedTime.h"
#include "files/TableLayouts.h"

namespace {
// The roles each column's menu offers, in menu order; each is stored as the item's data, so menus
// and mapping are matched by value, not by index.
constexpr ImportMapping::Use kUses[] = {ImportMapping::Use::Ignore, ImportMapping::Use::Time,
                                        ImportMapping::Use::Date,   ImportMapping::Use::Level,
                                        ImportMapping::Use::Max,    ImportMapping::Use::Duration};
}  // namespace

TfrmImport::TfrmImport(const QByteArray& text, const QString& layout, Remembered remembered,
                       QWidget* parent)
    : QDialog(parent), text_(text), remembered_(std::move(remembered)) {
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(QStringLiteral("Import Readings"));
    // The mapping is given only the first 64 KiB to build the preview from; mappingChanged counts
    // the readings over the whole text_.
    mapping_.setText(text_.left(64 * 1024));

    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("ImportPreview"));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* form = new QFormLayout;
    layout_ = new QComboBox(this);
    layout_->setObjectName(QStringLiteral("ImportLayout"));
    // The empty data of "(none)" is what mappingChanged stores as the layout when none is chosen.
    layout_->addItem(QStringLiteral("(none)"), QString());
    for (const table::Layout& l : table::layouts())
        layout_->addItem(QLatin1String(l.name), QLatin1String(l.name));
    form->addRow(QStringLiteral("Layout:"), layout_);
    // The orders of day, month and year offered; any other format can be typed.
    dateFormat_ = new QComboBox(this);
    dateFormat_->setObjectName(QStringLiteral("ImportDateFormat"));
    dateFormat_->setEditable(true);
    dateFormat_->addItems({QString(), QStringLiteral("dd/MM/yyyy"), QStringLiteral("MM/dd/yyyy"),
                           QStringLiteral("dd.MM.yyyy"), QStringLiteral("yyyy/MM/dd")});
    dateFormat_->lineEdit()->setPlaceholderText(QStringLiteral("ISO 8601 or the locale's order"));
    form->addRow(QStringLiteral("Date order:"), dateFormat_);
    zone_ = new QLineEdit(this);
    zone_->setObjectName(QStringLiteral("ImportZone"));
    zone_->setPlaceholderText(QStringLiteral("e.g. Europe/Berlin"));
    form->addRow(QStringLiteral("Zone:"), zone_);
    start_ = new QLineEdit(this);
    start_->setObjectName(QStringLiteral("ImportStart"));
    start_->setPlaceholderText(QStringLiteral("yyyy-MM-dd hh:mm:ss, where rows have no time"));
    form->addRow(QStringLiteral("Start:"), start_);
    interval_ = new QDoubleSpinBox(this);
    interval_->setObjectName(QStringLiteral("ImportInterval"));
    interval_->setRange(0, 86400);
    interval_->setDecimals(3);
    interval_->setSuffix(QStringLiteral(" s"));
    form->addRow(QStringLiteral("Interval:"), interval_);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("ImportCount"));
    form->addRow(QStringLiteral("Readings:"), count_);
    cli_ = new QLineEdit(this);
    cli_->setObjectName(QStringLiteral("ImportCliOptions"));
    cli_->setReadOnly(true);
    form->addRow(QStringLiteral("sonodesk-cli options:"), cli_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName(QStringLiteral("ImportOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ImportCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* box = new QVBoxLayout(this);
    box->addWidget(grid_, 1);
    box->addLayout(form);
    box->addWidget(buttons);

    fillPreview();
    // findData gives -1 for a layout not in the list, so std::max falls back to "(none)" at index
    // 0; no handler is connected yet, so layoutChosen is called by hand next.
    layout_->setCurrentIndex(std::max(0, layout_->findData(layout)));
    layoutChosen();
    connect(layout_, &QComboBox::currentIndexChanged, this, &TfrmImport::layoutChosen);
    connect(dateFormat_, &QComboBox::currentTextChanged, this, &TfrmImport::mappingChanged);
    for (QLineEdit* e : {zone_, start_})
        connect(e, &QLineEdit::textChanged, this, &TfrmImport::mappingChanged);
    connect(interval_, &QDoubleSpinBox::valueChanged, this, &TfrmImport::mappingChanged);
    // Runs once so the count, the options and the OK button are set before any edit.
    mappingChanged();
    resize(720, 520);
}

// Row 0 holds each column's role menu; the file's lines follow.
void TfrmImport::fillPreview() {
    const int columns = mapping_.columns();
    grid_->setColumnCount(columns);
    grid_->setRowCount(mapping_.rows() + 1);
    QStringList names;
    for (int c = 0; c < columns; ++c)
        names << mapping_.columnName(c);
    grid_->setHorizontalHeaderLabels(names);
    for (int c = 0; c < columns; ++c) {
        auto* menu = new QComboBox(grid_);
        menu->setObjectName(QStringLiteral("ImportUse%1").arg(c + 1));
        for (const ImportMapping::Use u : kUses)
            menu->addItem(QLatin1String(ImportMapping::useName(u)), static_cast<int>(u));
        // Set before the handler below is connected, so choosing the starting role writes nothing
        // back.
        menu->setCurrentIndex(menu->findData(static_cast<int>(mapping_.use(c))));
        // c is captured by value, tying each menu to its own column.
        connect(menu, &QComboBox::currentIndexChanged, this, [this, c, menu] {
            mapping_.setUse(c, static_cast<ImportMapping::Use>(menu->currentData().toInt()));
            mappingChanged();
        });
        grid_->setCellWidget(0, c, menu);
        // uses_[c] is column c's menu, which showUses relies on.
        uses_.push_back(menu);
        for (int r = 0; r < mapping_.rows(); ++r)
            grid_->setItem(r + 1, c, new QTableWidgetItem(mapping_.cell(r, c)));
    }
}

// The roles last given to the layout's columns, where they fit this file's.
void TfrmImport::layoutChosen() {
    // Roles are restored only when a callback was given, it returns a line for this layout and
    // restore accepts it; mappingChanged runs in every case.
    if (remembered_)
        if (const QString line = remembered_(layout_->currentData().toString()); !line.isEmpty())
            if (mapping_.restore(line))
                showUses();
    mappingChanged();
}

void TfrmImport::showUses() {
    for (std::size_t c = 0; c < uses_.size(); ++c) {
        // Without the blocker each menu's handler would call setUse and mappingChanged once per
        // column while the restored roles are shown.
        const QSignalBlocker quiet(uses_[c]);
        uses_[c]->setCurrentIndex(
            uses_[c]->findData(static_cast<int>(mapping_.use(static_cast<int>(c)))));
    }
}

void TfrmImport::mappingChanged() {
    mapping_.layout = layout_->currentData().toString();
    mapping_.dateFormat = dateFormat_->currentText().trimmed();
    mapping_.zone = zone_->text().trimmed();
    // Cleared on every change so an emptied start field leaves no earlier start behind.
    mapping_.start.reset();
    QString wrong;
    if (const QByteArray s = start_->text().trimmed().toUtf8(); !s.isEmpty()) {
        mapping_.start = typedtime::isoWallTime(s);
        if (!mapping_.start)
            wrong = QStringLiteral("the start is no time: give it as yyyy-MM-dd hh:mm:ss");
        else if (interval_->value() <= 0)
            wrong = QStringLiteral("a start needs the interval between two readings");
    }
    // Checked after the start, so a bad zone's message replaces a start message when both are
    // wrong.
    if (!mapping_.zone.isEmpty() && !QTimeZone(mapping_.zone.toUtf8()).isValid())
        wrong = QStringLiteral("no zone is named %1").arg(mapping_.zone);
    mapping_.intervalS = interval_->value();
    ImportMapping::Count c;
    // With a message, the text is not counted and the message is shown instead of the count.
    if (wrong.isEmpty())
        c = mapping_.count(text_);
    else
        c.refusal = wrong;
    count_->setText(
        c.refusal.isEmpty()
            ? QStringLiteral("%1 readings, %2 lines skipped").arg(c.readings).arg(c.skipped)
            : c.refusal);
    // The options follow the mapping even while it is refused.
    cli_->setText(mapping_.cliOptions().join(QLatin1Char(' ')));
    // OK needs no refusal and at least one reading; a mapping that counts none cannot be accepted.
    ok_->setEnabled(c.refusal.isEmpty() && c.readings > 0);
}
