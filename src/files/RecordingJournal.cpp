/*
 * Keeps a recording on disk as it is taken. create finds an unused file name in the journal
 * folder, locks it, and writes and syncs a 28-byte header that carries its own checksum; only then
 * does it build the journal, whose thread syncs the file after append has written. Each append
 * writes one 24-byte record ending in a 32-bit FNV-1a hash of its other bytes, and read walks the
 * records until the first whose hash fails. The first failed write, sync or close is kept as the
 * journal's failure, and every later append and sync returns false. A lock file beside each
 * journal tells the journals of running programs from those left behind.
 */
#include "files/RecordingJournal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

#include "core/Platform.h"

namespace {

// create always writes the first magic, with 24-byte records holding an offset; read also accepts
// the second, with 20-byte records.
constexpr char kMagic[4] = {'S', 'D', 'J', '2'};
constexpr char kMagicWithoutOffset[4] = {'S', 'D', 'J', '1'};
// The offset field of a sample without one.
constexpr qint32 kNoOffset = std::numeric_limits<qint32>::min();

// The header and each record end in this hash of all the bytes before it.
quint32 fnv1a(const char* p, int n) {
    quint32 h = 2166136261u;
    for (int i = 0; i < n; ++i) {
        h ^= static_cast<unsigned char>(p[i]);
        h *= 16777619u;
    }
    return h;
}

// Every field is stored little-endian and p moves past it; doubles and floats are stored as their
// bit patterns.
template <typename T>
void put(char*& p, T v) {
    qToLittleEndian(v, p);
    p += sizeof(T);
}
template <typename T>
T take(const char*& p) {
    const T v = qFromLittleEndian<T>(p);
    p += sizeof(T);
    return v;
}
void putDouble(char*& p, double v) {
    put(p, std::bit_cast<quint64>(v));
}
double takeDouble(const char*& p) {
    return std::bit_cast<double>(take<quint64>(p));
}
void putFloat(char*& p, float v) {
    put(p, std::bit_cast<quint32>(v));
}
float takeFloat(const char*& p) {
    return std::bit_cast<float>(take<quint32>(p));
}

QString lockPathFor(const QString& path) {
    return path + QStringLiteral(".lock");
}

}  // namespace

QString RecordingJournal::folder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/journal");
}

RecordingJournal::RecordingJournal(QString path, std::unique_ptr<QLockFile> lock, int fd,
                                   SyncFile sync)
    : path_(std::move(path)), lock_(std::move(lock)), fd_(fd), sync_(std::move(sync)) {
    // Only a journal with an open file gets a sync thread; an adopted one (fd -1) has none.
    if (fd_ >= 0)
        syncer_ = std::thread([this] { syncLoop(); });
}

std::unique_ptr<RecordingJournal> RecordingJournal::create(const Header& h, QString* error,
                                                           SyncFile sync) {
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    const QString dir = folder();
    if (!QDir().mkpath(dir))
        return fail(
            QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(dir)));
    // One file per recording: a name no other recording of this or another run has.
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
    QString path;
    auto lock = std::unique_ptr<QLockFile>();
    // Up to 100 names share one millisecond stamp, told apart by k. A name that exists, or whose
    // lock is held, is passed over; tryLock(0) does not wait.
    for (int k = 0; k < 100; ++k) {
        path = QStringLiteral("%1/recording-%2-%3.sdj").arg(dir, stamp).arg(k);
        if (QFileInfo::exists(path))
            continue;
        lock = std::make_unique<QLockFile>(lockPathFor(path));
        lock->setStaleLockTime(0);
        if (lock->tryLock(0))
            break;
        lock.reset();
    }
    if (!lock)
        return fail(
            QStringLiteral("Cannot lock a journal in %1").arg(QDir::toNativeSeparators(dir)));
    QString why;
    const int fd = platform::createNewFile(path, &why);
    if (fd < 0)
        return fail(
            QStringLiteral("Cannot create %1: %2").arg(QDir::toNativeSeparators(path), why));
    // Magic (4), version 1 (4), start (8), rate (4), capacity (4), then the hash of the first 24
    // bytes (4): 28 bytes.
    char buf[kHeaderBytes];
    char* p = buf;
    std::memcpy(p, kMagic, 4);
    p += 4;
    put<quint32>(p, 1);
    putDouble(p, h.start);
    putFloat(p, h.rate);
    put<qint32>(p, h.capacity);
    put<quint32>(p, fnv1a(buf, kHeaderBytes - 4));
    if (!platform::writeAll(fd, buf, kHeaderBytes))
        why = qt_error_string(errno);  // taken before the close and the removal can change errno
    // The sync runs only after a successful write. The header must reach the disk before the
    // journal is handed out, so a recording never starts on a file that could not keep it.
    if (!why.isEmpty() || !sync(fd, &why)) {
        // The file goes: nothing a failed close could have lost is wanted.
        static_cast<void>(platform::closeFile(fd));
        // The QLockFile held by lock unlocks as it is destroyed on return.
        QFile::remove(path);
        return fail(QStringLiteral("Cannot write %1%2")
                        .arg(QDir::toNativeSeparators(path),
                             why.isEmpty() ? QString() : QStringLiteral(": ") + why));
    }
    return std::unique_ptr<RecordingJournal>(
        new RecordingJournal(path, std::move(lock), fd, std::move(sync)));
}

// With no file descriptor, an adopted journal's append and sync return false and it has no thread.
// Its destructor still removes the file and unlocks it, as for one of this run's.
std::unique_ptr<RecordingJournal> RecordingJournal::adopt(const QString& path) {
    auto lock = std::make_unique<QLockFile>(lockPathFor(path));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return std::unique_ptr<RecordingJournal>(
        new RecordingJournal(path, std::move(lock), -1, nullptr));
}

QStringList RecordingJournal::leftBehind() {
    QStringList out;
    const QDir dir(folder());
    for (const QString& name : dir.entryList({QStringLiteral("*.sdj")}, QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        QLockFile lock(lockPathFor(path));
        lock.setStaleLockTime(0);
        // Held: a running program records into it. Free (or left by a dead process): ours.
        if (lock.tryLock(0)) {
            // Released at once because the test only probes; adopt locks again when the journal is
            // recovered.
            lock.unlock();
            out << path;
        }
    }
    return out;
}

std::optional<RecordingJournal::Contents> RecordingJournal::read(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A recording of weeks at ten samples a second stays far below this.
    constexpr qint64 kMaxBytes = qint64(1) << 31;
    // Asked for no more than the file holds: read() sets aside room for all it is asked for.
    const QByteArray bytes = f.read(std::min(f.size(), kMaxBytes));
    if (bytes.size() < kHeaderBytes)
        return std::nullopt;
    // The magic decides the record size; the header and its version check are the same for both.
    const bool withOffset = bytes.startsWith(QByteArrayView(kMagic, 4));
    if (!withOffset && !bytes.startsWith(QByteArrayView(kMagicWithoutOffset, 4)))
        return std::nullopt;
    const int recordBytes = withOffset ? kRecordBytes : kRecordBytesWithoutOffset;
    const char* p = bytes.constData();
    if (qFromLittleEndian<quint32>(p + kHeaderBytes - 4) != fnv1a(p, kHeaderBytes - 4))
        return std::nullopt;
    p += 4;
    if (take<quint32>(p) != 1)
        return std::nullopt;
    Contents c;
    c.header.start = takeDouble(p);
    c.header.rate = takeFloat(p);
    c.header.capacity = take<qint32>(p);
    qsizetype at = kHeaderBytes;
    // Records are read while a whole one fits. The first with a bad hash ends the read, so a torn
    // record and everything after it is dropped.
    for (; at + recordBytes <= bytes.size(); at += recordBytes) {
        const char* r = bytes.constData() + at;
        if (qFromLittleEndian<quint32>(r + recordBytes - 4) != fnv1a(r, recordBytes - 4))
            break;
        Sample s;
        s.index = take<qint32>(r);
        s.time = takeDouble(r);
        s.level = takeFloat(r);
        if (withOffset) {
            // kNoOffset, or a value more than 86400 s either way, leaves offsetS empty.
            const auto offset = take<qint32>(r);
            // More than a day away from UTC is no offset of ours.
            if (offset != kNoOffset && offset >= -86400 && offset <= 86400)
                s.offsetS = offset;
        }
        c.samples.push_back(s);
    }
    // True when bytes remain past the last record taken, whether they are a partial record or a
    // whole one with a bad hash.
    c.tornTail = at < bytes.size();
    return c;
}

std::vector<analysis::OffsetChange> RecordingJournal::offsetsOf(
    const std::vector<Sample>& samples) {
    std::vector<analysis::OffsetChange> out;
    // One entry at each sample index where the offset differs from the one before: offsets 3600,
    // 3600, 7200 give {0, 3600} and {2, 7200}. A single sample without an offset empties the
    // result.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (!samples[i].offsetS)
            return {};
        if (out.empty() || out.back().seconds != *samples[i].offsetS)
            out.push_back({i, *samples[i].offsetS});
    }
    return out;
}

bool RecordingJournal::append(int index, TDateTime time, float level,
                              std::optional<qint32> offsetS) {
    // After any failure the journal writes nothing more; an adopted journal never writes.
    if (fd_ < 0 || failed_.load())
        return false;
    // Index (4), time (8), level (4), offset (4), then the hash of the first 20 bytes (4): 24
    // bytes.
    char buf[kRecordBytes];
    char* p = buf;
    put<qint32>(p, index);
    putDouble(p, time);
    putFloat(p, level);
    // A missing offset is stored as kNoOffset, which read turns back into none.
    put<qint32>(p, offsetS.value_or(kNoOffset));
    put<quint32>(p, fnv1a(buf, kRecordBytes - 4));
    // Straight to the system: a killed process loses nothing written here.
    if (!platform::writeAll(fd_, buf, kRecordBytes)) {
        fail(qt_error_string(errno));
        return false;
    }
    // The sync thread clears this with exchange before it syncs, so a write made during that sync
    // is synced on the next pass.
    dirty_.store(true, std::memory_order_relaxed);
    return true;
}

void RecordingJournal::fail(const QString& why) {
    {
        const std::lock_guard<std::mutex> lock(failureMutex_);
        // The first reason is kept and a later failure does not replace it; an empty reason gets a
        // general text.
        if (failure_.isEmpty())
            failure_ = why.isEmpty() ? QStringLiteral("the system did not say why") : why;
    }
    // Set only after failure_ is stored, so a failed append can already read its reason.
    failed_.store(true);
}

QString RecordingJournal::failure() const {
    const std::lock_guard<std::mutex> lock(failureMutex_);
    return failure_;
}

bool RecordingJournal::sync() {
    if (fd_ < 0 || failed_.load())
        return false;
    QString why;
    // A failed sync may have dropped what it was to write: the journal cannot vouch for it.
    if (!sync_(fd_, &why)) {
        fail(why);
        return false;
    }
    return true;
}

void RecordingJournal::syncLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        // The thread wakes every kSyncMs, or when stopSyncing sets stop_. After a stop wake it
        // still syncs once more if anything was appended, so the last samples reach the disk
        // before the file is closed.
        wake_.wait_for(lock, std::chrono::milliseconds(kSyncMs), [this] { return stop_; });
        // A failed sync is kept as the journal's failure, which the next append reports.
        if (dirty_.exchange(false))
            static_cast<void>(sync());
    }
}

void RecordingJournal::stopSyncing() {
    // The thread is joined before the file is closed, so it never syncs a closed descriptor. Both
    // steps run once: a second call, as after abandon, does nothing.
    if (syncer_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        syncer_.join();
    }
    if (fd_ >= 0) {
        // A close may report a write the system had deferred: the journal cannot vouch for it.
        QString why;
        if (!platform::closeFile(fd_, &why))
            fail(why);
        fd_ = -1;
    }
}

void RecordingJournal::abandon() {
    stopSyncing();
    lock_.reset();  // the lock file stays, as a dead process leaves it
    path_.clear();
}

RecordingJournal::~RecordingJournal() {
    stopSyncing();
    // path_ is empty after abandon, and the file stays. The file is removed before the unlock, so
    // that another program's leftBehind never finds this journal both present and unlocked.
    if (!path_.isEmpty())
        QFile::remove(path_);
    if (lock_)
        lock_->unlock();
}
