#include "link/PolledDevice.h"

#include <algorithm>

#include "core/Clock.h"

PolledDevice::PolledDevice(Clock& clock)
    : clock_(clock), look_(clock.createTimer()), tell_(clock.createTimer()) {
    look_->setInterval(kLookMs);
    look_->onTimeout = [this] { look(); };
    look_->start();
    tell_->setInterval(0);
    tell_->onTimeout = [this] {
        tell_->stop();
        tell();
    };
}

PolledDevice::~PolledDevice() = default;

void PolledDevice::stopLooking() {
    look_->stop();
    tell_->stop();
}

void PolledDevice::driverSignalledArrival() {
    if (!tell_->isActive())
        tell_->start();
}

void PolledDevice::tell() {
    if (bytesArrived)
        bytesArrived();
}

void PolledDevice::requireHearing() const {
    if (deaf_)
        throw EComError(kDeafCode, QStringLiteral("The port stopped reading: bytes waited "
                                                  "unread for %1 s")
                                       .arg(kDeafMs / 1000));
}

void PolledDevice::look() {
    if (deaf_) {
        tell();
        return;
    }
    qint64 queued = 0;
    try {
        pull();
        queued = driverQueued();
    } catch (const EComError&) {
        // The handler's next read meets the same failure and reports it.
        tell();
        return;
    }
    // Bytes delivered since the last look, read or still readable.
    const qint64 delivered = taken_ + driverBytesAvailable();
    const bool heard = delivered > deliveredAtLook_;
    deliveredAtLook_ = delivered;
    if (queued <= 0 || heard) {
        heldSinceMs_ = -1;
    } else if (heldSinceMs_ < 0) {
        heldSinceMs_ = clock_.msecs();
    } else if (clock_.msecs() - heldSinceMs_ >= kDeafMs) {
        deaf_ = true;
    }
    if (driverBytesAvailable() > 0 || deaf_)
        tell();
}

void PolledDevice::pull() {
    for (;;) {
        if (driverWaitForReadyRead(0))
            continue;
        // Bytes the driver still holds are on their way in a read a wait has begun (Windows'
        // overlapped reads), or no read will come for them: they came while the driver was
        // setting its wait for arrivals again after a read. A read is begun (none if one is
        // under way) and waited for.
        if (driverQueued() <= 0)
            break;
        driverStartRead();
        if (!driverWaitForReadyRead(kPullMs))
            break;
    }
    check();
}

qint64 PolledDevice::bytesWaiting() {
    requireHearing();
    pull();
    return driverBytesAvailable();
}

QByteArray PolledDevice::read(qint64 count) {
    QByteArray data = driverRead(count);
    taken_ += data.size();
    check();
    return data;
}

bool PolledDevice::waitForBytes(qint64 count, int ms) {
    requireHearing();
    const qint64 until = clock_.msecs() + ms;
    while (bytesWaiting() < count) {
        const qint64 left = until - clock_.msecs();
        if (left <= 0)
            return false;
        driverWaitForReadyRead(static_cast<int>(std::min<qint64>(left, 20)));
        check();
    }
    return true;
}

bool PolledDevice::settleWrites(int ms) {
    const qint64 until = clock_.msecs() + ms;
    while (driverBytesToWrite() > 0) {
        const qint64 left = until - clock_.msecs();
        if (left <= 0)
            return false;
        driverWaitForBytesWritten(static_cast<int>(std::min<qint64>(left, 50)));
        check();
    }
    return true;
}

void PolledDevice::write(const QByteArray& bytes, bool wait) {
    // A driver that hands over one write at a time holds these bytes back until the earlier
    // write is confirmed, which only a wait does: unconfirmed, they would leave at some later
    // wait (or be dropped by a purge of unsent bytes) instead of now.
    if (!settleWrites(kWriteLimitMs))
        throw EComError(0, QStringLiteral("Timeout"));
    driverWrite(bytes);
    check();
    if (wait && !settleWrites(kWriteLimitMs))
        throw EComError(0, QStringLiteral("Timeout"));
}

void PolledDevice::purgeReceive() {
    // Reads the driver completed before the purge are taken first, or their bytes would turn
    // up after it.
    pull();
    // A read begun before the purge would deliver the old bytes after it: they are let in and
    // dropped with the rest.
    if (readsCompleteLate())
        while (driverWaitForReadyRead(kPullMs)) {
        }
    driverClear(Direction::Input);
    check();
}

void PolledDevice::purgeTransmit() {
    driverClear(Direction::Output);
    check();
}
