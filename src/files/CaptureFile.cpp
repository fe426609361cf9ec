/*
 * Writes and reads capture files as a fixed grid of 99 tab-separated lines. Writing pads or cuts
 * the rows to exactly 99 and the cells to five. Reading goes through the general text importer
 * into a grid and copies the grid's first five columns back.
 */
#include "files/CaptureFile.h"

#include "core/SaveFile.h"
#include "files/ListGridModel.h"
#include "files/TextFiles.h"

bool writeCaptureFile(const QString& path, const std::vector<QStringList>& rows, QString* error) {
    QByteArray text;
    for (int r = 0; r < kCaptureRows; ++r) {
        const QStringList cells = static_cast<std::size_t>(r) < rows.size()
                                      ? rows[static_cast<std::size_t>(r)]
                                      : QStringList();
        for (int c = 0; c < kCaptureFields; ++c) {
            // A row with fewer than five cells gets empty fields from QStringList::value; rows
            // past the 99th are not written.
            text.append(cells.value(c).toUtf8());
            text.append('\t');
        }
        text.append("\r\n");
    }
    if (const auto failed = saveWholeFile(path, {text})) {
        if (error)
            *error = *failed;
        return false;
    }
    return true;
}

std::optional<std::vector<QStringList>> readCaptureFile(const QString& path) {
    ListGridModel grid;
    const ImportResult result = importText(path, '\t', grid, nullptr, false);
    if (!result.opened)
        return std::nullopt;
    std::vector<QStringList> rows;
    rows.reserve(static_cast<std::size_t>(result.rows));
    for (int r = 1; r <= result.rows; ++r) {
        QStringList cells;
        for (int c = 1; c <= kCaptureFields; ++c)
            cells << grid.Cells(c, r);
        rows.push_back(cells);
    }
    return rows;
}
