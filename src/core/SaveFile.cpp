#include "core/SaveFile.h"

#include "core/Platform.h"

QString cannotOpenText(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason);
}

QString cannotCreateText(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason);
}

QString streamWriteError(const QString& reason) {
    return reason.isEmpty() ? streamWriteError()
                            : QStringLiteral("%1. %2").arg(streamWriteError(), reason);
}

WholeFileWriter::WholeFileWriter(const QString& path) : file_(path) {}

bool WholeFileWriter::open() {
    if (file_.open(QIODevice::WriteOnly))
        return true;
    reason_ = file_.errorString();
    failed_ = true;
    return false;
}

bool WholeFileWriter::fail() {
    if (!failed_) {
        reason_ = file_.errorString();
        failed_ = true;
    }
    file_.cancelWriting();
    return false;
}

bool WholeFileWriter::write(QByteArrayView bytes) {
    if (failed_)
        return false;
    // A short write gives no reason (the disk took part of it): the rest is written again, which
    // fails with the system's.
    while (!bytes.isEmpty()) {
        const qint64 n = file_.write(bytes.data(), bytes.size());
        if (n <= 0)
            return fail();
        bytes = bytes.sliced(n);
    }
    return true;
}

bool WholeFileWriter::commit() {
    if (failed_)
        return false;
    // What the buffer holds goes out here, where its failure is seen; then to the disk. A flush
    // that wrote part of it gives no reason: the second, on the rest, gives the system's.
    if (!file_.flush() && !file_.flush())
        return fail();
    // A file the system gives no descriptor of is synced by the commit alone.
    QString why;
    if (const int fd = file_.handle(); fd >= 0 && !platform::syncFile(fd, &why)) {
        reason_ = why;
        failed_ = true;
        file_.cancelWriting();
        return false;
    }
    if (!file_.commit()) {
        reason_ = file_.errorString();
        failed_ = true;
        return false;
    }
    return true;
}

void WholeFileWriter::cancel() {
    failed_ = true;
    file_.cancelWriting();
}

namespace {
// Nothing, or whether the failure came at the making of the file, with its reason.
struct Failure {
    bool made = true;
    QString reason;
};
std::optional<Failure> save(const QString& path, std::initializer_list<QByteArrayView> parts) {
    WholeFileWriter file(path);
    if (!file.open())
        return Failure{false, file.reason()};
    for (const QByteArrayView part : parts)
        if (!file.write(part))
            return Failure{true, file.reason()};
    if (!file.commit())
        return Failure{true, file.reason()};
    return std::nullopt;
}
}  // namespace

std::optional<QString> saveWholeFile(const QString& path,
                                     std::initializer_list<QByteArrayView> parts) {
    const auto failed = save(path, parts);
    if (!failed)
        return std::nullopt;
    return failed->made ? streamWriteError(failed->reason) : cannotCreateText(path, failed->reason);
}

std::optional<QString> saveWholeFileReason(const QString& path,
                                           std::initializer_list<QByteArrayView> parts) {
    const auto failed = save(path, parts);
    if (!failed)
        return std::nullopt;
    return failed->reason;
}
