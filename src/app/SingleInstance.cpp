#include "app/SingleInstance.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QtEndian>

#include "core/Platform.h"

namespace instance {

namespace {
const QByteArray kTag = QByteArrayLiteral("SDF1");
constexpr int kHeaderBytes = 8;  // the tag and a 32-bit big-endian length
const QByteArray kConfirmed = QByteArrayLiteral("ok");

// Letters and digits only: a display name such as ":0" or "wayland-0" becomes "0", "wayland0".
QString plain(const QString& text) {
    QString out;
    for (const QChar c : text)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            out += c;
    return out;
}
}  // namespace

QString channelName() {
    QString name = QStringLiteral("sonodesk-") + plain(platform::userTag());
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("DISPLAY");
    if (!plain(display).isEmpty())
        name += QLatin1Char('-') + plain(display);
    return name;
}

QByteArray handOverMessage(const QStringList& files) {
    QByteArray payload;
    for (const QString& f : files) {
        if (f.isEmpty())
            continue;
        if (!payload.isEmpty())
            payload += '\0';
        payload += f.toUtf8();
    }
    QByteArray length(4, '\0');
    qToBigEndian(static_cast<quint32>(payload.size()), length.data());
    return kTag + length + payload;
}

bool handOver(const QString& name, const QStringList& files, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return false;
    socket.write(handOverMessage(files));
    QByteArray answer;
    // Reading also writes what is still waiting to go out.
    while (answer.size() < kConfirmed.size() &&
           socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
        answer += socket.readAll();
    return answer.startsWith(kConfirmed);
}

Receiver::Receiver(QObject* parent) : QObject(parent) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &Receiver::accept);
}

bool Receiver::listen(const QString& name) {
    // Someone answering there is the program that runs (listening would take its socket over).
    // Nobody: a program that ended left its socket behind.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(1000)) {
        probe.abort();
        return false;
    }
    QLocalServer::removeServer(name);
    return server_.listen(name);
}

void Receiver::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void Receiver::read(QLocalSocket* socket) {
    // The bytes so far wait in the socket until the whole message is there.
    if (socket->bytesAvailable() < kHeaderBytes)
        return;
    const QByteArray header = socket->peek(kHeaderBytes);
    const quint32 length = qFromBigEndian<quint32>(header.constData() + kTag.size());
    if (!header.startsWith(kTag) || length > static_cast<quint32>(kMaxMessageBytes)) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < kHeaderBytes + static_cast<qint64>(length))
        return;
    socket->skip(kHeaderBytes);
    const QByteArray payload = socket->read(length);
    QStringList files;
    if (!payload.isEmpty())
        for (const QByteArray& path : payload.split('\0'))
            files << QString::fromUtf8(path);
    // A launch that gave up waiting has started a program of its own: its files go there.
    if (socket->state() != QLocalSocket::ConnectedState)
        return;
    socket->write(kConfirmed);
    socket->flush();
    socket->disconnectFromServer();
    emit filesReceived(files);
}

}  // namespace instance
