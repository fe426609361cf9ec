#pragma once

#include <QDate>
#include <QString>

#include <vector>

#include "survey/Survey.h"

// What the Survey window's tree shows, made without a widget: Sites > Positions, Groups >
// People, Instruments, Measurements by day; instruments due for verification and measurements
// of a series whose field check failed are marked.
namespace survey {

struct TreeNode {
    QString text;
    QString mark;  // why the node wants attention; empty when none
    std::vector<TreeNode> children;
};

// today: the day verifications fall due against.
std::vector<TreeNode> surveyTree(const Contents& c, const QDate& today);

}  // namespace survey
