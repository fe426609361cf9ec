#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QStringList>

class QLocalSocket;

// One SonoDesk per user and display: a later launch hands its files to the program already
// running there (over a local socket) and ends; the running program opens them as if they had
// been given to it.
namespace instance {

// The local socket's name: per user, and per display where the system names one, so that
// programs on other desktops of the same user stay apart.
QString channelName();

// Gives the files (absolute paths; none: the running program only comes to the front) to the
// program listening on name; true once it has confirmed them. False when no program answers
// within timeoutMs: the launch then starts a program of its own.
bool handOver(const QString& name, const QStringList& files, int timeoutMs = 5000);

// The running program's end: listens on name and reports the files each launch hands over.
class Receiver : public QObject {
    Q_OBJECT
public:
    explicit Receiver(QObject* parent = nullptr);
    // False when another program already listens there. A socket left behind by a program that
    // ended (nobody answers on it) is removed first.
    bool listen(const QString& name);
    QString fullServerName() const { return server_.fullServerName(); }

    // Longest message taken; anything longer is dropped as no launch of ours sends it.
    static constexpr int kMaxMessageBytes = 1 << 20;

signals:
    void filesReceived(const QStringList& files);

private:
    void accept();
    void read(QLocalSocket* socket);

    QLocalServer server_;
};

// The message of a launch: a tag, the length of what follows, the paths separated by NUL (no
// path holds one).
QByteArray handOverMessage(const QStringList& files);

}  // namespace instance
