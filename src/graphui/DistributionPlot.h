#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

#include "analysis/Distribution.h"

// The time share of each 1 dB class as bars on a scale of their own (left), and the share at or
// above each level as a line on 0..100 % (right).
class DistributionPlot : public QWidget {
public:
    explicit DistributionPlot(QWidget* parent);
    void setClasses(std::vector<analysis::ClassRow> classes);

    // A scale from 0 to top in round steps, with its labels from the foot up.
    struct Scale {
        double top = 0;
        double step = 0;
        QStringList labels;
    };
    // The bars' scale: the highest bar's share rounded up to a step of 1, 2 or 5 times a power
    // of ten, in at most five steps.
    Scale barScale() const;
    static Scale scaleFor(double highest);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<analysis::ClassRow> classes_;
};
