#pragma once

#include <QByteArrayView>
#include <QSaveFile>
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
// A write that failed, with the system's reason ("Stream write error. No space left on device").
QString streamWriteError(const QString& reason);

// A file written whole through QSaveFile: it replaces the file of its name only when every byte is
// on the disk, else it leaves that file as it was and no file of its own behind. Every write, the
// last flush and the sync are checked: Qt 6.4 commits a save whose buffered bytes could not be
// written (a small file on a full disk would be left empty and called written).
class WholeFileWriter {
public:
    explicit WholeFileWriter(const QString& path);
    // False, with the reason, when the file cannot be made.
    [[nodiscard]] bool open();
    // False, with the reason, when the bytes could not be written; the save is then given up.
    [[nodiscard]] bool write(QByteArrayView bytes);
    // Puts the file in place; false, with the reason, when it could not be finished.
    [[nodiscard]] bool commit();
    // Gives the save up: the old file stays as it was.
    void cancel();
    // The system's words for the failure ("No space left on device").
    QString reason() const { return reason_; }

private:
    bool fail();
    QSaveFile file_;
    QString reason_;
    bool failed_ = false;
};

// Writes a whole file from its parts through WholeFileWriter. Gives the message of the failure
// ("Cannot create file ..." or "Stream write error. ..."), or nothing when every byte is in.
[[nodiscard]] std::optional<QString> saveWholeFile(const QString& path,
                                                   std::initializer_list<QByteArrayView> parts);
// The same, giving only the system's reason of a failure.
[[nodiscard]] std::optional<QString> saveWholeFileReason(
    const QString& path, std::initializer_list<QByteArrayView> parts);
