#pragma once

#include <QString>

#include <optional>

#include "core/TDateTime.h"

// A cursor time typed by the user: a date and time as the windows show them (the locale's short
// date and long time, or ISO 8601 "2026-12-10 10:30:00"), or a time of the reference's day alone
// ("10:30", "10:30:15", "2:30 PM"; "24:00" is the midnight that ends that day). Blanks around
// are ignored; nullopt for anything else.
std::optional<TDateTime> parseCursorTime(const QString& text, TDateTime reference);
