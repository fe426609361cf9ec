#pragma once

#include <span>

// What the meter can do, once: each exchange with where the user finds it, the main window's
// item (its objectName and caption, in menu order) and the command line's command. The menus
// and the command line's meter commands are made from this table.
namespace nx410 {

enum class Exchange {
    Search,       // which port the meter is on
    Live,         // the live stream
    Download,     // the logger memory
    Erase,        // the logger memory erased
    Setup,        // clock, interval, information, memory test
    Calibration,  // the calibration pair (service only)
    Recall,       // the readings stored with MEM
    Information,  // firmware, clock, interval, data sets, free memory
    SetClock,
    SetInterval,
    Monitor,  // the live stream, unattended
};

// Where the main window offers an exchange.
enum class MenuPlace {
    None,
    DataLogger,  // an item of the "&Data Logger" menu
    MenuBar,     // a command of the menu bar itself, with no items
};

struct Capability {
    Exchange exchange;
    MenuPlace place;
    const char* menuName;     // the item's objectName; nullptr where there is none
    const char* menuCaption;  // as the user sees it
    const char* command;      // sonodesk-cli's command; nullptr where there is none
};

// Those offered in the menus first, in the menus' order.
std::span<const Capability> capabilities();
const Capability& capability(Exchange exchange);

}  // namespace nx410
