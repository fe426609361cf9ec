#include "core/LocaleText.h"

#include <algorithm>
#include <cmath>

#include <QLocale>

namespace localetext {

std::optional<qint64> roundedLevel(double value, int decimals) {
    if (!std::isfinite(value) || std::fabs(value) >= 1e12 || decimals < 0 || decimals > 3)
        return std::nullopt;
    // A float's error at 140 dB is some 1e-5: the fourth decimal holds the level as written.
    const qint64 tenThousandths = std::llround(value * 10000.0);
    qint64 unit = 1;
    for (int d = decimals; d < 4; ++d)
        unit *= 10;
    // Integer division truncates toward zero: half a unit added away from zero rounds so.
    const qint64 half = unit / 2;
    return (tenThousandths >= 0 ? tenThousandths + half : tenThousandths - half) / unit;
}

QByteArray levelText(double value, int decimals, char decimal) {
    const std::optional<qint64> units = roundedLevel(value, decimals);
    if (!units) {
        QByteArray s = QByteArray::number(value, 'f', decimals);
        s.replace('.', decimal);
        return s;
    }
    qint64 scale = 1;
    for (int d = 0; d < decimals; ++d)
        scale *= 10;
    const qint64 whole = *units < 0 ? -*units : *units;
    QByteArray s;
    if (*units < 0)
        s += '-';
    s += QByteArray::number(whole / scale);
    if (decimals > 0) {
        s += decimal;
        s += QByteArray::number(whole % scale).rightJustified(decimals, '0');
    }
    return s;
}

int tableDecimals(double value) {
    const std::optional<qint64> hundredths = roundedLevel(value, 2);
    return hundredths && *hundredths % 10 != 0 ? 2 : 1;
}

QString fixed1(double value) {
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    // Rounded by the one rule first; the locale then only writes the tenths it is given.
    const std::optional<qint64> tenths = roundedLevel(value, 1);
    return loc.toString(tenths ? static_cast<double>(*tenths) / 10.0 : value, 'f', 1);
}

QString longTimeFormat() {
    QString f = QLocale().timeFormat(QLocale::LongFormat);
    // A wall-clock time from the meter has no zone; drop "t" (and its blanks) from the format.
    QString out;
    bool quoted = false;
    for (QChar c : f) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.trimmed();
}

QString hoursText(double hours, int decimals, bool inLocale) {
    int shown = decimals;
    if (hours > 0 && hours < 1)
        shown = std::max(decimals, 2 - static_cast<int>(std::floor(std::log10(hours))));
    QString text = QString::number(hours, 'f', shown);
    while (shown > decimals && text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
        --shown;
    }
    if (!inLocale)
        return text;
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    text = l.toString(hours, 'f', shown);
    // Under 6 minutes the hours are hard to read: the seconds or minutes beside them.
    if (hours > 0 && hours < 0.1) {
        const double s = hours * 3600;
        text += s < 60 ? QStringLiteral(" (%1 s)").arg(l.toString(s, 'f', 1))
                       : QStringLiteral(" (%1 min)").arg(l.toString(s / 60, 'f', 1));
    }
    return text;
}

QString dateText(TDateTime value) {
    return QLocale().toString(tdt::datePart(value), QLocale::ShortFormat);
}

QString timeText(TDateTime value) {
    return QLocale().toString(tdt::timePart(value), longTimeFormat());
}

QString timeTextTenths(TDateTime value) {
    const double tenths = std::round(value * 864000.0);
    const TDateTime rounded = tenths / 864000.0;
    const int digit = static_cast<int>(std::fmod(tenths, 10.0));
    // The seconds field gets its tenths; quoted, so the format reads them as text.
    QString format = longTimeFormat();
    const qsizetype s = format.indexOf(QLatin1String("ss"));
    if (s < 0)
        return timeText(value);
    format.insert(s + 2, QLatin1Char('\'') + QLocale().decimalPoint() + QString::number(digit) +
                             QLatin1Char('\''));
    return QLocale().toString(tdt::timePart(rounded), format);
}

QString dateTimeText(TDateTime value) {
    return dateText(value) + QLatin1Char(' ') + timeText(value);
}

double toDouble(const QString& text, bool* ok) {
    QLocale loc;
    loc.setNumberOptions(QLocale::RejectGroupSeparator);
    bool parsed = false;
    const double v = loc.toDouble(text.trimmed(), &parsed);
    // "nan" and "inf" parse, but are no numbers a user means.
    const bool finite = parsed && std::isfinite(v);
    if (ok)
        *ok = finite;
    return finite ? v : 0.0;
}

QString notANumberText(const QString& text) {
    return QStringLiteral("'%1' is not a valid floating point value").arg(text);
}

}  // namespace localetext
