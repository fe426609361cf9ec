#include "graph/CursorTime.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

// "H:mm", "H:mm:ss" or with tenths, with or without AM/PM; seconds since midnight (86400 for
// 24:00).
std::optional<double> timeOfDay(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,3}))?)?\\s*([AaPp][Mm])?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int h = m.captured(1).toInt();
    const int min = m.captured(2).toInt();
    const int s = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    const QString fraction = m.captured(4);
    const double part = fraction.isEmpty() ? 0 : (QStringLiteral("0.") + fraction).toDouble();
    const QString half = m.captured(5).toLower();
    if (!half.isEmpty()) {
        if (h < 1 || h > 12)
            return std::nullopt;
        h = h % 12 + (half == QLatin1String("pm") ? 12 : 0);
    }
    if (min > 59 || s > 59)
        return std::nullopt;
    const double seconds = h * 3600.0 + min * 60.0 + s + part;
    if (h > 24 || seconds > 86400)
        return std::nullopt;
    return seconds;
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
