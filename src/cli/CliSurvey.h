#pragma once

#include <QStringList>

#include "cli/CliOutput.h"
#include "cli/CliTable.h"

namespace survey {
class Survey;
}

namespace cli {

// The subcommands of survey, in the order its help gives them.
const QStringList& surveySubcommands();
// survey report: a group's ISO 9612 report filled from the survey.
int surveyReport(const Args& a, const Io& io, const survey::Survey& s);
// The survey commands that make a survey with the same contents, one a line; the measurements
// by their files' names.
QStringList surveyCommands(const survey::Survey& s, const QString& path);

}  // namespace cli
