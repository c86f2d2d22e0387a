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
    connect(contentView, &OverlaySelectionView::exposed, this, &OverlayWindow::presentWholeSoon);
}

const ScreenInfo& OverlayWindow::screen() const
{
    return m_contentView->screen();
}

void OverlayWindow::holdScreen()
{
    // The first frame is read before: reading it asks the server where the pointer is,
    // and holding the screen keeps the server busy for a while.
    m_firstFrame = m_contentView->frame();
    m_windowSystem.holdScreen(*this, screen());
}

QImage OverlayWindow::heldScreen() const
{
    if (m_translucent)
        return {};
    QImage picture = m_windowSystem.heldPicture(const_cast<OverlayWindow&>(*this));
    picture.setDevicePixelRatio(1);
    return picture;
}

void OverlayWindow::orderFront(bool makeKey)
{
    const OverlayFrame first = m_firstFrame ? std::move(*m_firstFrame) : m_contentView->frame();
    m_firstFrame.reset();
    m_windowSystem.orderFront(*this, first, makeKey);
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

void OverlayWindow::presentWholeSoon()
{
    // The window and its content view are exposed together: one whole frame serves both.
    if (m_wholePresentPending)
        return;
    m_wholePresentPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_wholePresentPending = false;
            present(true);
        },
        Qt::QueuedConnection);
}

void OverlayWindow::paintEvent(QPaintEvent*)
{
    presentWholeSoon();
}
