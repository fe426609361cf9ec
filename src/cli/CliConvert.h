#pragma once

#include <QString>

#include "cli/CliOutput.h"
#include "files/DateTimeText.h"

namespace cli {

// convert from a text table to a text table without holding the table: a first pass over the
// file finds what the whole output depends on (milliseconds in any time, the first zone) and
// whether the readings are in time order; a second writes each reading as it is read. The
// bytes are those of the conversion through a graph. False, with nothing written or told, when
// the readings are not in order or none converts: the caller converts through a graph then.
// dates reads the dates, day and month turned where the table's own dates say so.
bool convertOrderedTable(const QString& source, char inSeparator, const QString& out,
                         char outSeparator, const Io& io, DateTimeReader dates);

}  // namespace cli
