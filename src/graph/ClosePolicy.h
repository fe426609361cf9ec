#pragma once

#include <QString>

#include <functional>
#include <vector>

#include "analysis/Timeline.h"

class GraphDocument;

// What a graph window asks before what no file holds goes (closing it, Clear, Run): its unsaved
// readings, then the exclusions and tasks no file keeps. Yes saves through the window's save, No
// lets them go, Cancel (or a save that wrote nothing) keeps the window as it is.
class ClosePolicy {
public:
    enum class Answer { Stay, Saved, LetGo };

    // save: the main window's Save command on the window; false when nothing was saved.
    explicit ClosePolicy(std::function<bool()> save) : save_(std::move(save)) {}

    Answer askToSave(const QString& text) const;
    // askToSave, and unsaved cleared unless the window stays (saved, or let go).
    Answer askFor(const QString& text, bool& unsaved) const;
    // The DataLogger: its download unsaved, then the marks of its sets, which no collection file
    // keeps. True when the window may close.
    bool mayCloseDataLogger(bool& downloadUnsaved, bool setMarks) const;
    // Run's and Clear's question before the graph is reset: true to go on (saved, or let go).
    bool askBeforeReset() const;
    // The exclusions and tasks no file keeps (unkept says so, asked again after a save) are asked
    // about: true when the window may close.
    bool askAboutMarks(const std::function<bool()>& unkept) const;

    // The exclusions and tasks are now what a graph file holds (read or written whole).
    void marksKept(const GraphDocument& d);
    void forgetKeptMarks() { kept_ = {}; }
    // The document holds exclusions or tasks that differ from the ones a file keeps.
    bool marksUnkept(const GraphDocument& d) const;

private:
    struct Marks {
        std::vector<analysis::Stretch> exclusions;
        std::vector<analysis::Task> tasks;
    };
    std::function<bool()> save_;
    // The marks as the file last read or written whole holds them.
    Marks kept_;
};
