#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

#include "analysis/Exposure.h"
#include "survey/Survey.h"

// The daily noise exposure of a survey's people and groups, from their assignments in any
// number of measurements, through the analysis engine.
namespace survey {

struct ExposureOptions {
    double teHours = 8;  // the working day's exposure duration
};

// One figure: a person's working day, a group's working day, or a group over all its days.
struct ExposureFigure {
    enum class Scope { Person, Group };
    Scope scope = Scope::Person;
    QString person;  // the person's code; empty for a group's figure
    QString group;
    QDate day;  // none: the group over every day
    analysis::Iso9612Result iso;
    analysis::Tick measured = 0;
    double laeq = analysis::kNone;
    std::vector<Id> measurements;  // the series it was made from
    // A field check over 0.5 dB in one of its series: the standard discards the figure.
    bool discarded = false;
    QStringList flags;
};

// Every person's figure for each working day they have assignments on (or their group's job
// samples have), then each group's per day and over all days. A person's day with task samples
// is task-based; else, with job samples of their group (or their own), job-based; else full-day
// over their full days.
std::vector<ExposureFigure> surveyExposure(const Survey& s, const ExposureOptions& o = {});

// What the field checks say of a measurement: empty when a check brackets it and held; else
// why its figures are to be read with care (no check) or discarded (failed: *failed set).
QString checkNote(const Contents& c, const Measurement& m, bool* failed);

}  // namespace survey
