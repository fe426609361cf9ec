/*
 * Points the journal's folder at a nearly full disk and checks what happens when space runs out.
 * Each case deletes a filler file to free a set number of pages, then links the folder to the
 * disk's directory. With one page, creation fails with the system's reason. With four pages,
 * samples are appended until append refuses, and reading back must return exactly those samples.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "FullDisk.h"
#include "core/Guard.h"
#include "files/RecordingJournal.h"

namespace {

// Cycles through 40.0 to 109.9 in steps of 0.1, repeating every 700 samples; i = 701 gives 40.1.
float levelOf(int i) {
    return 40.0f + static_cast<float>(i % 700) / 10.0f;
}
// Adds i/864000 to the start, so i = 864000 adds exactly 1.0.
double timeOf(int i) {
    return 46366.25 + i / 864000.0;
}

// The journal's folder on a full disk, at the start of a recording or midway: the journal fails
// with the system's reason, and every sample whose append returned true reads back.
TEST(JournalOnAFullDisk, FailsWithTheReasonAndKeepsEverySampleItTook) {
    const struct {
        const char* name;
        int freePages;  // of 4 KB; the lock file takes one
        bool created;
    } cases[] = {
        {"room for the lock file only", 1, false},
        {"room for a few hundred samples", 4, true},
    };
    const QString folder = RecordingJournal::folder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        FullDisk disk({{"room", QByteArray(c.freePages * 4096, 'r')}});
        if (!disk.ready())
            GTEST_SKIP() << disk.why().toStdString();
        // Deleting the filler releases its pages, leaving about c.freePages pages free.
        ASSERT_TRUE(QFile::remove(disk.path(QStringLiteral("room"))));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).absolutePath()));
        ASSERT_TRUE(
            QFile::link(QFileInfo(disk.path(QStringLiteral("room"))).absolutePath(), folder));
        // Removes the link on every way out of the iteration, including failed ASSERTs and
        // continue.
        const ScopeExit unlink([&folder] { QFile::remove(folder); });

        QString error;
        auto j = RecordingJournal::create({46366.25, 0.5f, 100000}, &error);
        if (!c.created) {
            EXPECT_FALSE(j);
            EXPECT_TRUE(error.endsWith(QLatin1String(": No space left on device")))
                << error.toStdString();
            EXPECT_EQ(disk.leftOver(), QStringList());
            continue;
        }
        ASSERT_TRUE(j) << error.toStdString();
        int taken = 0;
        // The bound equals the capacity, so stopping before it means the disk filled first.
        while (taken < 100000 && j->append(taken, timeOf(taken), levelOf(taken)))
            ++taken;
        EXPECT_GT(taken, 100);
        EXPECT_LT(taken, 100000);
        EXPECT_EQ(j->failure(), QStringLiteral("No space left on device"));
        // A failed journal refuses every later append.
        EXPECT_FALSE(j->append(taken + 1, timeOf(taken + 1), levelOf(taken + 1)));
        const QString path = j->path();
        // abandon keeps the file, so the samples can be read back.
        j->abandon();
        const auto back = RecordingJournal::read(path);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->samples.size(), static_cast<std::size_t>(taken));
        // The last sample taken has index taken - 1.
        EXPECT_EQ(back->samples.back().level, levelOf(taken - 1));
    }
}

}  // namespace
