#pragma once

#include <QIcon>
#include <QPixmap>

// The toolbars' glyphs (the main window's and the graph windows') and the program's icon, drawn in
// code so they stay sharp at any scale.
namespace glyphs {
enum class Kind {
    // The main window's toolbar: drawn greyed when disabled.
    Open,
    Save,
    Print,
    Logger,
    TableToGraph,
    Run,
    Stop,
    Help,
    // The graph window's toolbar: Qt greys them when disabled.
    Figures,
    Cursors,
    Arrow,
    Cross,
    Text,
    Erase,
    Clear,
    Options,
    ExportFigures,
    Unzoom,
};
QIcon icon(Kind kind);
QPixmap meterIcon(int size);
}  // namespace glyphs
