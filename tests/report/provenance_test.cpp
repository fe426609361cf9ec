#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "report/Provenance.h"

namespace {

struct OriginCase {
    const char* name;
    bool recovered, realTime, dataLogger;
    int shownSet;
    bool cWeighted;
    const char* origin;
    int set;
    const char* weighting;
    const char* meter;
};

// A graph without a file: the kind of window decides what the report calls the readings (a
// recovered recording first, as it is shown in the real-time window), and only the DataLogger
// names the set it shows, whose weighting the figures take too.
const OriginCase kOrigins[] = {
    {"plain", false, false, false, -1, false, "graph, not saved", 0, "", ""},
    {"live", false, true, false, -1, false, "live recording", 0, "", ""},
    {"recovered", true, true, false, -1, false, "recovered live recording", 0, "", ""},
    {"download", false, false, true, 1, true, "meter download, not saved", 2, "C",
     "NX410 data logger"},
    {"downloadA", false, false, true, 0, false, "meter download, not saved", 1, "A",
     "NX410 data logger"},
    {"noSetShown", false, false, true, -1, true, "meter download, not saved", 0, "", ""},
    {"setOutsideLogger", false, true, false, 3, true, "live recording", 0, "", ""},
};

TEST(Provenance, OriginOfAGraphWithoutFile) {
    for (const OriginCase& c : kOrigins) {
        SCOPED_TRACE(c.name);
        report::Input in;
        in.source.intervalS = 2.5;  // the document's, kept
        report::Provenance p;
        p.journalPath = QStringLiteral("/data/journal.sdj");
        p.recovered = c.recovered;
        p.realTime = c.realTime;
        p.dataLogger = c.dataLogger;
        p.shownSet = c.shownSet;
        p.shownSetCWeighted = c.cWeighted;
        p.meterModel = QStringLiteral("NX410");
        p.firmware = QStringLiteral("1.23");
        p.clockAheadS = -4;
        report::applyProvenance(in, p);
        EXPECT_EQ(in.source.origin, QLatin1String(c.origin));
        EXPECT_EQ(in.source.journal, QDir::toNativeSeparators(p.journalPath));
        EXPECT_TRUE(in.source.fileName.isEmpty());
        EXPECT_TRUE(in.source.sha256.isEmpty());
        EXPECT_EQ(in.source.set, c.set);
        EXPECT_EQ(in.source.weighting, QLatin1String(c.weighting));
        EXPECT_EQ(in.source.meter, QLatin1String(c.meter));
        EXPECT_EQ(in.cWeighted, c.set > 0 && c.cWeighted);
        EXPECT_EQ(in.source.firmware, QStringLiteral("1.23"));
        ASSERT_TRUE(in.source.clockAheadS.has_value());
        EXPECT_EQ(*in.source.clockAheadS, -4);
        EXPECT_EQ(in.source.intervalS, 2.5);
    }
}

// A graph read from a file names the file as it is on disk now, by name and SHA-256, and
// neither an origin nor the journal.
TEST(Provenance, FileNamedByNameAndHash) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site 4.ghf"));
    writeAll(path, QByteArrayLiteral("abc"));
    report::Input in;
    report::Provenance p;
    p.sourcePath = path;
    p.journalPath = dir.filePath(QStringLiteral("journal.sdj"));
    p.recovered = p.realTime = true;
    report::applyProvenance(in, p);
    EXPECT_EQ(in.source.fileName, QStringLiteral("site 4.ghf"));
    EXPECT_EQ(in.source.sha256,
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_TRUE(in.source.origin.isEmpty());
    EXPECT_TRUE(in.source.journal.isEmpty());
    // A file gone since it was read has no hash to give.
    QFile::remove(path);
    report::Input gone;
    report::applyProvenance(gone, p);
    EXPECT_EQ(gone.source.fileName, QStringLiteral("site 4.ghf"));
    EXPECT_TRUE(gone.source.sha256.isEmpty());
}

}  // namespace
