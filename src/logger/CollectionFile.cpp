/*
 * Saves a logger memory image as a collection file, reads one back and turns refusals into text
 * for the user. writeImageFile pads the image with 0xFF up to lastAddress + 257 bytes and saves it
 * as a whole. readCollectionFile reads at most kMaxFileBytes and checks the length against the
 * last used address that imageLastAddress finds in the file. keptImage decides how much of a
 * parsed image is kept.
 */
#include "logger/CollectionFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "core/SaveFile.h"
#include "logger/MemoryImageParser.h"

namespace logger {

namespace {
// The longest file writeImageFile makes: the highest 24-bit last address plus 257.
constexpr qint64 kMaxFileBytes = 0xFFFFFF + 257;
}

bool writeImageFile(const QString& path, const QByteArray& image, int lastAddress, QString* error) {
    // Example: lastAddress 999 gives 1256 bytes, so a 1000-byte image gets 256 bytes of 0xFF after
    // it. Any lastAddress below -1 counts as -1, which gives 256 bytes.
    const qint64 length = static_cast<qint64>(std::max(lastAddress, -1)) + 257;
    const qint64 have = std::min<qint64>(image.size(), length);
    // The memory past the image is erased memory.
    const QByteArray erased(static_cast<qsizetype>(length - have), '\xFF');
    if (const auto failed =
            saveWholeFile(path, {QByteArrayView(image.constData(), have), erased})) {
        if (error)
            *error = *failed;
        return false;
    }
    return true;
}

KeptImage keptImage(const QByteArray& image, int lastAddress, const ParseResult& parsed) {
    if (parsed.code == kOk)
        return {image, lastAddress};
    // The sets before the damaged one are kept, and badSetEnd becomes their last address.
    if (parsed.code == kBadSet && !parsed.sets.empty())
        return {readableImage(image, parsed.badSetIndex, parsed.badSetEnd), parsed.badSetEnd};
    return {};
}

CollectionFile readCollectionFile(const QString& path) {
    CollectionFile f;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        f.error = QStringLiteral("it cannot be read");
        return f;
    }
    // No more than the file holds: read(max) would reserve the whole maximum first.
    f.image = file.read(std::min(file.size(), kMaxFileBytes));
    f.lastAddress = imageLastAddress(f.image);
    if (f.lastAddress < 0) {
        f.error = QStringLiteral("it is shorter than 14 bytes");
    } else if (f.image.size() < static_cast<qint64>(f.lastAddress) + 2) {
        f.error = QStringLiteral("it is shorter than its last used address %1 + 2 bytes")
                      .arg(f.lastAddress);
    } else {
        f.ok = true;
    }
    return f;
}

QString notACollectionText(const QString& path, const QString& why) {
    return QStringLiteral("%1 is not a data set collection: %2")
        .arg(QDir::toNativeSeparators(path), why);
}

QString parseRefusalText(int code, int badSetIndex, int badSetEnd) {
    switch (code) {
        case kNoSets:
            return QStringLiteral("it holds no data sets");
        case kTooManySets:
            return QStringLiteral("it announces more than %1 data sets").arg(kMaxSets);
        case kBadSet:
            // Both the set index and the address are shown counting from 1.
            return QStringLiteral("data set %1 at address %2 is damaged")
                .arg(badSetIndex + 1)
                .arg(badSetEnd + 1);
        default:
            return QStringLiteral("it does not read");
    }
}

}  // namespace logger
