// The graph file's state block: a block that loads must save and load to the same document.
// The same bytes as the marks that follow a block: marks that read must write the same bytes.
#include "FuzzSupport.h"
#include "files/GraphFile.h"
#include "graph/GraphDocument.h"

SONODESK_FUZZ_TARGET(fuzzGraphState) {
    const QByteArray block = fuzz::bytes(data, size);
    if (const auto marks = readMarksTrailer(block))
        fuzz::require(marksTrailer(*marks) == block);
    GraphDocument d;
    const GraphDocument fresh;
    QString error;
    if (!d.loadState(block, &error)) {
        fuzz::require(d == fresh);
        fuzz::require(!error.isEmpty());
        return 0;
    }
    GraphDocument again;
    fuzz::require(again.loadState(d.saveState()));
    // NaN values never compare equal; the bytes must.
    fuzz::require(again.saveState() == d.saveState());
    return 0;
}
