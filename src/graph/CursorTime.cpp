#include "graph/CursorTime.h"

#include <QLocale>

#include "core/TypedTime.h"

namespace {

// Seconds since midnight of a time of day (86400 for 24:00).
std::optional<double> timeOfDay(const QString& text) {
    const auto ms = typedtime::timeOfDayMs(text.toLatin1(), true);
    if (!ms)
        return std::nullopt;
    return static_cast<double>(*ms) / 1000.0;
}

std::optional<QDate> dateOf(const QString& text) {
    QDate d = QDate::fromString(text, Qt::ISODate);
    if (!d.isValid()) {
        const QLocale loc;
        const QString format = loc.dateFormat(QLocale::ShortFormat);
        d = loc.toDate(text, format);
        // A two-digit year is of this century, as the windows write it.
        if (d.isValid() && !format.contains(QLatin1String("yyyy")) && d.year() < 2000)
            d = d.addYears(100);
    }
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

}  // namespace

std::optional<TDateTime> parseCursorTime(const QString& typed, TDateTime reference) {
    const QString text = typed.simplified();
    if (text.isEmpty())
        return std::nullopt;
    if (const auto s = timeOfDay(text); s && reference != 0)
        return tdt::fromDateTime(tdt::datePart(reference), QTime(0, 0)) + *s * tdt::kSecond;
    // A date, then the time: the date is everything before the first blank or the "T" of ISO.
    QString datePart, timePart;
    const qsizetype iso = text.indexOf(QLatin1Char('T'));
    if (iso == 10) {
        datePart = text.left(10);
        timePart = text.mid(11);
    } else {
        const qsizetype blank = text.indexOf(QLatin1Char(' '));
        if (blank < 0)
            return std::nullopt;
        datePart = text.left(blank);
        timePart = text.mid(blank + 1);
    }
    const auto date = dateOf(datePart);
    const auto s = timeOfDay(timePart.trimmed());
    if (!date || !s)
        return std::nullopt;
    return tdt::fromDateTime(*date, QTime(0, 0)) + *s * tdt::kSecond;
}
