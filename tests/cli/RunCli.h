#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "cli/CliCommands.h"

// sonodesk-cli run in this process, its standard streams caught; input is its standard input.
struct Result {
    int code = -1;
    QString out, err;
};

inline Result runCli(const QStringList& argv, const QByteArray& input = {}) {
    QByteArray out, err;
    const cli::Io io{[&](QByteArrayView b) { out.append(b); },
                     [&](QByteArrayView b) { err.append(b); }, [&input] { return input; }};
    Result r;
    r.code = cli::run(argv, io);
    r.out = QString::fromUtf8(out);
    r.err = QString::fromUtf8(err);
    return r;
}
