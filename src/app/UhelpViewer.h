#pragma once

#include <QDialog>

class QLineEdit;
class QTextBrowser;
class QToolButton;

// The help page in the program's own window: it shows whether or not the computer has a web
// browser, and its pictures and links within the page work as in one. Links to other sites go
// to the system's browser. Back returns from a link followed; Find looks for a text in the page.
class THelpViewer : public QDialog {
    Q_OBJECT
public:
    explicit THelpViewer(QWidget* parent = nullptr);
    // Shows the page at path; false when it cannot be read.
    bool showPage(const QString& path);
    QTextBrowser* browser() const { return browser_; }
    // The next place of the text in the find field, from the selection on, round to the top;
    // false (and the field says so) when the page does not hold it.
    bool findNext();

private:
    QTextBrowser* browser_;
    QToolButton* back_;
    QLineEdit* find_;
};
