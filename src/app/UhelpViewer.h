#pragma once

#include <QDialog>

class QTextBrowser;

// The help page in the program's own window: it shows whether or not the computer has a web
// browser, and its pictures and links within the page work as in one. Links to other sites go
// to the system's browser.
class THelpViewer : public QDialog {
    Q_OBJECT
public:
    explicit THelpViewer(QWidget* parent = nullptr);
    // Shows the page at path; false when it cannot be read.
    bool showPage(const QString& path);
    QTextBrowser* browser() const { return browser_; }

private:
    QTextBrowser* browser_;
};
