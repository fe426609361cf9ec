#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

#include "cli/CliOutput.h"

class QTemporaryDir;

// Where the commands read and write besides their results: "-" for the standard streams, devices
// and FIFOs written as they are, regular files replaced only whole.
namespace cli {

// A path as the system writes it, for messages.
QString native(const QString& path);
// Writes a whole output file, or leaves the old one as it was.
void saveBytes(const QString& path, const QByteArray& bytes);

// "-": standard output for a writing command, standard input for a reading one.
bool isStdio(const QString& path);
// The target as messages name it: "standard output" for "-".
QString targetName(const QString& path);

// No output replaces what the command reads: a target that is one of inputs after links (the
// same file to the system, hard links too) is a usage error naming both. "-" and files not there
// yet are never an input.
void refuseOverwrite(const QString& target, const QStringList& inputs);

// Before anything long is done: a target that is an input is refused as above, one that cannot be
// written is a file failure naming it.
void checkTarget(const QString& path, const QStringList& inputs);

// write(file) makes a file of the command's output. A regular file (or a new one) is written by
// write itself, which replaces it only whole; standard output, a device or a FIFO gets the
// bytes write made in a temporary file, written to it as they are (never replaced by a file).
void writeTarget(const QString& path, const Io& io,
                 const std::function<void(const QString& file)>& write);

// The input of stats and convert: path itself, or for "-" a file of the kind format names
// ("input.csv", ...) holding standard input, in temp, which the caller keeps while it runs.
QString inputPath(const QString& path, const QString& format, const Io& io, QTemporaryDir& temp);

// Ends the command when Ctrl-C or SIGTERM came (exit status 130): nothing more goes to the meter
// or a file; state says what was and was not done.
void stopPoint(const QString& state);

}  // namespace cli
