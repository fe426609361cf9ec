#include "core/SaveFile.h"

#include <QSaveFile>

QString cannotOpenText(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason);
}

QString cannotCreateText(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason);
}

std::optional<QString> saveWholeFile(const QString& path,
                                     std::initializer_list<QByteArrayView> parts) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return cannotCreateText(path, file.errorString());
    for (const QByteArrayView part : parts)
        if (file.write(part.data(), part.size()) != part.size()) {
            file.cancelWriting();
            return streamWriteError();
        }
    if (!file.commit())
        return streamWriteError();
    return std::nullopt;
}
