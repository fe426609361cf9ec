#pragma once

#include <memory>
#include <vector>

#include "cli/CliOutput.h"
#include "cli/CliTable.h"
#include "cli/InfluxLink.h"
#include "cli/LineProtocol.h"
#include "cli/MonitorLog.h"

// InfluxDB on the command line: monitor's --influx, and export --format influx.
namespace cli {

// The meter and site tags of --meter and --site; a usage failure for a value a tag cannot hold.
influx::SeriesTags seriesTags(const Args& a);

// What the monitor writes to InfluxDB: each reading, summary and event.
class MonitorInflux {
public:
    // Nothing without --influx; the user and password from SONODESK_INFLUX_USER and
    // SONODESK_INFLUX_PASSWORD or --influx-password-file.
    static std::unique_ptr<MonitorInflux> fromArgs(const Args& a, const Io& io, Clock& clock);
    MonitorInflux(influx::SeriesTags tags, std::unique_ptr<InfluxLink> link)
        : tags_(std::move(tags)), link_(std::move(link)) {}

    // A reading in monitor's live columns (time, level, weighting, speed, ...) at its instant.
    void reading(const std::vector<Cell>& cells, qint64 utcMs);
    void summary(const analysis::IntervalRow& r);
    void event(const analysis::Event& e);
    void alarm(const MonitorAlarm& a);
    // Sends what waits, up to ms; says what was not written. True when all was.
    bool close(int ms) { return link_->close(ms); }
    InfluxLink& link() { return *link_; }

private:
    influx::SeriesTags tags_;  // the weighting of the last reading
    std::unique_ptr<InfluxLink> link_;
};

// export FILE --format influx: the readings of any data set, graph file or table.
int exportInflux(const Args& a, const Io& io);
// The options of export that only line protocol takes: refused with csv and txt.
void refuseInfluxOptions(const Args& a);

}  // namespace cli
