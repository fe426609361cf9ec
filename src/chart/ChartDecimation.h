#pragma once

#include <QtGlobal>

#include <utility>
#include <vector>

class GraphDocument;

// The points the chart draws the line of a document's first series through, so that a redraw
// costs about the same at any length:
//  - up to kRawLimit points, every point (a null level as NaN, which breaks the line);
//  - a longer series in time order, per block of consecutive points its first lowest and first
//    highest level in their order, and where the block holds null levels a NaN at its last
//    point, so a gap stays a gap; at most kMaxBlocks blocks, a power of two points each;
//  - zoomed, point by point, and only the view's stretch (found by halving over the times) with
//    as much again on either side and one point beyond, so the line runs to the edges.
// The whole-graph picture is kept while the document's revision stays: Undo Zoom and replots
// take it again without reading the points. QtCore only; the chart hands it a Series that writes
// into its own container.
class ChartDecimation {
public:
    static constexpr int kRawLimit = 10000;
    static constexpr int kMaxBlocks = 4096;

    // What the chart shows: zoomed in on the times from..to (TDateTime), or the whole graph.
    struct View {
        bool zoomed = false;
        double from = 0;
        double to = 0;
    };

    // Where the points go, in the order given.
    class Series {
    public:
        virtual ~Series() = default;
        // A new series replaces the drawn one: about `expected` points through push, then end.
        virtual void begin(int expected) = 0;
        virtual void push(double x, double y) = 0;
        virtual void end(bool sorted) = 0;
        // The drawn points from time x on go (the last block, to be drawn again).
        virtual void removeFrom(double x) = 0;
        // One point more, at or after the drawn ones.
        virtual void add(double x, double y) = 0;
    };

    // Takes the document's changes since the chart last drew (which the caller then marks
    // drawn): points appended after the drawn ones in time order are added to the series,
    // anything else builds it again.
    void sync(const GraphDocument& doc, const View& view, Series& out);
    // Builds the series for the view: the kept picture, the zoomed stretch, or from the points.
    void rebuild(const GraphDocument& doc, const View& view, Series& out);

    bool decimated() const { return decimated_; }
    // Points per block while decimated.
    int blockSize() const { return blockSize_; }

private:
    struct Block {
        int count = 0;
        int minI = -1, maxI = -1, lastI = -1;
        bool hasNull = false;
        double firstX = 0;
    };
    static void addToBlock(const GraphDocument& doc, Block& b, int i);
    template <typename Sink>
    static void emitBlock(const GraphDocument& doc, const Block& b, Sink&& sink);
    void append(const GraphDocument& doc, int i, Series& out);
    bool loadOverview(const GraphDocument& doc, const View& view, Series& out);
    void loadZoomedStretch(const GraphDocument& doc, const View& view, Series& out);

    // The whole-graph picture as last built, kept while the points stay as they were; and
    // whether the points are in time order without unwritten places among them, so that a
    // zoomed view can take just its own stretch.
    struct Overview {
        quint64 revision = ~quint64(0);
        std::vector<std::pair<double, double>> data;
        int blockSize = 1, blocks = 0, drawnCount = 0, syncedUpTo = 0;
        double syncedLastX = 0;
        bool decimated = false;
        bool kept = false;  // data holds the picture
        bool orderedWithoutHoles = false;
        int lastWritten = -1;
        Block open;
    };
    Overview overview_;
    int syncedUpTo_ = 0;  // points before this index are in the series
    double syncedLastX_ = 0;
    int drawnCount_ = 0;
    bool decimated_ = false;
    int blockSize_ = 1;
    int blocks_ = 0;  // complete blocks in the series
    Block open_;      // the last block, still filling
};
