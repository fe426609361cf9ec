#include "cli/CliStreams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include "cli/CliCommands.h"
#include "cli/CliFailure.h"
#include "core/SaveFile.h"

namespace cli {

namespace {
// Neither a regular file nor a missing one: written in place, never replaced.
bool isSpecial(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && !info.isFile() && !info.isDir();
}
}  // namespace

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

void saveBytes(const QString& path, const QByteArray& bytes) {
    if (const auto failed = saveWholeFile(path, {bytes}))
        throw Failure{kExitFile, QStringLiteral("cannot write %1: %2").arg(native(path), *failed)};
}

bool isStdio(const QString& path) {
    return path == QLatin1String("-");
}

QString targetName(const QString& path) {
    return isStdio(path) ? QStringLiteral("standard output") : native(path);
}

void checkTarget(const QString& path) {
    if (isStdio(path))
        return;
    if (isSpecial(path)) {
        if (!QFileInfo(path).isWritable())
            throw Failure{kExitFile,
                          QStringLiteral("cannot write %1: Permission denied").arg(native(path))};
        return;
    }
    if (QFileInfo(path).isDir())
        throw Failure{kExitFile,
                      QStringLiteral("cannot write %1: it is a folder").arg(native(path))};
    // Opening a save file makes its temporary file beside the target: the real test.
    QSaveFile probe(path);
    if (!probe.open(QIODevice::WriteOnly))
        throw Failure{kExitFile,
                      QStringLiteral("cannot write %1: %2").arg(native(path), probe.errorString())};
    probe.cancelWriting();
}

void writeTarget(const QString& path, const Io& io,
                 const std::function<void(const QString& file)>& write) {
    if (!isStdio(path) && !isSpecial(path)) {
        write(path);
        return;
    }
    // Made and read back by name in a folder of its own: the writer may replace the file.
    QTemporaryDir temp;
    if (!temp.isValid())
        throw Failure{kExitFile,
                      QStringLiteral("cannot make a temporary folder: %1").arg(temp.errorString())};
    const QString file = temp.filePath(QStringLiteral("output"));
    write(file);
    QFile made(file);
    if (!made.open(QIODevice::ReadOnly))
        throw Failure{
            kExitFile,
            QStringLiteral("cannot read back %1: %2").arg(native(file), made.errorString())};
    if (isStdio(path)) {
        for (QByteArray chunk; !(chunk = made.read(1 << 16)).isEmpty();)
            io.out(chunk);
        return;
    }
    QFile target(path);
    bool ok = target.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    for (QByteArray chunk; ok && !(chunk = made.read(1 << 16)).isEmpty();)
        ok = target.write(chunk) == chunk.size();
    if (!ok)
        throw Failure{
            kExitFile,
            QStringLiteral("cannot write %1: %2").arg(native(path), target.errorString())};
}

QString inputPath(const QString& path, const QString& format, const Io& io, QTemporaryDir& temp) {
    if (!isStdio(path))
        return path;
    if (format.isEmpty())
        throw Failure{kExitUsage,
                      QStringLiteral("- reads standard input: give its kind with --format")};
    if (!io.in)
        throw Failure{kExitFile, QStringLiteral("standard input cannot be read")};
    if (!temp.isValid())
        throw Failure{kExitFile,
                      QStringLiteral("cannot make a temporary folder: %1").arg(temp.errorString())};
    const QString file = temp.filePath(QStringLiteral("input.") + format);
    QFile kept(file);
    const QByteArray bytes = io.in();
    if (!kept.open(QIODevice::WriteOnly) || kept.write(bytes) != bytes.size() || !kept.flush())
        throw Failure{kExitFile, QStringLiteral("cannot keep standard input in %1: %2")
                                     .arg(native(file), kept.errorString())};
    return file;
}

void stopPoint(const QString& state) {
    if (stopRequested())
        throw Failure{kExitStopped, QStringLiteral("stopped; ") + state};
}

}  // namespace cli
