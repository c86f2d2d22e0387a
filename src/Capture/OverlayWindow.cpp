#include "Capture/OverlayWindow.h"

#include "Capture/OverlaySelectionView.h"
#include "platform/OverlayWindowSystem.h"

OverlayWindow::OverlayWindow(
    const ScreenInfo& screen, OverlaySelectionView* contentView, OverlayWindowSystem& windowSystem, bool translucent)
    : QWidget(nullptr)
    , m_contentView(contentView)
    , m_translucent(translucent)
{
    contentView->setParent(this);
    windowSystem.prepare(*this, screen, translucent);
    contentView->setGeometry(rect());
    contentView->setFocus();
}

void OverlayWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_contentView->setGeometry(rect());
}
