// The Analysis view, docked beside the client area: it looks at the active graph or DataLogger
// window, and View > Analysis shows or hides it.
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>

#include "app/Umain.h"
#include "graphui/Uanalysis.h"

void TfrmMain::buildAnalysisDock() {
    analysisDock_ = new QDockWidget(QStringLiteral("Analysis"), this);
    analysisDock_->setObjectName(QStringLiteral("dockAnalysis"));
    analysisDock_->setAllowedAreas(Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea |
                                   Qt::LeftDockWidgetArea);
    analysis_ = new TfrmAnalysis(clock_, settings_, analysisDock_);
    analysisDock_->setWidget(analysis_);
    addDockWidget(Qt::RightDockWidgetArea, analysisDock_);
    // Hidden at start, so the windows open where they always did.
    analysisDock_->hide();
    QAction* toggle = analysisDock_->toggleViewAction();
    toggle->setObjectName(QStringLiteral("Analysis1"));
    toggle->setText(QStringLiteral("&Analysis"));
    if (QAction* view = action(QStringLiteral("View1")))
        view->menu()->addAction(toggle);
    // Shown, the dock takes room from the client area: windows that would reach under it are
    // made narrower, so their charts stay whole.
    connect(analysisDock_, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (!visible || analysisDock_->isFloating())
            return;
        QTimer::singleShot(0, this, [this] {
            const int right = mdi_->viewport()->width();
            for (QMdiSubWindow* w : mdi_->subWindowList()) {
                if (w->isMaximized() || w->isMinimized() || w->geometry().right() < right)
                    continue;
                w->resize(std::max(w->minimumWidth(), right - w->x()), w->height());
            }
        });
    });
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        // Another kind of window keeps the view on the graph it showed, as long as that lives.
        if (auto* graph = w ? qobject_cast<TfrmGraph*>(w->widget()) : nullptr)
            analysis_->setGraph(graph);
        else if (!analysis_->graph() || mdi_->subWindowList().isEmpty())
            analysis_->setGraph(nullptr);
    });
}
