#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

#include "files/TableReader.h"

// The logs of other instruments as named layouts: what sets each apart from a table the reader
// takes by itself (comment marks, columns it cannot tell by their names, the zone of its times,
// rows without a time), a sample of its first lines, and how a table is known as it.
namespace table {

struct Layout {
    const char* name;
    const char* what;      // one line: whose log it is
    const char* detected;  // how a table is known as it without --layout
    const char* sample;    // its first lines, '\n' between them
    char separator = 0;    // 0: found from the first reading
    const char* comments = "#";
    const char* level = "";  // the columns chosen (names or numbers; time comma separated)
    const char* time = "";
    const char* weighting = "";
    EpochUnit epoch = EpochUnit::None;
    const char* zone = "";    // the zone of its times without an offset (UTC)
    bool needsStart = false;  // rows without a time: --start and --interval
    bool json = false;        // a GeoJSON track rather than a table
};

const std::vector<Layout>& layouts();
const Layout* findLayout(const QString& name);
// "usb-meter, sigrok-csv, ...": the names, for a message.
QString layoutNames();
// The layout a file's first bytes show, where they show one beyond doubt; nullptr else.
const Layout* detectLayout(QByteArrayView head);
// The reading options of a layout under the user's: what the user chose wins.
void applyLayout(const Layout& layout, ReadOptions& options);

// A GeoJSON track of points (a phone's): one row a point with a time property (epoch ms) as a
// table "time_ms,leq_mean,longitude,latitude" with the level property the layout names; nothing
// and why when the text is no such track.
struct JsonRows {
    QByteArray table;
    QString error;
    int points = 0;
    int skipped = 0;  // features without a time
};
JsonRows geoJsonTable(const QByteArray& json);

}  // namespace table
