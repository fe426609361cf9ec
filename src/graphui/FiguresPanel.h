#pragma once

#include <QObject>

#include <array>

#include "graph/GraphStatistics.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QWidget;
class Tslider2;

// The graph window's figures: the whole graph's panel (start, sampling rate, count, average,
// highest, lowest, Leq and the levels exceeded) and the cursors' panel (the cursor slider, the
// levels at A and B and the figures between them). Each panel scrolls in a window too narrow or
// short for it; each field keeps its name (statName, "txtMax") as its objectName.
class FiguresPanel : public QObject {
    Q_OBJECT
public:
    // The fields, named by value so that a misspelt one cannot compile.
    enum class Stat {
        StartTime,
        DataNo,
        AvgAll,
        Max,
        MaxTime,
        Min,
        MinTime,
        Leq,
        L10,
        L50,
        L90,
        CursorA,
        CursorATime,
        CursorB,
        CursorBTime,
        MaxAB,
        MaxABTime,
        MinAB,
        MinABTime,
        AvgAB,
        LeqAB,
        L10AB,
        L50AB,
        L90AB,
    };
    static constexpr int kStatCount = static_cast<int>(Stat::L90AB) + 1;
    // The control's name of a field.
    static QString statName(Stat s);

    explicit FiguresPanel(QObject* parent = nullptr);

    // The two panels in their scroll areas, for the window to lay out.
    QScrollArea* wholeGraphPanel() const { return upperScroll_; }
    QScrollArea* cursorPanel() const { return lowerScroll_; }
    // pnlStatistic: the cursors' panel itself.
    QWidget* cursorFrame() const { return pnlStatistic; }
    // The row the slider lies in, under the chart's plotting rectangle.
    QWidget* sliderRow() const { return sliderRow_; }
    Tslider2* slider() const { return Slider1; }
    QComboBox* rateList() const { return txtSamplingRate; }

    QLineEdit* field(Stat s) const { return fields_[static_cast<std::size_t>(s)]; }
    // By the control's name; null for no such field.
    QLineEdit* field(const QString& name) const;
    void setStatistic(Stat s, const QString& text);
    // Every level figure and time empty (the start and the count stay).
    void clearStatistics();
    // The cursors' fields and the figures between them empty.
    void clearCursorFigures();
    // The statistics fields as "Export Statistic" copies them.
    StatisticTexts statisticTexts() const;
    // The whole graph's figures, or those between the cursors.
    void showWholeGraphFigures(const RangeFigures& f);
    void showCursorFigures(const RangeFigures& f);
    // The captions of the two energy means: LAeq, LCeq for a known weighting ('A', 'C'), else
    // Leq.
    void nameLeqByWeighting(char weighting);

    // The real-time graph's list: a drop-down of the rates, enabled.
    void makeRateList();
    // Selects the list entry for a rate; rates of 30.5 s and above leave it as it is.
    void selectRate(double rate);
    // The rate list in the locale's number format, keeping the selection.
    void localizeRates();
    // The rate as a text where the list is typed into (every graph but the real-time one).
    void showRateText(const QString& text);

    // The least width that shows the widest group of fields of each panel shown.
    int leastWidth() const;
    // The whole graph's figures can be seen in the window as it is laid out now.
    bool showsFigures() const;

signals:
    // A rate chosen in the list by the user (not by selectRate).
    void rateChosen(int index);

private:
    QLineEdit* addField(Stat s, int width, const QString& text = QString());
    QWidget* buildGraphStatistic();
    QWidget* buildCursorStatistic();
    // The level figures into the fields levels (max, its time, min, its time, average) and
    // acoustic (Leq, L10, L50, L90).
    void showFigures(const RangeFigures& f, const std::array<Stat, 5>& levels,
                     const std::array<Stat, 4>& acoustic);

    std::array<QLineEdit*, kStatCount> fields_{};
    std::array<QLabel*, 2> leqLabels_{};
    QWidget* pnlGraphStatistic = nullptr;  // the whole graph's panel
    QWidget* pnlSamplingRate = nullptr;    // the rate list and its unit
    QComboBox* txtSamplingRate = nullptr;  // the sampling rate: a list, or a text to read
    QWidget* pnlStatistic = nullptr;       // the cursors' panel
    QWidget* sliderRow_ = nullptr;
    Tslider2* Slider1 = nullptr;  // the cursors' slider
    QScrollArea* upperScroll_ = nullptr;
    QScrollArea* lowerScroll_ = nullptr;
    bool updatingRate_ = false;
};
