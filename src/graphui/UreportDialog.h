#pragma once

#include "report/AnalysisSettings.h"
#include "report/Report.h"

class QWidget;

// Asks which sections a report holds and its title, notes, site and operator, and for the
// exposure what ISO 9612 asks a report to state (client, workplace, worker, instrument, field
// check); the tables offered are those of the Analysis view's settings. False on Cancel.
bool askReportContents(QWidget* parent, const AnalysisSettings& settings,
                       report::Sections& sections, report::Titles& titles);
