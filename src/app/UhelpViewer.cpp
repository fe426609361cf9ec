#include "app/UhelpViewer.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

THelpViewer::THelpViewer(QWidget* parent) : QDialog(parent), browser_(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("SonoDesk Help"));
    browser_->setObjectName(QStringLiteral("HelpBrowser"));
    browser_->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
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
