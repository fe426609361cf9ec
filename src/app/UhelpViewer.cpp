#include "app/UhelpViewer.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

THelpViewer::THelpViewer(QWidget* parent)
    : QDialog(parent),
      browser_(new QTextBrowser(this)),
      back_(new QToolButton(this)),
      find_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("SonoDesk Help"));
    browser_->setObjectName(QStringLiteral("HelpBrowser"));
    browser_->setOpenExternalLinks(true);
    back_->setObjectName(QStringLiteral("btnBack"));
    back_->setText(QStringLiteral("Back"));
    back_->setToolTip(QStringLiteral("Back to where the last link was followed (Alt+Left)"));
    back_->setShortcut(QKeySequence::Back);
    back_->setEnabled(false);
    connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QToolButton::setEnabled);
    find_->setObjectName(QStringLiteral("edtFind"));
    find_->setPlaceholderText(QStringLiteral("Find in the help (Ctrl+F), Enter for the next"));
    find_->setClearButtonEnabled(true);
    connect(find_, &QLineEdit::returnPressed, this, &THelpViewer::findNext);
    auto* focusFind = new QAction(this);
    focusFind->setShortcut(QKeySequence::Find);
    connect(focusFind, &QAction::triggered, this, [this] {
        find_->setFocus();
        find_->selectAll();
    });
    addAction(focusFind);

    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(4, 4, 4, 0);
    tools->addWidget(back_);
    tools->addWidget(find_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(tools);
    layout->addWidget(browser_);
    resize(820, 640);
}

bool THelpViewer::showPage(const QString& path) {
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable())
        return false;
    // The pictures are found beside the page.
    browser_->setSearchPaths({file.absolutePath()});
    browser_->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
    setWindowTitle(browser_->documentTitle().isEmpty() ? QStringLiteral("SonoDesk Help")
                                                       : browser_->documentTitle());
    return !browser_->document()->isEmpty();
}

bool THelpViewer::findNext() {
    const QString text = find_->text();
    if (text.isEmpty())
        return false;
    bool found = browser_->find(text);
    if (!found) {
        // Round to the top of the page.
        QTextCursor top = browser_->textCursor();
        top.movePosition(QTextCursor::Start);
        browser_->setTextCursor(top);
        found = browser_->find(text);
    }
    find_->setToolTip(found ? QString() : QStringLiteral("\"%1\" is not in the help.").arg(text));
    find_->setStyleSheet(found ? QString() : QStringLiteral("color: #b00000;"));
    return found;
}
