#include "files/TextFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "core/SaveFile.h"
#include "files/DateTimeText.h"
#include "files/ListGridModel.h"
#include "files/TableReader.h"
#include "graph/GraphDocument.h"
#include "graph/Recording.h"

std::optional<LineRange> rangeFromTexts(bool all, const QString& from, const QString& to,
                                        int count) {
    count = std::max(count, 0);
    if (all)
        return LineRange{1, count};
    bool okFrom = false, okTo = false;
    // Wide enough that no typed integer overflows before it is clamped to the count.
    const qlonglong a = from.trimmed().toLongLong(&okFrom);
    const qlonglong b = to.trimmed().toLongLong(&okTo);
    if (!okFrom || !okTo || a == std::numeric_limits<qlonglong>::min() ||
        b == std::numeric_limits<qlonglong>::min())
        return std::nullopt;
    qlonglong first = std::abs(a), last = std::abs(b);
    if (last < first)
        std::swap(first, last);
    first = std::clamp<qlonglong>(first, 1, static_cast<qlonglong>(count) + 1);
    last = std::min<qlonglong>(last, count);
    return LineRange{static_cast<int>(first), static_cast<int>(last)};
}

namespace {
// Writes lines through a buffer into a file that replaces the old one only when complete.
class LineWriter {
public:
    explicit LineWriter(const QString& path) : path_(path), file_(path) {
        ok_ = opened_ = file_.open();
        buffer_.reserve(kChunk + 512);
    }
    bool ok() const { return ok_; }
    QByteArray& line() { return buffer_; }
    void endLine() {
        buffer_.append("\r\n", 2);
        if (buffer_.size() >= kChunk)
            flush();
    }
    // The lines written, or -1 with why in *error when the file could not be made whole.
    int commit(int lines, QString* error) {
        flush();
        if (ok_ && file_.commit())
            return lines;
        if (error)
            *error = opened_ ? streamWriteError(file_.reason())
                             : cannotCreateText(path_, file_.reason());
        return -1;
    }
    // Leaves an existing file as it was.
    void cancel() { file_.cancel(); }

private:
    static constexpr qsizetype kChunk = 1 << 16;
    void flush() {
        if (ok_ && !buffer_.isEmpty() && !file_.write(buffer_))
            ok_ = false;
        buffer_.clear();
    }
    QString path_;
    WholeFileWriter file_;
    QByteArray buffer_;
    bool ok_ = false;
    bool opened_ = false;
};
}  // namespace

QString csvRefusalText(const QLocale& locale) {
    if (locale.decimalPoint() == QLatin1String(","))
        return QStringLiteral(
            "A CSV file is not written where numbers have a decimal comma: "
            "\"63,4\" would read back as 63 and 4. Save it as a TXT file "
            "(separated by tab) instead.");
    if (locale.dateFormat(QLocale::ShortFormat).contains(QLatin1Char(',')))
        return QStringLiteral(
            "A CSV file is not written where dates hold a comma: each date "
            "would read back as two fields. Save it as a TXT file (separated "
            "by tab) instead.");
    return {};
}

namespace {
bool rowsHold(const ListGridModel& grid, LineRange range, char separator) {
    QByteArray scratch;
    const int lastRow = std::min(range.last, grid.RowCount() - 1);
    for (int r = std::max(range.first, 1); r <= lastRow; ++r)
        for (int c = 1; c < grid.ColCount(); ++c)
            if (grid.cellView(c, r, scratch).contains(separator))
                return true;
    return false;
}
}  // namespace

QString gridCsvRefusalText(const ListGridModel& grid, LineRange range) {
    if (!rowsHold(grid, range, ','))
        return {};
    return QStringLiteral(
        "A CSV file cannot hold these rows: some of their cells hold a comma "
        "(such as \"63,4\") and would read back as two fields. Save them as "
        "a TXT file (separated by tab) instead.");
}

int exportGraphText(const GraphDocument& doc, const QString& path, char separator, LineRange range,
                    const LineProgress& progress, QString* error) {
    if (separator == ',' && !csvRefusalText().isEmpty())
        return -1;
    LineWriter out(path);
    if (!out.ok())
        return out.commit(0, error);
    TextLineFormatter format;
    int lines = 0;
    // The never-written tail (X 0 up to the end) is left out; earlier places without a time are
    // skipped one by one.
    int last = std::min(range.last, doc.points());
    while (last > 0 && doc.x(0, last - 1) == 0)
        --last;
    for (int i = range.first - 1; i >= 0 && i < last; ++i) {
        const double t = doc.x(0, i);
        if (t == 0)
            continue;
        format.appendPointLine(out.line(), t, doc.y(0, i), separator);
        // C-weighted levels say so in a column of their own, which the table reader takes.
        if (doc.weighting == 'C')
            out.line().append(separator).append('C');
        out.endLine();
        ++lines;
        if (progress && !progress(lines))
            break;
    }
    return out.commit(lines, error);
}

int timedPoints(const GraphDocument& doc) {
    int n = 0;
    for (int i = 0; i < doc.points(); ++i)
        n += doc.x(0, i) != 0;
    return n;
}

TextCoverage textCoverage(const GraphDocument& doc, int lines) {
    if (lines != timedPoints(doc))
        return TextCoverage::Part;
    // The whole second each point's time is written as; two neighbours in one second read back
    // as one time.
    const auto second = [](double t) {
        return std::floor(std::llround(t * tdt::kMsPerDay) / 1000.0);
    };
    double previous = -1;
    for (int i = 0; i < doc.points(); ++i) {
        const double t = doc.x(0, i);
        if (t == 0)
            continue;
        const double s = second(t);
        if (s == previous)
            return TextCoverage::SecondsMerged;
        previous = s;
    }
    return TextCoverage::Whole;
}

QString secondsMergedText(const GraphDocument& doc) {
    const double interval = doc.nominalIntervalS > 0 ? doc.nominalIntervalS
                                                     : analysis::seconds(doc.timeline().nominal());
    return QStringLiteral(
               "times to the second: a %1 s recording will not read back whole; save a "
               "graph file or use CSV with milliseconds")
        .arg(rateText(interval));
}

char gridSeparatorFor(const QString& path) {
    return path.right(3).toLower() == QLatin1String("csv") ? ',' : '\t';
}

int exportGridText(const ListGridModel& grid, const QString& path, char separator, LineRange range,
                   const LineProgress& progress, QString* error) {
    LineWriter out(path);
    if (!out.ok())
        return out.commit(0, error);
    int lines = 0;
    QByteArray scratch;
    const int lastRow = std::min(range.last, grid.RowCount() - 1);
    for (int r = std::max(range.first, 1); r <= lastRow; ++r) {
        for (int c = 1; c < grid.ColCount(); ++c) {
            const QByteArrayView cell = grid.cellView(c, r, scratch);
            if (cell.contains(separator)) {
                out.cancel();
                return -1;
            }
            out.line().append(cell.data(), cell.size());
            out.line().append(separator);
        }
        out.endLine();
        ++lines;
        if (progress && !progress(lines))
            break;
    }
    return out.commit(lines, error);
}

namespace {
// Bytes of the character at p as UTF-8 decodes it: a whole, well-formed sequence, or one byte
// for anything else (an invalid byte is one character, as a Latin-1 '°' or 'µ' would be).
int utf8CharBytes(const unsigned char* p, const unsigned char* end) {
    const unsigned c = p[0];
    int n = 1;
    unsigned lowest = 0;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        lowest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        lowest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        lowest = 0x10000;
    } else {
        return 1;
    }
    if (end - p < n)
        return 1;
    unsigned code = c & (0x7F >> n);
    for (int k = 1; k < n; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 1;
        code = (code << 6) | (p[k] & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not characters.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 1;
    return n;
}
}  // namespace

qsizetype bytesOfChars(const char* p, const char* end, int n) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    const auto* e = reinterpret_cast<const unsigned char*>(end);
    const unsigned char* q = b;
    for (int chars = 0; chars < n; ++chars) {
        if (q >= e)
            return -1;
        q += utf8CharBytes(q, e);
    }
    return q < e ? q - b : -1;
}

namespace {
// The separator of the first reading among the first lines, as the table reader finds it.
char foundSeparator(const QByteArray& data, char preferred) {
    DateTimeReader dates;
    table::Parser parser(dates, preferred);
    constexpr std::int64_t kLooked = 4096;
    bool found = false;
    table::LineCutter cutter([&](QByteArrayView line, std::int64_t number) {
        if (!found && number <= kLooked && parser.line(line, number))
            found = true;
    });
    cutter.feed(QByteArrayView(data).first(std::min<qsizetype>(data.size(), 1 << 20)));
    cutter.finish();
    return parser.separator();
}
}  // namespace

ImportResult importText(const QString& path, char separator, ListGridModel& grid,
                        const LineProgress& progress, bool detectSeparator) {
    ImportResult result;
    // Only a regular file: a device or a link to one (/dev/zero, a tty) never ends.
    if (!QFileInfo(path).isFile())
        return result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    result.opened = true;
    // Read in chunks as the lines are taken, into a buffer that never moves.
    constexpr qint64 kChunk = 4 << 20;
    QByteArray data;
    data.reserve(static_cast<qsizetype>(std::max<qint64>(file.size(), 0)) + 1);
    bool atEnd = false;
    const auto readMore = [&] {
        const qint64 left = file.size() - file.pos();
        if (atEnd || left <= 0) {
            atEnd = true;
            return false;
        }
        // Never past what the file holds: the buffer was reserved for it and must not move.
        const qint64 want = std::min(kChunk, left);
        const qsizetype before = data.size();
        data.resize(before + static_cast<qsizetype>(want));
        const qint64 n = file.read(data.data() + before, want);
        data.resize(before + std::max<qint64>(n, 0));
        if (n <= 0)
            atEnd = true;
        return n > 0;
    };
    readMore();
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        // A spreadsheet's "Unicode text" (UTF-16 with its mark): the rows are of its UTF-8.
        while (readMore()) {
        }
        QStringDecoder utf16(data.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                         : QStringDecoder::Utf16BE);
        data = QString(utf16.decode(QByteArrayView(data).sliced(2))).toUtf8();
        atEnd = true;
    }
    qsizetype start = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    grid.beginBulk();
    int count = 0;
    for (;;) {
        const char* base = data.constData();
        const char* nl =
            start < data.size()
                ? static_cast<const char*>(std::memchr(
                      base + start, '\n', static_cast<std::size_t>(data.size() - start)))
                : nullptr;
        if (!nl && readMore())
            continue;  // the line goes on in the next chunk
        if (start >= data.size())
            break;
        base = data.constData();
        if (nl && std::memchr(base + start, '"', static_cast<std::size_t>(nl - (base + start)))) {
            // A quoted field may hold line ends: the row runs to the record's end, unless the
            // quote stays open longer than a record is held (a stray quote: its line alone).
            const char* dataEnd = base + data.size();
            table::RecordScan scan;
            const char* limit = std::min(dataEnd, base + start + table::LineCutter::kMaxHeld + 1);
            const char* e = scan.end(base + start, limit);
            if (!e && limit == dataEnd && readMore())
                continue;
            base = data.constData();
            if (e)
                nl = e;
        }
        const char* p = base + start;
        const char* lineEnd = nl ? nl : base + data.size();
        const qsizetype next = nl ? (nl - base) + 1 : data.size();
        if (lineEnd > p && lineEnd[-1] == '\r')
            --lineEnd;
        // Every line is a row, whatever its length or fields; the table reader judges them.
        const auto length = static_cast<int>(std::min<qsizetype>(lineEnd - p, INT_MAX));
        // A grid counts its rows in int: a file of billions of lines ends at the last one.
        if (count == std::numeric_limits<int>::max() - 1)
            break;
        ++count;
        if (progress && !progress(count))
            break;
        grid.setLine(count, start, length);
        result.rows = count;
        start = next;
    }
    grid.endBulk();
    // The model keeps what was read; the buffer keeps its place, so the rows' offsets hold.
    data.squeeze();
    const char found = detectSeparator ? foundSeparator(data, separator) : separator;
    grid.setSource(std::move(data), found);
    return result;
}
