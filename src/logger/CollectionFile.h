#pragma once

#include <QByteArray>
#include <QString>

#include "logger/MemoryImageParser.h"

namespace logger {

// Writes an image as a collection file: lastAddress + 257 bytes, the image as far as it goes
// and then 0xFF, as erased memory reads, so that nothing in the file was made up. Through
// QSaveFile: a failed write leaves the old file. The error names the cause.
[[nodiscard]] bool writeImageFile(const QString& path, const QByteArray& image, int lastAddress,
                                  QString* error = nullptr);

// What a collection keeps of a parsed image: the image itself when every set read, the readable
// sets before a damaged one (readableImage: the bookkeeping cut in this copy only), nothing when
// no set reads.
struct KeptImage {
    QByteArray image;
    int lastAddress = -1;
    bool empty() const { return image.isEmpty(); }
};
KeptImage keptImage(const QByteArray& image, int lastAddress, const ParseResult& parsed);

// A collection file read back: its image and last used address, or why it is none.
struct CollectionFile {
    bool ok = false;
    QByteArray image;
    int lastAddress = -1;
    QString error;  // "it is shorter than ..." and the like, when not ok
};
// Reads at most what a 24-bit last used address can need; a file shorter than 14 bytes, or than
// its last used address + 2, is refused.
CollectionFile readCollectionFile(const QString& path);

// "<name> is not a data set collection: <why>", for the user.
QString notACollectionText(const QString& path, const QString& why);
// Why the parser refused an image, in words.
QString parseRefusalText(int code, int badSetIndex, int badSetEnd);

}  // namespace logger
