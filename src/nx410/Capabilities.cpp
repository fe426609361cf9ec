/*
 * Holds one constant row per exchange, with the menu rows first in menu order. capabilities hands
 * out the whole table, and capability finds one row by its exchange.
 */
#include "nx410/Capabilities.h"

namespace nx410 {

namespace {
// Rows placed in MenuPlace::None have no menu name or caption, and Setup and Cali have no command
// line command.
constexpr Capability kCapabilities[] = {
    {Exchange::Download, MenuPlace::DataLogger, "LoadData1", "Load Data", "download"},
    {Exchange::Erase, MenuPlace::DataLogger, "EraseMemory1", "Erase Memory", "erase"},
    {Exchange::Setup, MenuPlace::DataLogger, "Setup1", "Setup", nullptr},
    {Exchange::Calibration, MenuPlace::DataLogger, "Cali1", "Cali", nullptr},
    {Exchange::Recall, MenuPlace::MenuBar, "RECALL1", "RECALL", "recall"},
    {Exchange::Search, MenuPlace::None, nullptr, nullptr, "ports"},
    {Exchange::Live, MenuPlace::None, nullptr, nullptr, "live"},
    {Exchange::Monitor, MenuPlace::None, nullptr, nullptr, "monitor"},
    {Exchange::Information, MenuPlace::None, nullptr, nullptr, "info"},
    {Exchange::SetClock, MenuPlace::None, nullptr, nullptr, "set-clock"},
    {Exchange::SetInterval, MenuPlace::None, nullptr, nullptr, "set-interval"},
};
}  // namespace

std::span<const Capability> capabilities() {
    return kCapabilities;
}

// A linear search of the eleven rows; the first row with the exchange wins.
const Capability& capability(Exchange exchange) {
    for (const Capability& c : kCapabilities)
        if (c.exchange == exchange)
            return c;
    // Every exchange has its row: the table above is the whole list.
    return kCapabilities[0];
}

}  // namespace nx410
