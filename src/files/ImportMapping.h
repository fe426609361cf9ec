#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "core/TDateTime.h"
#include "files/TableReader.h"

// What the import of another instrument's table maps: the file's first lines cut into columns,
// each column's role (guessed from the header's names, or from the places of a table without
// one, until the user chooses), the date format, the zone, a start and interval for rows
// without a time and the layout; from it the reading options, the sonodesk-cli options that
// read the file the same way, and the readings and skipped lines a text gives. No widget: the
// import dialog shows and edits it.
class ImportMapping {
public:
    // The roles a column can be given.
    enum class Use { Ignore, Time, Date, Level, Max, Duration };
    static const char* useName(Use u);

    static constexpr int kPreviewLines = 50;

    // The file's first bytes: the preview and the guess of every column's role.
    void setText(const QByteArray& head);
    int rows() const { return static_cast<int>(cells_.size()); }
    int columns() const { return columns_; }
    QString cell(int row, int column) const;
    // The header's names, or "column N" for a table without one.
    QString columnName(int column) const;
    bool hasHeader() const { return headerRow_ >= 0; }

    Use use(int column) const;
    void setUse(int column, Use u);

    QString dateFormat;  // empty: the locale's or ISO 8601
    QString zone;        // IANA name; empty: none
    std::optional<TDateTime> start;
    double intervalS = 0;
    QString layout;  // empty: none

    table::ReadOptions options() const;
    // The options of sonodesk-cli that read the file as this mapping does.
    QStringList cliOptions() const;

    // The readings and skipped lines the mapping gives for text (the preview or the whole file),
    // or why it is refused.
    struct Count {
        std::int64_t readings = 0;
        std::int64_t skipped = 0;
        QString refusal;
    };
    Count count(const QByteArray& text) const;
    // The same, each reading handed to take in the order of the lines.
    Count read(const QByteArray& text,
               const std::function<void(const table::Reading&)>& take) const;

    // The roles as one line (remembered per layout) and back; false for a line of another
    // table's columns.
    QString saved() const;
    bool restore(const QString& line);

private:
    char separator_ = ',';
    int columns_ = 0;
    int headerRow_ = -1;
    std::vector<QStringList> cells_;
    std::vector<Use> uses_;
    // A column as the options name it: the header's name, or its number.
    QString named(int column) const;
};
