/*
 * Serves the meter emulator on a pseudo-terminal or an opened serial device: openPty or openDevice
 * sets fd_, then run loops, handing what the computer writes to the emulator and writing back
 * whatever the emulator has ready. Both sides use one time base, the meter's milliseconds since
 * run began, scaled by speed_. When log_ is set, each frame the meter received is printed with its
 * time in hex.
 */
#include "sim/PtyServer.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/Clock.h"
#include "sim/MeterEmulator.h"

namespace {
// Raw mode at 9600 baud in and out; CLOCAL ignores modem lines and CREAD enables receiving. If the
// attributes can't be read, the descriptor is left as it is.
void makeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return;
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    t.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd, TCSANOW, &t);
}
}  // namespace

PtyServer::~PtyServer() {
    if (fd_ >= 0)
        ::close(fd_);
    if (keepSlave_ >= 0)
        ::close(keepSlave_);
}

bool PtyServer::openPty() {
    fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    slavePath_ = QString::fromLocal8Bit(ptsname(fd_));
    // Holding the other end open keeps the pair alive while the program closes and reopens it.
    keepSlave_ = ::open(ptsname(fd_), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (keepSlave_ >= 0)
        makeRaw(keepSlave_);
    return true;
}

bool PtyServer::openDevice(const QString& path) {
    fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    makeRaw(fd_);
    slavePath_ = path;
    return true;
}

void PtyServer::run(qint64 stopAfterMs, qint64 silentFromMs, qint64 silentForMs) {
    // The meter's time: the monotonic clock since the start, sped up as asked.
    const RealClock clock;
    const qint64 startMs = clock.msecs();
    // With speed_ 4, 500 ms of real time is 2000 ms of meter time.
    const auto meterMs = [&] { return (clock.msecs() - startMs) * speed_; };
    std::size_t logged = 0;
    char buf[512];
    for (;;) {
        const qint64 now = meterMs();
        if (stopAfterMs >= 0 && now >= stopAfterMs)
            return;
        if (silentFromMs >= 0)
            meter_.setSilent(now >= silentFromMs && now < silentFromMs + silentForMs);
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, 2);
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0)
            meter_.hostWrite(QByteArray(buf, static_cast<int>(n)), meterMs());
        const qint64 ready = meter_.available(meterMs());
        if (ready > 0) {
            const QByteArray out = meter_.read(ready);
            if (::write(fd_, out.constData(), static_cast<size_t>(out.size())) < 0 &&
                errno != EAGAIN)
                usleep(1000);
        }
        if (log_) {
            // The list drops its oldest entries past its limit; log what is new.
            logged = std::min(logged, meter_.receivedFrames.size());
            for (; logged < meter_.receivedFrames.size(); ++logged)
                std::fprintf(log_, "%lld %s\n", static_cast<long long>(meterMs()),
                             meter_.receivedFrames[logged].toHex(' ').constData());
            std::fflush(log_);
        }
    }
}
