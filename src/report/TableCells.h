#pragma once

#include <QString>

#include <cstddef>

#include "analysis/Timeline.h"
#include "report/AnalysisTables.h"

// Cells and words the tables of AnalysisTables.cpp and ExposureTable.cpp share.
namespace tablecells {

TableValue seconds(analysis::Tick t);
// "1 day", "3 days".
QString plural(std::size_t n, const char* one, const char* many);
// A share under the minimum, both in per cent; a hair under it (49.99999) is not.
bool isLow(double percent, double minimum);
// "coverage under 50 %" for a share under the minimum, else nothing.
TableValue coverageFlag(double percent, double minimum);

}  // namespace tablecells
