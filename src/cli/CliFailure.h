#pragma once

#include <QString>

namespace cli {

// Ends a command with its exit status and a one-line message on standard error.
struct Failure {
    int code;
    QString message;
};

}  // namespace cli
