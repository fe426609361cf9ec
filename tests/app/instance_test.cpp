#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <vector>

#include "app/SingleInstance.h"

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

// A later launch and the running program on a local socket: the launch runs on a thread of its
// own (it waits for the answer as the real one does) while this thread serves the receiver.
namespace {

class Instance : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&receiver, &instance::Receiver::filesReceived,
                         [this](const QStringList& files) { received.push_back(files); });
    }
    QString channel(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // The launch's answer; the events of this thread run until it comes.
    template <typename F>
    auto meanwhile(F launch) {
        auto result = std::async(std::launch::async, std::move(launch));
        const QDeadlineTimer guard(30000);  // a hang fails the test rather than the suite
        while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
               !guard.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return result.get();
    }
    bool launch(const QString& name, const QStringList& files) {
        return meanwhile([=] { return instance::handOver(name, files, 10000); });
    }

    QTemporaryDir dir;
    instance::Receiver receiver;
    std::vector<QStringList> received;
};

}  // namespace

TEST_F(Instance, ALaunchHandsItsFilesToTheRunningProgram) {
    const QString name = channel("running");
    ASSERT_TRUE(receiver.listen(name));
    const QStringList files = {QStringLiteral("/home/ann/survey 2.rec"),
                               QStringLiteral("/home/ann/Lärm/Halle.ghf")};
    EXPECT_TRUE(launch(name, files));
    // One without files only brings the program to the front.
    EXPECT_TRUE(launch(name, {}));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], files);
    EXPECT_TRUE(received[1].isEmpty());

    // A second program does not take the channel over from the first.
    instance::Receiver second;
    EXPECT_FALSE(second.listen(name));
    EXPECT_TRUE(launch(name, {QStringLiteral("/tmp/a.CAP")}));
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2], QStringList{QStringLiteral("/tmp/a.CAP")});
}

TEST_F(Instance, WithoutARunningProgramTheLaunchStartsItsOwn) {
    EXPECT_FALSE(launch(channel("nobody"), {QStringLiteral("/tmp/a.rec")}));
    EXPECT_TRUE(received.empty());
}

#ifdef Q_OS_UNIX
// A program that was killed leaves its socket behind: nobody answers there, and the next
// program removes it and listens.
TEST_F(Instance, ASocketLeftBehindIsReplaced) {
    const QString name = channel("stale");
    const QByteArray path = QFile::encodeName(name);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof(address.sun_path));
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);  // bound, never listened: as a dead program's socket
    ASSERT_TRUE(QFile::exists(name));

    EXPECT_FALSE(launch(name, {QStringLiteral("/tmp/a.rec")}));
    ASSERT_TRUE(receiver.listen(name));
    EXPECT_TRUE(launch(name, {QStringLiteral("/tmp/a.rec")}));
    ASSERT_EQ(received.size(), 1u);
}
#endif

// Anything else on the socket is dropped: a wrong tag or a length past the limit ends the
// connection unanswered, a message cut short opens nothing; the program goes on taking launches.
TEST_F(Instance, ForeignBytesAreDropped) {
    const QString name = channel("guarded");
    ASSERT_TRUE(receiver.listen(name));
    QByteArray tooLong = instance::handOverMessage({QStringLiteral("/tmp/a.rec")});
    tooLong[4] = '\x7F';
    const QByteArray wrongTag = "HTTP" + instance::handOverMessage({}).mid(4);
    for (const QByteArray& bytes : {tooLong, wrongTag}) {
        const QByteArray answer = meanwhile([&] {
            QLocalSocket s;
            s.connectToServer(name);
            if (!s.waitForConnected(5000))
                return QByteArray("not connected");
            s.write(bytes);
            // The program hangs up without a word.
            if (!s.waitForDisconnected(10000))
                return QByteArray("still connected");
            return s.readAll();
        });
        EXPECT_EQ(answer, QByteArray());
    }
    const bool sent = meanwhile([&] {
        QLocalSocket s;
        s.connectToServer(name);
        if (!s.waitForConnected(5000))
            return false;
        s.write(instance::handOverMessage({QStringLiteral("/tmp/a.rec")}).chopped(3));
        s.waitForBytesWritten(5000);
        return s.bytesToWrite() == 0;
    });
    EXPECT_TRUE(sent);
    EXPECT_TRUE(launch(name, {QStringLiteral("/tmp/b.rec")}));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], QStringList{QStringLiteral("/tmp/b.rec")});
}
