#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <utility>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

// A small filesystem of its own with no room left (a tmpfs, mounted for the test and filled), so
// that a save meets a real "No space left on device". Mounting needs root, as CI has; where it is
// refused, why() says so and the test skips.
class FullDisk {
public:
    // kept: files (name, bytes) written before the filesystem is filled.
    explicit FullDisk(std::initializer_list<std::pair<const char*, QByteArray>> kept = {}) {
        if (!dir_.isValid()) {
            why_ = QStringLiteral("no temporary folder");
            return;
        }
        const QByteArray at = QFile::encodeName(dir_.path());
        if (::mount("sonodesk-full", at.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=64k,mode=0777") != 0) {
            why_ = QStringLiteral(
                       "a tmpfs cannot be mounted here (%1): run as root to test a "
                       "full disk")
                       .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        mounted_ = true;
        for (const auto& [name, bytes] : kept) {
            QFile f(path(QLatin1String(name)));
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush())
                why_ = QStringLiteral("cannot write %1 before the filesystem is full").arg(name);
        }
        // Filled to the last block: a new file can still be made, but takes no byte.
        const QByteArray filler = QFile::encodeName(path(QStringLiteral("filler")));
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT, 0644);
        const QByteArray block(4096, 'x');
        while (fd >= 0 && ::write(fd, block.constData(), block.size()) > 0) {
        }
        while (fd >= 0 && ::write(fd, block.constData(), 1) > 0) {
        }
        if (fd >= 0)
            ::close(fd);
    }
    ~FullDisk() {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool ready() const { return mounted_ && why_.isEmpty(); }
    QString why() const { return why_; }
    QString path(const QString& name) const { return dir_.filePath(name); }
    // What the filesystem holds besides the filler: a failed save leaves nothing of its own.
    QStringList leftOver() const {
        QStringList names =
            QDir(dir_.path())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        names.removeAll(QStringLiteral("filler"));
        return names;
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString why_;
};
