#pragma once

#include <QByteArrayView>
#include <QString>

#include <initializer_list>
#include <optional>

// The message of a file that could not be opened, created, read or written.
QString cannotOpenText(const QString& path, const QString& reason);
QString cannotCreateText(const QString& path, const QString& reason);
inline QString streamReadError() {
    return QStringLiteral("Stream read error");
}
inline QString streamWriteError() {
    return QStringLiteral("Stream write error");
}

// Writes a whole file from its parts through QSaveFile, so a failed write leaves the file it
// would replace as it was. Gives the message of the failure, or nothing when every byte is in.
std::optional<QString> saveWholeFile(const QString& path,
                                     std::initializer_list<QByteArrayView> parts);
