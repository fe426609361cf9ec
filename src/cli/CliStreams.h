#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "cli/CliFailure.h"
#include "cli/CliOutput.h"

class QTemporaryDir;

// Where the commands read and write besides their results: "-" for the standard streams, devices
// and FIFOs written as they are, regular files replaced only whole.
namespace cli {

// A path as the system writes it, for messages.
QString native(const QString& path);
// Writes a whole output file, or leaves the old one as it was.
void saveBytes(const QString& path, const QByteArray& bytes);
// The failure of a file a writer of the windows could not save: exit status 3, "cannot write
// NAME: " and the system's reason, without the words the windows put before it.
Failure writeFailure(const QString& name, const QString& error);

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

// Carries bytes of a command's output as they are made.
using Put = std::function<void(QByteArrayView bytes)>;

// make(put) makes the command's output and hands it to put as it goes. A regular file (or a new
// one) gets it whole, replacing the old one only when complete; standard output, a device or a
// FIFO get it as it comes, so a reader sees the first lines at once and nothing is kept on the
// disk meanwhile. Output that can no longer go anywhere (a closed pipe, Ctrl-C) ends the command.
void streamTarget(const QString& path, const Io& io,
                  const std::function<void(const Put& put)>& make);

// write(file) makes a file of the command's output. A regular file (or a new one) is written by
// write itself, which replaces it only whole; standard output, a device or a FIFO gets the
// bytes write made in a temporary file, written to it as they are (never replaced by a file); the
// temporary folder goes on every way out. For writers that can only write a file by its name.
void writeTarget(const QString& path, const Io& io,
                 const std::function<void(const QString& file)>& write);

// The input of stats and convert: path itself, or for "-" a file of the kind format names
// ("input.csv", ...) holding standard input, in a temporary folder made into temp only then,
// which the caller keeps while it runs.
QString inputPath(const QString& path, const QString& format, const Io& io,
                  std::unique_ptr<QTemporaryDir>& temp);

// Ends the command when Ctrl-C or SIGTERM came (exit status 130): nothing more goes to the meter
// or a file; state says what was and was not done.
void stopPoint(const QString& state);

}  // namespace cli
