/*
 * Asks before a graph window's unsaved data or marks are lost. askToSave turns Yes, No and Cancel
 * into Saved, LetGo or Stay. Yes gives Saved only when the save callback reports that something
 * was written. The other questions build on askToSave: the DataLogger close, the reset before Run
 * or Clear, and the marks. kept_ holds the exclusions and tasks as marksKept last recorded them.
 * marksUnkept compares the document against that copy.
 */
#include "graph/ClosePolicy.h"

#include "core/Dialogs.h"
#include "graph/GraphDocument.h"

ClosePolicy::Answer ClosePolicy::askToSave(const QString& text) const {
    switch (Dialogs::instance().question(text, Dialogs::Buttons::YesNoCancel)) {
        case Dialogs::Answer::Yes:
            // Nothing saved (the file dialog cancelled): the window and its data stay.
            return save_() ? Answer::Saved : Answer::Stay;
        case Dialogs::Answer::No:
            return Answer::LetGo;
        // Cancel, and any other answer, keeps the window as it is.
        default:
            return Answer::Stay;
    }
}

ClosePolicy::Answer ClosePolicy::askFor(const QString& text, bool& unsaved) const {
    // Yes saves, No lets the data go; either way the question is answered.
    const Answer a = askToSave(text);
    if (a != Answer::Stay)
        unsaved = false;
    return a;
}

bool ClosePolicy::mayCloseDataLogger(bool& downloadUnsaved, bool setMarks) const {
    if (downloadUnsaved) {
        const Answer a = askToSave(QStringLiteral("Save DataLogger Data ?"));
        // Stay refuses the close outright, and the marks question is not asked.
        if (a == Answer::Stay)
            return false;
        // After LetGo, downloadUnsaved stays set, but the close may still go ahead once the marks
        // are settled.
        if (a == Answer::Saved)
            downloadUnsaved = false;
    }
    // A collection file keeps the readings only: the marks of its sets go with the window.
    return !setMarks ||
           Dialogs::instance().question(
               QStringLiteral("The exclusions and tasks of the data sets are not kept in the "
                              "collection file and go when the window closes. File > Save, "
                              "\"Save single selected  data set to a  file\", as a graph file "
                              "(*.ghf) keeps those of the set shown.\nClose it?"),
               Dialogs::Buttons::OkCancel) == Dialogs::Answer::Ok;
}

bool ClosePolicy::askBeforeReset() const {
    return askToSave(
               QStringLiteral("There are datas in Real_Time graph ,it have to reset the graph.\n"
                              "Do you want to save the Real-Time graph ?")) != Answer::Stay;
}

bool ClosePolicy::askAboutMarks(const std::function<bool()>& unkept) const {
    // The marks are checked again after a save. A save to a text file holds the readings but not
    // the marks.
    if (!unkept())
        return true;
    switch (
        askToSave(QStringLiteral("The exclusions and tasks of this graph are in no file: a "
                                 "graph file (*.ghf) keeps them, a text file does not.\n"
                                 "Save the graph ?"))) {
        case Answer::LetGo:
            return true;
        case Answer::Stay:
            return false;
        case Answer::Saved:
            break;
    }
    if (!unkept())
        return true;
    Dialogs::instance().message(QStringLiteral(
        "The text file keeps the readings only: the exclusions and tasks are still in no file."));
    return false;
}

void ClosePolicy::marksKept(const GraphDocument& d) {
    // The copy taken here is what marksUnkept later compares against.
    kept_ = {d.exclusions, d.tasks};
}

bool ClosePolicy::marksUnkept(const GraphDocument& d) const {
    // No marks: nothing to lose, whatever a file held before.
    if (d.exclusions.empty() && d.tasks.empty())
        return false;
    // The vectors are compared element by element, so any change in order or content counts as
    // unkept.
    return d.exclusions != kept_.exclusions || d.tasks != kept_.tasks;
}
