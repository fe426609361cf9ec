#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>
#include <utility>

#include "TestFiles.h"
#include "cli/CliCommands.h"
#include "cli/RunCli.h"
#include "core/Platform.h"

// How a command ends when it is stopped or its reader goes away: the exit status a shell expects,
// no partial output, and nothing left in the temporary folder.
namespace {

QByteArray table(int readings) {
    QByteArray t = "time,level\n";
    for (int i = 0; i < readings; ++i)
        t += "2026-12-10T" + QByteArray::number(10 + i / 3600).rightJustified(2, '0') + ':' +
             QByteArray::number(i / 60 % 60).rightJustified(2, '0') + ':' +
             QByteArray::number(i % 60).rightJustified(2, '0') + ',' +
             QByteArray::number(50 + i % 40) + ".5\n";
    return t;
}

}  // namespace

TEST(CliSignals, InterruptEnds130AndTerminate143WithNothingWritten) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("t.csv"));
    writeAll(in, table(100));
    const QString out = dir.filePath(QStringLiteral("out"));
    // The program's own handlers: the signal itself says how the command ends.
    platform::onStopRequest([](int exitStatus) { cli::requestStop(exitStatus); });
    const struct {
        int signal;
        QStringList argv;
        int code;
    } cases[] = {
        {SIGINT, {"analyze", in}, 130},
        {SIGTERM, {"analyze", in, "--intervals", "1m"}, 143},
        {SIGTERM, {"stats", in}, 143},
        {SIGTERM, {"report", in, "--out", out + ".pdf"}, 143},
        {SIGINT, {"convert", in, out + ".ghf"}, 130},
        {SIGTERM, {"convert", in, out + ".txt"}, 143},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.join(QLatin1Char(' ')).toStdString());
        cli::resetStop();
        std::raise(c.signal);
        const Result r = runCli(c.argv);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(": stopped; nothing was"))) << r.err.toStdString();
    }
    cli::resetStop();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("t.csv")});
}

// A conversion to standard output goes there as it is made, never through a file, and a reader
// that goes away early (head) ends it cleanly: nothing is left in the temporary folder.
TEST(CliStreams, StandardOutputIsWrittenAsItIsMadeAndAClosedPipeLeavesNothing) {
    QTemporaryDir dir, temp;
    const QString csv = dir.filePath(QStringLiteral("t.csv"));
    const QString ghf = dir.filePath(QStringLiteral("t.ghf"));
    // Far more text than a pipe holds: the program waits on the pipe while head reads.
    writeAll(csv, table(40'000));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    const auto run = [&env](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(args.first(), args.mid(1));
        EXPECT_TRUE(p.waitForFinished(60'000));
        return std::pair{QString::fromUtf8(p.readAllStandardOutput()),
                         QString::fromUtf8(p.readAllStandardError())};
    };
    const QString cli = QStringLiteral(SONODESK_CLI_PATH);
    ASSERT_TRUE(run({cli, QStringLiteral("convert"), csv, ghf}).second.isEmpty());
    // What the temporary folder holds once head has its line and while the program still
    // runs, the program's exit status, and what the folder holds after it.
    const char* script =
        "\"$0\" convert \"$1\" - --format \"$2\" | { head -n 1; echo \"during:$(ls -A "
        "\"$TMPDIR\")\"; "
        "}; echo \"status:${PIPESTATUS[0]}\"; echo \"after:$(ls -A \"$TMPDIR\")\"";
    const struct {
        QString in;
        const char* to;
        const char* first;
    } cases[] = {
        {ghf, "txt", "time\tlevel"},
        {ghf, "csv", "time,level"},
        {csv, "txt", "time\tlevel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const auto [out, err] = run({QStringLiteral("bash"), QStringLiteral("-c"),
                                     QLatin1String(script), cli, c.in, QLatin1String(c.to)});
        const QStringList lines = out.split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 4) << out.toStdString() << err.toStdString();
        EXPECT_EQ(lines[0], QLatin1String(c.first));
        EXPECT_EQ(lines[1], QStringLiteral("during:"));
        // Ended by the broken pipe as a write error of its own, not killed by the signal.
        EXPECT_EQ(lines[2], QStringLiteral("status:3"));
        EXPECT_TRUE(err.contains(QLatin1String("Broken pipe"))) << err.toStdString();
        EXPECT_EQ(lines[3], QStringLiteral("after:"));
    }
}
