#pragma once

#include <QLockFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "analysis/Timeline.h"
#include "core/Platform.h"
#include "core/TDateTime.h"

// The journal of a real-time recording: every sample goes to a file in the data folder the
// moment it is taken, so that a crash, a killed process or a power cut loses at most the last
// few seconds. A thread of its own syncs the file to the disk every few seconds, so the
// recording never waits for the disk. Records are fixed-size and carry their own check: a
// record torn by the crash is dropped, never misread.
class RecordingJournal {
public:
    struct Header {
        TDateTime start = 0;
        float rate = 0;    // seconds between samples
        int capacity = 0;  // the samples the recording was set up for
    };
    struct Sample {
        int index = 0;
        TDateTime time = 0;
        float level = 0;
        // The wall time's offset from UTC in seconds; none in a journal of an older SonoDesk,
        // or for a time without a zone.
        std::optional<qint32> offsetS;
    };
    struct Contents {
        Header header;
        std::vector<Sample> samples;
        bool tornTail = false;  // bytes after the last whole record were dropped
    };

    // Records of this SonoDesk carry the offset ("SDJ2"); those of an older one did not
    // ("SDJ1", 20 bytes) and still read.
    static constexpr int kHeaderBytes = 28;
    static constexpr int kRecordBytes = 24;
    static constexpr int kRecordBytesWithoutOffset = 20;
    static constexpr int kSyncMs = 3000;

    // The folder of the journals: "journal" in the application data folder.
    static QString folder();
    // How the journal's bytes are made to reach the disk: the system's sync, or a test's.
    using SyncFile = std::function<bool(int fd, QString* error)>;
    // Starts the journal of a new recording; nothing, and why, when the file cannot be made or
    // its header cannot be synced to the disk.
    [[nodiscard]] static std::unique_ptr<RecordingJournal> create(
        const Header& header, QString* error = nullptr, SyncFile sync = platform::syncFile);
    // Takes charge of a journal left behind (recovered into a window): it is removed like one
    // of this run's.
    static std::unique_ptr<RecordingJournal> adopt(const QString& path);
    // The journals that no running program is writing.
    static QStringList leftBehind();
    // What a journal holds; nothing when it has no whole header.
    [[nodiscard]] static std::optional<Contents> read(const QString& path);

    // Closes the journal and removes it: the recording is saved, or the user let it go.
    ~RecordingJournal();
    RecordingJournal(const RecordingJournal&) = delete;
    RecordingJournal& operator=(const RecordingJournal&) = delete;

    // The offsets of samples in their order, as a graph keeps them; none unless every sample
    // has one.
    static std::vector<analysis::OffsetChange> offsetsOf(const std::vector<Sample>& samples);

    // Hands one sample to the system at once; false when the write failed (the disk is full), or
    // when a sync failed since: what was written may not be on the disk, so the journal no longer
    // protects the recording and says so at the next sample. A failed append loses no reading:
    // the recording keeps every sample in memory, and the caller tells the user once, with
    // failure(), that a crash would now lose what is not saved (see AppendFile for the monitor).
    [[nodiscard]] bool append(int index, TDateTime time, float level,
                              std::optional<qint32> offsetS = std::nullopt);
    // Syncs what was appended to the disk now, as the journal's thread does every few seconds;
    // false when the system could not (the journal is failed from then on).
    [[nodiscard]] bool sync();
    // Why the journal failed: the system's reason of the failed write or sync; empty while it
    // protects the recording.
    QString failure() const;
    QString path() const { return path_; }
    // Ends the journal without removing it, as a crash would; for tests.
    void abandon();

private:
    RecordingJournal(QString path, std::unique_ptr<QLockFile> lock, int fd, SyncFile sync);
    void syncLoop();
    void fail(const QString& why);
    void stopSyncing();

    QString path_;
    std::unique_ptr<QLockFile> lock_;
    int fd_ = -1;
    std::atomic<bool> dirty_{false};
    SyncFile sync_;
    std::atomic<bool> failed_{false};
    mutable std::mutex failureMutex_;  // failure_ is written by the sync thread
    QString failure_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread syncer_;
};
