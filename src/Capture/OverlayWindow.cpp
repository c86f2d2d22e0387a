#include "Capture/OverlayWindow.h"

#include "Capture/OverlaySelectionView.h"
#include "platform/OverlayWindowSystem.h"

OverlayWindow::OverlayWindow(
    const ScreenInfo& screen, OverlaySelectionView* contentView, OverlayWindowSystem& windowSystem, bool translucent)
    : QWidget(nullptr)
    , m_contentView(contentView)
    , m_windowSystem(windowSystem)
    , m_translucent(translucent)
{
    // Qt must never paint it: its backing store alone would be more fresh memory than the
    // rest of the overlay.
    setAttribute(Qt::WA_PaintOnScreen);
    contentView->setParent(this);
    windowSystem.prepare(*this, screen, translucent);
    contentView->setGeometry(rect());
    contentView->setFocus();
    connect(contentView, &OverlaySelectionView::changed, this, [this] { present(false); });
    connect(contentView, &OverlaySelectionView::exposed, this, [this] { present(true); });
}

const ScreenInfo& OverlayWindow::screen() const
{
    return m_contentView->screen();
}

void OverlayWindow::holdScreen()
{
    m_windowSystem.holdScreen(*this, screen());
}

void OverlayWindow::orderFront(bool makeKey)
{
    m_windowSystem.orderFront(*this, makeKey);
    present(true);
}

void OverlayWindow::orderOut()
{
    m_windowSystem.orderOut(*this);
}

void OverlayWindow::redraw()
{
    present(false);
}

void OverlayWindow::dispose()
{
    deleteLater();
}

void OverlayWindow::present(bool whole)
{
    if (isVisible())
        m_windowSystem.present(*this, m_contentView->frame(), whole);
}

void OverlayWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_contentView->setGeometry(rect());
}

void OverlayWindow::paintEvent(QPaintEvent*)
{
    present(true);
}
