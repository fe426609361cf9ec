#include "graphui/FiguresPanel.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <tuple>
#include <utility>

#include "chart/Tslider2.h"
#include "core/LocaleText.h"
#include "graph/Recording.h"
#include "graphui/FlowLayout.h"

namespace {

using Stat = FiguresPanel::Stat;

// The controls' names, in the order of Stat.
constexpr const char* kStatNames[] = {
    "txtStartTime",   "txtDataNo",  "txtAvgAll",      "txtMax",   "txtMaxTime",   "txtMin",
    "txtMinTime",     "txtLeq",     "txtL10",         "txtL50",   "txtL90",       "txtCursorA",
    "txtCursorATime", "txtCursorB", "txtCursorBTime", "txtMaxAB", "txtMaxABTime", "txtMinAB",
    "txtMinABTime",   "txtAvgAB",   "txtLeqAB",       "txtL10AB", "txtL50AB",     "txtL90AB",
};
static_assert(std::size(kStatNames) == FiguresPanel::kStatCount);

// A statistics panel that gives way in a narrow or short window: it scrolls instead of holding the
// window wide, and leaves room below it for its scroll bar when that shows.
class PanelScroll final : public QScrollArea {
public:
    explicit PanelScroll(QWidget* panel) {
        setObjectName(panel->objectName() + QStringLiteral("Scroll"));
        setWidget(panel);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
    }
    // The height the panel takes at this width (its fields flow onto more rows when narrow).
    QSize sizeHint() const override {
        QSize s = widget()->sizeHint().expandedTo(widget()->minimumSize());
        const int w = std::max(viewport()->width(), 1);
        if (widget()->hasHeightForWidth())
            s.setHeight(widget()->heightForWidth(w));
        if (widget()->minimumSizeHint().width() > w)
            s.rheight() += horizontalScrollBar()->sizeHint().height();
        return s;
    }
    QSize minimumSizeHint() const override { return {0, 0}; }
    // The least width that shows the panel's widest group of fields whole.
    int leastWidth() const {
        return widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        if (event->oldSize().width() != event->size().width())
            updateGeometry();
    }
};

// A caption and its fields kept together on one row of a flowing panel.
class FieldGroup {
public:
    FieldGroup(FlowLayout* flow, QWidget* panel) : box_(new QWidget(panel)) {
        row_ = new QHBoxLayout(box_);
        row_->setContentsMargins(0, 0, 0, 0);
        row_->setSpacing(4);
        flow->addWidget(box_);
    }
    QLabel* label(const QString& text, const QColor& colour = QColor()) {
        auto* l = new QLabel(text, box_);
        if (colour.isValid())
            l->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(colour.name()));
        row_->addWidget(l);
        return l;
    }
    void add(QWidget* w) { row_->addWidget(w); }

private:
    QWidget* box_;
    QHBoxLayout* row_;
};

}  // namespace

FiguresPanel::FiguresPanel(QObject* parent) : QObject(parent) {
    upperScroll_ = new PanelScroll(buildGraphStatistic());
    lowerScroll_ = new PanelScroll(buildCursorStatistic());
}

QLineEdit* FiguresPanel::addField(Stat s, int width, const QString& text) {
    auto* e = new QLineEdit(text);
    e->setObjectName(statName(s));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setFixedWidth(width);
    fields_[static_cast<std::size_t>(s)] = e;
    return e;
}

QWidget* FiguresPanel::buildGraphStatistic() {
    auto* frame = new QFrame;
    pnlGraphStatistic = frame;
    frame->setObjectName(QStringLiteral("pnlGraphStatistic"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* flow = new FlowLayout(frame);
    flow->setContentsMargins(8, 4, 8, 4);
    auto group = [&] { return FieldGroup(flow, frame); };
    {
        FieldGroup g = group();
        g.label(QStringLiteral("Start Time"));
        g.add(addField(Stat::StartTime, 150));
    }
    {
        FieldGroup g = group();
        g.label(QStringLiteral("Sampling Rate"));
        pnlSamplingRate = new QWidget(frame);
        pnlSamplingRate->setObjectName(QStringLiteral("pnlSamplingRate"));
        auto* rateLayout = new QHBoxLayout(pnlSamplingRate);
        rateLayout->setContentsMargins(0, 0, 0, 0);
        txtSamplingRate = new QComboBox(pnlSamplingRate);
        txtSamplingRate->setObjectName(QStringLiteral("txtSamplingRate"));
        txtSamplingRate->setEditable(true);
        txtSamplingRate->addItems(rateListTexts());
        txtSamplingRate->setFixedWidth(72);
        txtSamplingRate->setCurrentIndex(-1);
        rateLayout->addWidget(txtSamplingRate);
        rateLayout->addWidget(new QLabel(QStringLiteral("Sec"), pnlSamplingRate));
        pnlSamplingRate->setEnabled(false);
        g.add(pnlSamplingRate);
    }
    {
        FieldGroup g = group();
        g.label(QStringLiteral("Data No."));
        g.add(addField(Stat::DataNo, 70, QStringLiteral("0")));
    }
    {
        FieldGroup g = group();
        g.label(QStringLiteral("Avg"));
        g.add(addField(Stat::AvgAll, 80, QStringLiteral("***.* dB ")));
    }
    for (const auto& [caption, level, time] :
         {std::tuple{"Maximum", Stat::Max, Stat::MaxTime}, {"Minimum", Stat::Min, Stat::MinTime}}) {
        FieldGroup g = group();
        g.label(QLatin1String(caption));
        g.add(addField(level, 60));
        g.label(QStringLiteral("@"));
        g.add(addField(time, 150));
    }
    // The energy mean and the levels exceeded 10, 50 and 90 % of the time.
    {
        FieldGroup g = group();
        for (const auto& [name, caption] : {std::pair{Stat::Leq, "Leq"},
                                            {Stat::L10, "L10"},
                                            {Stat::L50, "L50"},
                                            {Stat::L90, "L90"}}) {
            QLabel* l = g.label(QLatin1String(caption));
            if (name == Stat::Leq)
                leqLabels_[0] = l;
            g.add(addField(name, 52));
        }
    }
    connect(txtSamplingRate, &QComboBox::activated, this, [this](int index) {
        if (!updatingRate_)
            emit rateChosen(index);
    });
    return frame;
}

QWidget* FiguresPanel::buildCursorStatistic() {
    auto* frame = new QFrame;
    pnlStatistic = frame;
    frame->setObjectName(QStringLiteral("pnlStatistic"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(0, 4, 8, 4);
    sliderRow_ = new QWidget(frame);
    sliderRow_->setFixedHeight(23);
    Slider1 = new Tslider2(sliderRow_);
    Slider1->setObjectName(QStringLiteral("Slider1"));
    Slider1->setGeometry(0, 0, 622, 23);
    Slider1->ThumbHeight = 10;
    Slider1->ThumbWidth = 4;
    Slider1->TrackColor = QColor(255, 255, 0);
    Slider1->ThumbColor = QColor(0, 255, 0);
    v->addWidget(sliderRow_);
    auto* flow = new FlowLayout(nullptr);
    flow->setContentsMargins(8, 0, 0, 0);
    auto group = [&] { return FieldGroup(flow, frame); };
    const struct {
        const char* caption;
        QColor colour;
        Stat level, time;
    } pairs[] = {
        {"Cursor A", QColor(0, 0, 255), Stat::CursorA, Stat::CursorATime},
        {"Cursor B", QColor(255, 0, 0), Stat::CursorB, Stat::CursorBTime},
        {"Max.Between A and B", QColor(), Stat::MaxAB, Stat::MaxABTime},
        {"Min.Between A and B", QColor(), Stat::MinAB, Stat::MinABTime},
    };
    for (const auto& p : pairs) {
        FieldGroup g = group();
        g.label(QLatin1String(p.caption), p.colour);
        g.add(addField(p.level, 60));
        g.label(QStringLiteral("@"));
        g.add(addField(p.time, 150));
    }
    {
        FieldGroup g = group();
        g.label(QStringLiteral("Avg Between A and B"));
        g.add(addField(Stat::AvgAB, 60));
    }
    {
        FieldGroup g = group();
        for (const auto& [name, caption] : {std::pair{Stat::LeqAB, "Leq"},
                                            {Stat::L10AB, "L10"},
                                            {Stat::L50AB, "L50"},
                                            {Stat::L90AB, "L90"}}) {
            QLabel* l = g.label(QLatin1String(caption));
            if (name == Stat::LeqAB)
                leqLabels_[1] = l;
            g.add(addField(name, 52));
        }
    }
    v->addLayout(flow);
    return frame;
}

QString FiguresPanel::statName(Stat s) {
    return QLatin1String(kStatNames[static_cast<std::size_t>(s)]);
}

QLineEdit* FiguresPanel::field(const QString& name) const {
    for (QLineEdit* e : fields_)
        if (e->objectName() == name)
            return e;
    return nullptr;
}

void FiguresPanel::setStatistic(Stat s, const QString& text) {
    field(s)->setText(text);
}

void FiguresPanel::clearStatistics() {
    for (Stat s :
         {Stat::AvgAll,    Stat::Max,         Stat::Min,       Stat::MaxTime,     Stat::MinTime,
          Stat::CursorA,   Stat::CursorATime, Stat::CursorB,   Stat::CursorBTime, Stat::MaxAB,
          Stat::MaxABTime, Stat::MinAB,       Stat::MinABTime, Stat::AvgAB,       Stat::Leq,
          Stat::L10,       Stat::L50,         Stat::L90,       Stat::LeqAB,       Stat::L10AB,
          Stat::L50AB,     Stat::L90AB})
        setStatistic(s, QString());
}

void FiguresPanel::clearCursorFigures() {
    for (Stat s : {Stat::CursorA, Stat::CursorATime, Stat::CursorB, Stat::CursorBTime, Stat::MaxAB,
                   Stat::MaxABTime, Stat::MinAB, Stat::MinABTime, Stat::AvgAB, Stat::LeqAB,
                   Stat::L10AB, Stat::L50AB, Stat::L90AB})
        setStatistic(s, QString());
}

StatisticTexts FiguresPanel::statisticTexts() const {
    auto f = [this](Stat s) { return field(s)->text(); };
    StatisticTexts t;
    t.startTime = f(Stat::StartTime);
    t.samplingRate = txtSamplingRate->currentText();
    t.dataNo = f(Stat::DataNo);
    t.avgAll = f(Stat::AvgAll);
    t.max = f(Stat::Max);
    t.maxTime = f(Stat::MaxTime);
    t.min = f(Stat::Min);
    t.minTime = f(Stat::MinTime);
    t.cursorA = f(Stat::CursorA);
    t.cursorATime = f(Stat::CursorATime);
    t.cursorB = f(Stat::CursorB);
    t.cursorBTime = f(Stat::CursorBTime);
    t.maxAB = f(Stat::MaxAB);
    t.maxABTime = f(Stat::MaxABTime);
    t.minAB = f(Stat::MinAB);
    t.minABTime = f(Stat::MinABTime);
    t.avgAB = f(Stat::AvgAB);
    t.leq = f(Stat::Leq);
    t.l10 = f(Stat::L10);
    t.l50 = f(Stat::L50);
    t.l90 = f(Stat::L90);
    t.leqAB = f(Stat::LeqAB);
    t.l10AB = f(Stat::L10AB);
    t.l50AB = f(Stat::L50AB);
    t.l90AB = f(Stat::L90AB);
    return t;
}

void FiguresPanel::showWholeGraphFigures(const RangeFigures& f) {
    showFigures(f, {Stat::Max, Stat::MaxTime, Stat::Min, Stat::MinTime, Stat::AvgAll},
                {Stat::Leq, Stat::L10, Stat::L50, Stat::L90});
}

void FiguresPanel::showCursorFigures(const RangeFigures& f) {
    showFigures(f, {Stat::MaxAB, Stat::MaxABTime, Stat::MinAB, Stat::MinABTime, Stat::AvgAB},
                {Stat::LeqAB, Stat::L10AB, Stat::L50AB, Stat::L90AB});
}

void FiguresPanel::showFigures(const RangeFigures& f, const std::array<Stat, 5>& levels,
                               const std::array<Stat, 4>& acoustic) {
    const auto text = [](double v) {
        return analysis::isSet(v) ? localetext::fixed1(v) : QString();
    };
    const analysis::LevelDistribution& a = f.acoustic;
    setStatistic(acoustic[0], text(a.laeq()));
    setStatistic(acoustic[1], text(a.ln(10)));
    setStatistic(acoustic[2], text(a.ln(50)));
    setStatistic(acoustic[3], text(a.ln(90)));
    if (f.levels == 0) {
        for (Stat s : levels)
            setStatistic(s, QString());
        return;
    }
    setStatistic(levels[0], localetext::fixed1(f.max));
    setStatistic(levels[1], localetext::dateTimeText(f.maxX));
    setStatistic(levels[2], localetext::fixed1(f.min));
    setStatistic(levels[3], localetext::dateTimeText(f.minX));
    setStatistic(levels[4], localetext::fixed1(f.average));
}

void FiguresPanel::nameLeqByWeighting(char weighting) {
    const char* name = weighting == 'C' ? "LCeq" : weighting == 'A' ? "LAeq" : "Leq";
    for (QLabel* l : leqLabels_)
        l->setText(QLatin1String(name));
}

void FiguresPanel::makeRateList() {
    txtSamplingRate->setEditable(false);
    pnlSamplingRate->setEnabled(true);
}

void FiguresPanel::selectRate(double rate) {
    const int entry = rateEntry(rate);
    if (entry < 0)
        return;
    const bool keep = std::exchange(updatingRate_, true);
    txtSamplingRate->setCurrentIndex(entry);
    updatingRate_ = keep;
}

void FiguresPanel::localizeRates() {
    const bool keep = std::exchange(updatingRate_, true);
    const int selected = txtSamplingRate->currentIndex();
    const QString edit = txtSamplingRate->currentText();
    const QStringList texts = rateListTexts();
    for (int i = 0; i < texts.size() && i < txtSamplingRate->count(); ++i)
        txtSamplingRate->setItemText(i, texts[i]);
    txtSamplingRate->setCurrentIndex(selected);
    if (selected < 0 && txtSamplingRate->isEditable())
        txtSamplingRate->setEditText(edit);
    updatingRate_ = keep;
}

void FiguresPanel::showRateText(const QString& text) {
    if (txtSamplingRate->isEditable())
        txtSamplingRate->setEditText(text);
}

int FiguresPanel::leastWidth() const {
    int width = 0;
    for (const QScrollArea* panel : {upperScroll_, lowerScroll_})
        if (!panel->isHidden())
            width = std::max(width, static_cast<const PanelScroll*>(panel)->leastWidth());
    return width;
}

bool FiguresPanel::showsFigures() const {
    const QLineEdit* leq = field(Stat::Leq);
    return upperScroll_->isVisible() && leq->isVisible() && !leq->visibleRegion().isEmpty();
}
