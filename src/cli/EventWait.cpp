#include "cli/EventWait.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "core/Clock.h"

namespace cli {

bool runEventsUntil(Clock& clock, const std::function<bool()>& done, qint64 deadlineMs) {
    // Short enough that an answer is taken up at once, long enough not to spin.
    constexpr quint32 kStepMs = 10;
    while (!done()) {
        if (clock.msecs() >= deadlineMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (done())
            return true;
        clock.delay(kStepMs);
    }
    return true;
}

}  // namespace cli
