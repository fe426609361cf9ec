#include "files/GraphFile.h"

#include <QFile>
#include <QtEndian>

#include "graph/GraphDocument.h"

namespace {
constexpr char kMarksMagic[4] = {'S', 'D', 'A', 'N'};
constexpr quint16 kMarksVersion = 1;
constexpr char kZoneMagic[4] = {'S', 'D', 'T', 'Z'};
constexpr quint16 kZoneVersion = 1;
constexpr char kWeightingMagic[4] = {'S', 'D', 'W', 'T'};
constexpr quint16 kWeightingVersion = 1;
constexpr qsizetype kTrailerHead = 12;

template <typename T>
void put(QByteArray& out, T v) {
    char b[sizeof(T)];
    qToLittleEndian(v, b);
    out.append(b, sizeof(T));
}
void putString(QByteArray& out, const std::string& s) {
    put<qint32>(out, static_cast<qint32>(s.size()));
    out.append(s.data(), static_cast<qsizetype>(s.size()));
}

class MarksReader {
public:
    explicit MarksReader(const QByteArray& b) : b_(b) {}
    template <typename T>
    bool get(T& v) {
        if (b_.size() - pos_ < static_cast<qsizetype>(sizeof(T)))
            return false;
        v = qFromLittleEndian<T>(b_.constData() + pos_);
        pos_ += sizeof(T);
        return true;
    }
    bool getString(std::string& s) {
        qint32 n = 0;
        if (!get(n) || n < 0 || n > b_.size() - pos_)
            return false;
        s.assign(b_.constData() + pos_, static_cast<std::size_t>(n));
        pos_ += n;
        return true;
    }
    // A count of items of at least min bytes each, checked against what is left.
    bool getCount(qint32& n, qsizetype min) {
        return get(n) && n >= 0 && n <= (b_.size() - pos_) / min;
    }
    bool atEnd() const { return pos_ == b_.size(); }

private:
    const QByteArray& b_;
    qsizetype pos_ = 0;
};

QByteArray trailer(const char (&magic)[4], quint16 version, const QByteArray& body) {
    QByteArray out(magic, 4);
    put<quint16>(out, version);
    put<quint16>(out, 0);
    put<quint32>(out, static_cast<quint32>(body.size()));
    return out + body;
}

// The body of a trailer with this magic and version; nothing when the head is another's.
std::optional<QByteArray> trailerBody(const QByteArray& bytes, const char (&magic)[4],
                                      quint16 version) {
    if (bytes.size() < kTrailerHead || !bytes.startsWith(QByteArrayView(magic, 4)))
        return std::nullopt;
    const auto v = qFromLittleEndian<quint16>(bytes.constData() + 4);
    const auto reserved = qFromLittleEndian<quint16>(bytes.constData() + 6);
    const auto length = qFromLittleEndian<quint32>(bytes.constData() + 8);
    // The reserved word is written as 0; anything else is no trailer of ours.
    if (v != version || reserved != 0 || length != static_cast<quint64>(bytes.size() - 12))
        return std::nullopt;
    return bytes.mid(kTrailerHead);
}
}  // namespace

QByteArray marksTrailer(const GraphMarks& marks) {
    QByteArray body;
    put<qint32>(body, static_cast<qint32>(marks.exclusions.size()));
    for (const analysis::Stretch& e : marks.exclusions) {
        put<qint64>(body, e.from);
        put<qint64>(body, e.to);
        putString(body, e.reason);
    }
    put<qint32>(body, static_cast<qint32>(marks.tasks.size()));
    for (const analysis::Task& t : marks.tasks) {
        putString(body, t.name);
        put<qint64>(body, t.from);
        put<qint64>(body, t.to);
        put<double>(body, t.hours);
    }
    return trailer(kMarksMagic, kMarksVersion, body);
}

QByteArray zoneTrailer(const GraphMarks& marks) {
    QByteArray body;
    put<double>(body, marks.intervalS);
    put<qint32>(body, static_cast<qint32>(marks.offsets.size()));
    for (const analysis::OffsetChange& c : marks.offsets) {
        put<qint64>(body, static_cast<qint64>(c.from));
        put<qint32>(body, c.seconds);
    }
    return trailer(kZoneMagic, kZoneVersion, body);
}

QByteArray weightingTrailer(char weighting) {
    return trailer(kWeightingMagic, kWeightingVersion, QByteArray(1, weighting));
}

std::optional<char> readWeightingTrailer(const QByteArray& bytes) {
    const std::optional<QByteArray> body = trailerBody(bytes, kWeightingMagic, kWeightingVersion);
    if (!body || body->size() != 1 || (body->at(0) != 'A' && body->at(0) != 'C'))
        return std::nullopt;
    return body->at(0);
}

std::optional<GraphMarks> readZoneTrailer(const QByteArray& bytes) {
    const std::optional<QByteArray> body = trailerBody(bytes, kZoneMagic, kZoneVersion);
    if (!body)
        return std::nullopt;
    MarksReader r(*body);
    GraphMarks m;
    qint32 n = 0;
    if (!r.get(m.intervalS) || !(m.intervalS >= 0 && m.intervalS <= 86400) || !r.getCount(n, 12))
        return std::nullopt;
    for (qint32 i = 0; i < n; ++i) {
        qint64 from = 0;
        qint32 seconds = 0;
        if (!(r.get(from) && r.get(seconds)) || from < 0 || seconds < -86400 || seconds > 86400 ||
            (!m.offsets.empty() && static_cast<qint64>(m.offsets.back().from) >= from))
            return std::nullopt;
        m.offsets.push_back({static_cast<std::size_t>(from), seconds});
    }
    if (!r.atEnd())
        return std::nullopt;
    return m;
}

GraphMarks readTrailers(const QByteArray& bytes) {
    GraphMarks out;
    // An older SonoDesk wrote the marks alone, up to the end.
    if (const auto m = readMarksTrailer(bytes))
        return *m;
    qsizetype at = 0;
    while (bytes.size() - at >= kTrailerHead) {
        const auto length = qFromLittleEndian<quint32>(bytes.constData() + at + 8);
        if (length > static_cast<quint64>(bytes.size() - at - kTrailerHead))
            break;
        const QByteArray one = bytes.mid(at, kTrailerHead + static_cast<qsizetype>(length));
        if (const auto m = readMarksTrailer(one)) {
            out.exclusions = m->exclusions;
            out.tasks = m->tasks;
        } else if (const auto z = readZoneTrailer(one)) {
            out.offsets = z->offsets;
            out.intervalS = z->intervalS;
        } else if (const auto w = readWeightingTrailer(one)) {
            out.weighting = *w;
        }
        at += one.size();
    }
    // Bytes beyond the last whole trailer: none of it is ours.
    if (at != bytes.size())
        return {};
    return out;
}

void takeMarks(GraphDocument& doc, GraphMarks&& marks) {
    doc.exclusions = std::move(marks.exclusions);
    doc.tasks = std::move(marks.tasks);
    doc.offsets = std::move(marks.offsets);
    doc.weighting = marks.weighting;
    if (!doc.offsets.empty())
        doc.nominalIntervalS = marks.intervalS;
}

std::optional<GraphMarks> readMarksTrailer(const QByteArray& bytes) {
    const std::optional<QByteArray> b = trailerBody(bytes, kMarksMagic, kMarksVersion);
    if (!b)
        return std::nullopt;
    const QByteArray& body = *b;
    MarksReader r(body);
    GraphMarks m;
    qint32 n = 0;
    if (!r.getCount(n, 20))
        return std::nullopt;
    for (qint32 i = 0; i < n; ++i) {
        analysis::Stretch e;
        if (!(r.get(e.from) && r.get(e.to) && r.getString(e.reason)) || e.to <= e.from)
            return std::nullopt;
        m.exclusions.push_back(std::move(e));
    }
    if (!r.getCount(n, 28))
        return std::nullopt;
    for (qint32 i = 0; i < n; ++i) {
        analysis::Task t;
        if (!(r.getString(t.name) && r.get(t.from) && r.get(t.to) && r.get(t.hours)) ||
            t.to <= t.from || !(t.hours > 0 && t.hours <= 24))
            return std::nullopt;
        m.tasks.push_back(std::move(t));
    }
    if (!r.atEnd())
        return std::nullopt;
    return m;
}

bool writeGraphFile(const GraphDocument& doc, const QString& path, QString* error, bool withMarks) {
    // A file of more points would be refused when read: it is not written.
    const qint64 points = static_cast<qint64>(doc.subsets()) * doc.points();
    if (points > kMaxGraphPoints) {
        if (error)
            *error = QStringLiteral(
                         "A graph file holds at most %L1 points and this graph has %L2: "
                         "save it as a TXT file instead.")
                         .arg(kMaxGraphPoints)
                         .arg(points);
        return false;
    }
    const QByteArray block = doc.saveState();
    const GraphMarks marks{doc.exclusions, doc.tasks, doc.offsets, doc.nominalIntervalS,
                           doc.weighting};
    QByteArray trailers;
    if (withMarks && !marks.empty())
        trailers += marksTrailer(marks);
    if (withMarks && !marks.offsets.empty())
        trailers += zoneTrailer(marks);
    if (withMarks && (doc.weighting == 'A' || doc.weighting == 'C'))
        trailers += weightingTrailer(doc.weighting);
    char length[4];
    qToLittleEndian(static_cast<quint32>(block.size()), length);
    if (const auto failed = saveWholeFile(path, {QByteArrayView(length, 4), block, trailers})) {
        if (error)
            *error = *failed;
        return false;
    }
    return true;
}

std::optional<QByteArray> readGraphBlock(const QString& path, QString* error, GraphMarks* marks) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = cannotOpenText(path, file.errorString());
        return std::nullopt;
    }
    char length[4];
    if (file.read(length, 4) != 4) {
        if (error)
            *error = streamReadError();
        return std::nullopt;
    }
    const quint32 n = qFromLittleEndian<quint32>(length);
    // The length is the file's word, not ours: check it against what is there first.
    if (static_cast<qint64>(n) > file.size() - 4) {
        if (error)
            *error = streamReadError();
        return std::nullopt;
    }
    QByteArray block = file.read(n);
    if (block.size() != static_cast<qsizetype>(n)) {
        if (error)
            *error = streamReadError();
        return std::nullopt;
    }
    if (marks) {
        // Marks are small: more than a few MiB after the block are no marks of ours.
        constexpr qint64 kMaxTrailer = 16 << 20;
        const qint64 rest = file.size() - 4 - n;
        *marks = rest > 0 && rest <= kMaxTrailer ? readTrailers(file.read(rest)) : GraphMarks{};
    }
    return block;
}
