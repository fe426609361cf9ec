#pragma once

#include <QtGlobal>

#include <functional>

class Clock;

namespace cli {

// Runs the event loop until done() holds or the clock reaches deadlineMs (its msecs()); true
// when done() holds. Between the rounds of events the clock's delay lets time pass, so on a
// VirtualClock a wait for an answer that never comes ends at its deadline too.
bool runEventsUntil(Clock& clock, const std::function<bool()>& done, qint64 deadlineMs);

}  // namespace cli
