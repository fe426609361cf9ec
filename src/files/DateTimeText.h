#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

#include "core/TDateTime.h"

// Dates, times and levels in text files, fast enough for a million lines: the locale's short
// date format is compiled once, and the date text of the last day is remembered.

class TextLineFormatter {
public:
    explicit TextLineFormatter(const QLocale& locale = QLocale());
    // date, separator, hh:mm:ss (milliseconds dropped), separator, level as a table keeps it.
    void appendPointLine(QByteArray& out, TDateTime t, float level, char separator);
    QByteArray dateText(TDateTime t);

private:
    QLocale locale_;
    char decimal_;
    qint64 cachedDay_ = std::numeric_limits<qint64>::min();
    QByteArray cachedDate_;
};

// A level as a table keeps it: two decimals where it has hundredths, else one.
void appendTableLevel(QByteArray& out, double value, char decimal);

class DateTimeReader {
public:
    explicit DateTimeReader(const QLocale& locale = QLocale());
    // Dates in the given format instead of the locale's short one: d, dd, M, MM, yy, yyyy and
    // the characters between them ("dd.MM.yyyy").
    DateTimeReader(const QLocale& locale, const QString& dateFormat);
    // The reader of a table that names no date format (the list window's): the locale's short
    // format, or, where that has names (the C locale's), M/d/yy; the names read as well.
    static DateTimeReader forTable(const QLocale& locale = QLocale());
    // Whether a date format has a day, a month and a year in numbers, as the reader needs.
    static bool isNumericDateFormat(const QString& format);
    // A date in the short format (a two-digit year taken within 50 years of now), a date as the
    // C locale writes it ("10 Dec 2026"), or an ISO 8601 date (2024-03-15), and a time of day
    // ("10:15:30", "10:15", "10:15:30.250", "10:15:30 PM").
    std::optional<TDateTime> parse(QByteArrayView date, QByteArrayView time);
    // An ISO 8601 date and time in one field: "2024-03-15T14:30:05", with a space for the T or
    // milliseconds ("14:30:05.250") as well.
    std::optional<TDateTime> parseIso(QByteArrayView dateTime);
    std::optional<double> number(QByteArrayView text) const;
    // The date format the reader takes besides ISO 8601 ("M/d/yy").
    QString dateFormat() const { return format_; }
    // The message for a date and time that does not convert.
    static QString invalidText(const QString& text);

    // Which of day and month comes first in the numeric dates read, and what decided it.
    enum class OrderBy {
        None,       // no numeric date with a day and a month read
        Named,      // the format was named (--date-format)
        Table,      // a date reads only in this order (a day over 12)
        Mixed,      // dates read only in one order and others only in the other
        Ambiguous,  // every date reads in both orders, differently
        Same        // every date reads alike in both orders (its day is its month)
    };
    struct DateOrder {
        QString format;  // the format taken ("dd/MM/yyyy")
        bool dayFirst = true;
        OrderBy by = OrderBy::None;
        QByteArray deciding;   // a date that reads only in the order taken
        QByteArray other;      // a date that reads only in the other order
        bool swapped = false;  // day and month were turned from the locale's order
    };
    DateOrder dateOrder() const;
    // The table's own dates read only in the other order, none in this one: read it again so.
    bool otherOrderDecides() const;
    // Day and month change places in the format; what was seen of the order is forgotten.
    void swapDayAndMonth();
    // "dates read day first (dd/MM/yyyy), as the table's own dates decide: 13/04/26 has a day
    // over 12", or that the table is ambiguous or mixed; empty where there is nothing to tell:
    // the format was named, every date reads alike either way, or no date was numeric.
    static QString dateOrderText(const DateOrder& o);
    // "day first, dd/MM/yyyy, decided by the table": the JSON keys' values.
    static const char* orderByKey(OrderBy by);

private:
    void compile(const QString& format);
    std::optional<TDateTime> parseTime(qint64 days, QByteArrayView time) const;
    struct Token {
        char kind;  // 'd', 'M', 'y' or 0 for a literal
        int width;
        char literal;
    };
    // The format's fields and separators; none for a format with names of months or days.
    static std::vector<Token> tokensOf(const QString& format);
    std::optional<qint64> parseDate(QByteArrayView date);
    std::vector<Token> tokens_;
    QString format_;
    // The format the locale's own reading is given: format_, or the locale's when that has names.
    QString localeFormat_;
    QLocale locale_;
    char decimal_;
    int pivotYear_;
    QByteArray lastDate_;
    qint64 lastDays_ = 0;
    bool lastValid_ = false;
    bool lastKnown_ = false;
    // The locale's own reading of dates (names of months, long formats) is slow: once it has
    // failed often without ever succeeding, the table is taken to have none of those.
    int localeFailures_ = 0;
    bool localeSucceeded_ = false;
    // What the numeric dates read tell of the order of day and month.
    bool named_ = false;
    bool swapped_ = false;
    std::int64_t onlyThis_ = 0, onlyOther_ = 0, both_ = 0, same_ = 0;
    QByteArray firstOnlyThis_, firstOnlyOther_;
    void noteOrder(QByteArrayView date, int y, int m, int d);
};
