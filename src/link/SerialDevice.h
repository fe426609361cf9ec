#pragma once

#include <vector>

#include "link/TComPort.h"

// Opens a system serial device with the live link's line settings: 9600 baud, 8 data bits, no
// parity, 1 stop bit, DTR off, RTS on, exclusive. A device another program has open is left
// alone (EComError "Device or resource busy"), also when that program took no lock.
std::unique_ptr<ComDevice> openSerialDevice(const QString& name);

// Whether the device can be opened now: opened and closed at once, without line settings. Made
// to run on a thread of its own, as an open can block for seconds (a Bluetooth serial port whose
// partner is away); false, and why, when it cannot.
bool probeSerialDevice(const QString& name, QString* why = nullptr);

// Another program that has the device open, as "process 1234 (minicom)"; empty when none is
// known. A program that also holds a pseudo-terminal's master serves the pair (a simulated
// meter) and does not count. Linux only; empty elsewhere.
QString otherHolderOf(const QString& device);

// A serial port as the system lists it: the name the program opens it by, and the system's
// description of it.
struct SerialPortEntry {
    QString name;
    QString description;
};
// The system's serial ports, in the order the system reports them.
std::vector<SerialPortEntry> listSerialPorts();
// Their names: what the search tries and the port list shows.
QStringList systemSerialPorts();
