/*
 * Decides where a command's bytes go and come from: "-" means the standard streams, while devices
 * and FIFOs are written in place through an unbuffered QFile. Regular or new files go through a
 * whole-file writer that replaces the target only on commit. checkTarget runs before any long
 * work: it refuses a target that is one of the inputs, comparing system file identities, and it
 * probes writability with a save file that is then cancelled. streamTarget and writeTarget then
 * deliver the output. Streaming writers call stopPoint after each chunk, so Ctrl-C or a closed
 * reader throws a Failure mid-output.
 */
#include "cli/CliStreams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "cli/CliCommands.h"
#include "cli/CliFailure.h"
#include "core/SaveFile.h"

namespace cli {

namespace {
// Neither a regular file nor a missing one: written in place, never replaced.
bool isSpecial(const QString& path) {
    // A missing path is not special, so a new file takes the whole-file path; folders are excluded
    // so checkTarget can report them as folders.
    const QFileInfo info(path);
    return info.exists() && !info.isFile() && !info.isDir();
}

// The file a path names after its links, as the system knows it: canonical paths do not tell
// hard links apart. Nothing when there is no such file.
struct FileId {
    // Both parts are compared, so the same index on two volumes counts as two files.
    quint64 volume = 0, index = 0;
    bool operator==(const FileId&) const = default;
};
// stat follows symbolic links, so a link to an input has the input's identity; a path that cannot
// be opened or stat'ed gives nullopt.
std::optional<FileId> fileId(const QString& path) {
#ifdef Q_OS_WIN
    // Windows' stat gives no file index: the handle's information does.
    const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Zero access with backup semantics opens folders too; any failure to open counts as no such
    // file.
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok)
        return std::nullopt;
    // The index is joined from its halves: high 1 and low 2 give 0x100000002.
    return FileId{info.dwVolumeSerialNumber,
                  (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
#else
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileId{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
#endif
}
}  // namespace

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

void saveBytes(const QString& path, const QByteArray& bytes) {
    if (const auto failed = saveWholeFileReason(path, {bytes}))
        throw Failure{kExitFile, QStringLiteral("cannot write %1: %2").arg(native(path), *failed)};
}

Failure writeFailure(const QString& name, const QString& error) {
    const QString prefix = streamWriteError() + QStringLiteral(". ");
    // An error beginning with streamWriteError() and ". " keeps only what follows, so the message
    // reads "cannot write NAME: reason" once.
    const QString reason = error.startsWith(prefix) ? error.mid(prefix.size()) : error;
    return Failure{kExitFile, QStringLiteral("cannot write %1: %2").arg(name, reason)};
}

bool isStdio(const QString& path) {
    return path == QLatin1String("-");
}

QString targetName(const QString& path) {
    return isStdio(path) ? QStringLiteral("standard output") : native(path);
}

void refuseOverwrite(const QString& target, const QStringList& inputs) {
    if (isStdio(target))
        return;
    const std::optional<FileId> out = fileId(target);
    // A target that does not exist yet cannot be any input, so nothing is compared.
    if (!out)
        return;
    for (const QString& in : inputs)
        if (!in.isEmpty() && !isStdio(in) && fileId(in) == out)
            throw Failure{kExitUsage,
                          QStringLiteral("the output %1 is the input %2 (the same file): give "
                                         "another output, nothing was written")
                              .arg(native(target), native(in))};
}

void checkTarget(const QString& path, const QStringList& inputs) {
    if (isStdio(path))
        return;
    refuseOverwrite(path, inputs);
    // Special files are written in place, so only their writability is checked and no save file is
    // probed beside them.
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
    // Cancelling discards the temporary file, leaving the target untouched.
    probe.cancelWriting();
}

void streamTarget(const QString& path, const Io& io,
                  const std::function<void(const Put& put)>& make) {
    if (isStdio(path)) {
        // Each chunk reaches standard output before the stop check, so a reader sees output as it
        // is made.
        make([&io](QByteArrayView bytes) {
            io.out(bytes);
            // A reader that went away (or Ctrl-C) ends the making at once.
            stopPoint(QStringLiteral("standard output was not written whole"));
        });
        return;
    }
    if (isSpecial(path)) {
        QFile target(path);
        // Unbuffered, so every write goes straight to the device and a short write is reported at
        // once.
        if (!target.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw Failure{
                kExitFile,
                QStringLiteral("cannot write %1: %2").arg(native(path), target.errorString())};
        make([&](QByteArrayView bytes) {
            if (target.write(bytes.data(), bytes.size()) != bytes.size())
                throw Failure{
                    kExitFile,
                    QStringLiteral("cannot write %1: %2").arg(native(path), target.errorString())};
            stopPoint(QStringLiteral("%1 was not written whole").arg(native(path)));
        });
        return;
    }
    WholeFileWriter file(path);
    const auto failed = [&] {
        return Failure{kExitFile,
                       QStringLiteral("cannot write %1: %2").arg(native(path), file.reason())};
    };
    if (!file.open())
        throw failed();
    make([&](QByteArrayView bytes) {
        if (!file.write(bytes))
            throw failed();
    });
    // A stop while it was made leaves the old file as it was.
    stopPoint(QStringLiteral("nothing was written"));
    if (!file.commit())
        throw failed();
}

void writeTarget(const QString& path, const Io& io,
                 const std::function<void(const QString& file)>& write) {
    if (!isStdio(path) && !isSpecial(path)) {
        // The writer itself writes the regular or new file; no temporary copy is made.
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
        // Copied in 64 KiB chunks (1 << 16 = 65536 bytes) until a read returns nothing.
        for (QByteArray chunk; !(chunk = made.read(1 << 16)).isEmpty();)
            io.out(chunk);
        return;
    }
    QFile target(path);
    // ok carries the open's result into the loop, so a failed open skips copying and reports the
    // open's error.
    bool ok = target.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    for (QByteArray chunk; ok && !(chunk = made.read(1 << 16)).isEmpty();)
        ok = target.write(chunk) == chunk.size();
    if (!ok)
        throw Failure{
            kExitFile,
            QStringLiteral("cannot write %1: %2").arg(native(path), target.errorString())};
}

QString inputPath(const QString& path, const QString& format, const Io& io,
                  std::unique_ptr<QTemporaryDir>& temp) {
    // Any path other than "-" is returned as given and temp is left untouched.
    if (!isStdio(path))
        return path;
    if (format.isEmpty())
        throw Failure{kExitUsage,
                      QStringLiteral("- reads standard input: give its kind with --format")};
    if (!io.in)
        throw Failure{kExitFile, QStringLiteral("standard input cannot be read")};
    // Stored in the caller's pointer, so the kept input lives as long as the caller holds temp.
    temp =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/sonodesk-cli-XXXXXX"));
    if (!temp->isValid())
        throw Failure{
            kExitFile,
            QStringLiteral("cannot make a temporary folder: %1").arg(temp->errorString())};
    // The suffix lets readers choose by kind: format "csv" gives input.csv.
    const QString file = temp->filePath(QStringLiteral("input.") + format);
    QFile kept(file);
    const QByteArray bytes = io.in();
    // The whole of standard input is held in memory, then written and flushed so a failure is
    // reported here rather than when it is read.
    if (!kept.open(QIODevice::WriteOnly) || kept.write(bytes) != bytes.size() || !kept.flush())
        throw Failure{kExitFile, QStringLiteral("cannot keep standard input in %1: %2")
                                     .arg(native(file), kept.errorString())};
    return file;
}

void stopPoint(const QString& state) {
    // The message is "stopped; " followed by state, with stopStatus() as the exit status.
    if (stopRequested())
        throw Failure{stopStatus(), QStringLiteral("stopped; ") + state};
}

}  // namespace cli
