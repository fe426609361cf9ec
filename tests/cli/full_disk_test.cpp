/*
 * Runs each saving command of the command line, and the two file writers that download and recall
 * use, against a FullDisk filesystem that has no room. SetUp makes the inputs once per test in a
 * temporary folder that does have room. Each case runs twice: once writing a fresh "new" name and
 * once over an "old" file seeded with kOld. The checks then require exit code 3, the system's "No
 * space left on device" text, no "written to" claim, the old files unchanged and nothing else left
 * behind.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include "FullDisk.h"
#include "TestFiles.h"
#include "cli/CliCommands.h"
#include "cli/RunCli.h"
#include "files/CaptureFile.h"
#include "logger/CollectionFile.h"
#include "logger/ImageBuilder.h"

// Every file the command line writes, on a filesystem with no room: nothing is called written,
// no file of the save is left, the system's reason is told, and a file it would replace stays.
namespace {

// Content of each file seeded on the full filesystem; a file that a failed save would replace must
// still read back as exactly this.
const QByteArray kOld = "the file as it was\n";

class FullDiskSaves : public ::testing::Test {
protected:
    // A 20-row table is built first; for example, s = 3 gives "2026-12-10T10:00:13,63.5". The
    // command line itself converts it into the graph and text inputs, so these conversions must
    // succeed with code 0 before any full-disk case runs. A one-set logger image with three levels
    // becomes t.rec.
    void SetUp() override {
        ASSERT_TRUE(inputs.isValid());
        QByteArray table = "time,level\n";
        for (int s = 0; s < 20; ++s)
            table += "2026-12-10T10:00:" + QByteArray::number(10 + s) + ",6" +
                     QByteArray::number(s % 10) + ".5\n";
        writeAll(in("t.csv"), table);
        for (const char* made : {"t.ghf", "t.txt"})
            ASSERT_EQ(runCli({QStringLiteral("convert"), in("t.csv"), in(made)}).code, 0);
        ImageBuilder b;
        ImageBuilder::Set s;
        s.tenths = {600, 800, 650};
        b.add(s);
        image = b.finish();
        ASSERT_TRUE(logger::writeImageFile(in("t.rec"), image, logger::imageLastAddress(image)));
    }
    // Path of an input in the temporary folder, which has room, unlike the FullDisk.
    QString in(const char* name) const { return inputs.filePath(QLatin1String(name)); }

    QTemporaryDir inputs;
    QByteArray image;
};

}  // namespace

TEST_F(FullDiskSaves, EveryCommandFailsWithTheReasonAndLeavesNoFile) {
    // Each output is a few hundred bytes: a write the file's buffer takes without complaint.
    const struct {
        const char* name;
        QStringList argv;  // {out} is the file on the full filesystem
    } cases[] = {
        {"convert table to txt", {"convert", in("t.csv"), "{out}.txt"}},
        {"convert table to csv", {"convert", in("t.txt"), "{out}.csv"}},
        {"convert table to ghf", {"convert", in("t.csv"), "{out}.ghf"}},
        {"convert graph to csv", {"convert", in("t.ghf"), "{out}.csv"}},
        {"convert set to txt", {"convert", in("t.rec"), "{out}.txt", "--set", "1"}},
        {"export csv", {"export", in("t.rec"), "--set", "1", "--out", "{out}.csv"}},
        {"export influx", {"export", in("t.csv"), "--format", "influx", "--out", "{out}.lp"}},
        {"report tables", {"report", in("t.csv"), "--out", in("r.pdf"), "--tables", "{dir}"}},
        {"report", {"report", in("t.csv"), "--out", "{out}.pdf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each run gets a new FullDisk, so one run's leftovers cannot count against the next. When
        // replacing is true the base name is "old", so "{out}.txt" becomes old.txt, over seeded
        // content.
        for (const bool replacing : {false, true}) {
            FullDisk disk({{"old.txt", kOld},
                           {"old.csv", kOld},
                           {"old.ghf", kOld},
                           {"old.lp", kOld},
                           {"old.pdf", kOld}});
            // GTEST_SKIP returns from the whole test body, so every remaining case and run is
            // skipped, with why() as the reason.
            if (!disk.ready())
                GTEST_SKIP() << disk.why().toStdString();
            QStringList argv;
            const QString out = disk.path(QLatin1String(replacing ? "old" : "new"));
            for (QString arg : c.argv)
                argv << arg.replace(QLatin1String("{out}"), out)
                            .replace(QLatin1String("{dir}"), disk.path(QString()));
            const Result r = runCli(argv);
            EXPECT_EQ(r.code, 3) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QLatin1String("No space left on device")))
                << r.err.toStdString();
            EXPECT_FALSE(r.err.contains(QLatin1String("written to"))) << r.err.toStdString();
            // After the five seeded names are removed, nothing may remain on the full filesystem:
            // neither a new file nor a partial or temporary one.
            QStringList left = disk.leftOver();
            for (const char* old : {"old.txt", "old.csv", "old.ghf", "old.lp", "old.pdf"}) {
                EXPECT_EQ(readAll(disk.path(QLatin1String(old))), kOld) << old;
                left.removeAll(QLatin1String(old));
            }
            EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
            // In the "report tables" case the PDF would land in the input folder, which has room,
            // yet a failed save must not leave it there either.
            EXPECT_FALSE(QFile::exists(in("r.pdf")));
        }
    }
}

// What download and recall write, each by the writer they share with the windows.
TEST_F(FullDiskSaves, TheMetersFilesFailWithTheReason) {
    // The writers are called directly here, so the check is their exact error text rather than an
    // exit code; each is tried on a new name and over the seeded old.rec.
    FullDisk disk({{"old.rec", kOld}});
    if (!disk.ready())
        GTEST_SKIP() << disk.why().toStdString();
    for (const char* name : {"new.rec", "old.rec"}) {
        QString error;
        EXPECT_FALSE(logger::writeImageFile(disk.path(QLatin1String(name)), image,
                                            logger::imageLastAddress(image), &error));
        EXPECT_EQ(error, QStringLiteral("Stream write error. No space left on device"));
    }
    QString error;
    EXPECT_FALSE(writeCaptureFile(disk.path(QStringLiteral("new.CAP")),
                                  {QStringList{QStringLiteral("1"), QStringLiteral("60.0")}},
                                  &error));
    EXPECT_EQ(error, QStringLiteral("Stream write error. No space left on device"));
    EXPECT_EQ(readAll(disk.path(QStringLiteral("old.rec"))), kOld);
    EXPECT_EQ(disk.leftOver(), QStringList{QStringLiteral("old.rec")});
}
