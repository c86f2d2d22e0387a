#include "About/AboutWindowController.h"

#include <QDialog>
#include <QIcon>
#include <QVBoxLayout>
#include <QWidget>

AboutWindowController::AboutWindowController(
    const BundleInfo& bundle, AboutView::Credit credit, const QIcon& icon, Workspace& workspace, QObject* parent)
    : QObject(parent)
{
    // A dialog, so screen readers announce it as a window of its own; Escape hides it.
    m_window = std::make_unique<QDialog>(
        nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_window->setWindowTitle(windowTitle);
    m_window->setObjectName(QStringLiteral("aboutWindow"));
    m_view = new AboutView(bundle, std::move(credit), icon, workspace, m_window.get());
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // As tall as the content needs at its fixed width.
    m_window->setFixedSize(AboutView::contentWidth, m_view->fittingHeight());
}

AboutWindowController::~AboutWindowController() = default;
