#pragma once

#include <QString>

class QProcess;

// What the operating systems do differently, kept in one place: PlatformPosix.cpp and
// PlatformWindows.cpp implement it, and CMake builds the one that fits.
namespace platform {

// A new file for appends only (fails when it exists), not inherited by child programs; a file
// descriptor, or -1 with the reason in *error.
int createNewFile(const QString& path, QString* error);
// All n bytes, again after an interrupted write; false when the file takes no more.
[[nodiscard]] bool writeAll(int fd, const char* data, int n);
// What was written reaches the disk before this returns; false, and why, when it cannot.
[[nodiscard]] bool syncFile(int fd, QString* error = nullptr);
// Closes the file; false, and why, when the system reports an error (a write it had deferred).
[[nodiscard]] bool closeFile(int fd, QString* error = nullptr);

// The computer's memory in bytes; 0 when the system does not tell.
qint64 physicalMemoryBytes();

// Tells this user's programs from another user's on the same computer (the name of the
// single-instance channel carries it).
QString userTag();

// Another program that has the serial device open, as "process 1234 (minicom)"; empty when none
// is known. A program that also holds a pseudo-terminal's master serves the pair (a simulated
// meter) and does not count. Linux looks through /proc; elsewhere the open itself refuses.
QString portHolder(const QString& device);
// Opens the device and closes it at once, without line settings; false, and why, when it cannot.
bool canOpenDevice(const QString& device, QString* why);

// A serial port's name as this system's own programs show it: Windows' "COM3" for "\\.\COM3"
// or "com3"; elsewhere the device's path as given.
QString shownPortName(const QString& name);
// The port the help's examples name: "COM3" on Windows, "/dev/ttyUSB0" elsewhere.
QString examplePort();

// Text written to a console shows as UTF-8 for as long as the object lives: Windows' console
// output code page is UTF-8 meanwhile, and the console's own again afterwards (the console
// outlives the program). Nothing to do elsewhere.
class Utf8Console {
public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    [[maybe_unused]] unsigned previous_ = 0;  // read on Windows only
};

// Bytes a serial device's driver has received and no read has taken yet (the device's handle
// as QSerialPort::handle() gives it); 0 when the system does not tell.
qint64 serialInputQueued(qintptr handle);

// The process runs the user's command line through the system's shell (/bin/sh -c, cmd.exe /c),
// its standard output on our standard error, its standard input empty. Set before start.
void runThroughShell(QProcess& process, const QString& commandLine);

// Standard input and output carry bytes as they are: no CR before each line end on Windows,
// so that a result is the same file on every system.
void binaryStandardStreams();

// The folder of the system's font files, for a program that paints text with no display (Qt's
// offscreen platform reads fonts from a folder on Windows); empty where the system's font
// configuration finds them.
QString fontFolder();

// Calls stop on Ctrl-C, Ctrl-Break, a termination signal, the console closing or the system
// shutting down, so that the command ends as if asked to, with the exit status a shell gives a
// program killed so: 130 for an interrupt (Ctrl-C, Ctrl-Break, SIGINT), 143 for a termination
// (SIGTERM, the console closing, the system shutting down). stop must only set a flag.
void onStopRequest(void (*stop)(int exitStatus));

// A write to a pipe whose reader went away fails (EPIPE) instead of killing the program, so that
// the command ends through its own clean-up; nothing to do where no such signal exists.
void failWritesToClosedPipes();

}  // namespace platform
