// Recording journals left behind by a crash: read back to their last whole, checked record.
#include "FuzzSupport.h"
#include "files/RecordingJournal.h"

SONODESK_FUZZ_TARGET(fuzzJournal) {
    fuzz::ensureApp();
    const auto c = RecordingJournal::read(fuzz::fileWith(data, size, "r.sdj"));
    if (!c)
        return 0;
    // Journals of an older SonoDesk ("SDJ1") have records without the offset.
    const bool older = size >= 4 && data[3] == '1';
    const std::size_t record =
        older ? RecordingJournal::kRecordBytesWithoutOffset : RecordingJournal::kRecordBytes;
    const std::size_t used = RecordingJournal::kHeaderBytes + c->samples.size() * record;
    fuzz::require(used <= size);
    fuzz::require(c->tornTail == (used < size));
    return 0;
}
