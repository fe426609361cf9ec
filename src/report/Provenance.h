#pragma once

#include <QString>

#include <optional>

#include "report/Report.h"

// What a report says about where a window's readings came from.
namespace report {

// What the window knows of its graph.
struct Provenance {
    QString sourcePath;       // the file the readings were read from; empty: none
    QString journalPath;      // the recording journal the window keeps; empty: none
    bool recovered = false;   // a recovered recording not saved yet
    bool realTime = false;    // the real-time graph
    bool dataLogger = false;  // the DataLogger graph
    int shownSet = -1;        // the DataLogger's set shown, from 0; -1: none
    bool shownSetCWeighted = false;
    QString meterModel;  // the model named for the DataLogger's sets
    // What the setup window read of the connected meter in this session.
    QString firmware;
    std::optional<qint64> clockAheadS;
};

// Names the origin in the report's source: the file as it is now on disk (its name and SHA-256),
// else what the readings are and the journal; the data set shown, with its weighting, which the
// figures take too.
void applyProvenance(Input& in, const Provenance& p);

}  // namespace report
