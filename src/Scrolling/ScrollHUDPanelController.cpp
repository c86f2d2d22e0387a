/*
 * Builds a tool window that holds a ScrollHUDView and keeps it in step with the capture
 * controller. The controller's panelShownChanged signal drives show() and hide(), and the
 * controller gets a callback that reports the panel's on-screen frame while it is visible. show()
 * places the panel inset from the usable area's right() and bottom() edges, then places it again
 * if the real frame size turns out different once shown. An event filter turns the close button
 * into cancel-and-hide and lets Return press the current page's default button.
 */
#include "Scrolling/ScrollHUDPanelController.h"

#include "Capture/DisplayCoordinator.h"
#include "Scrolling/ScrollCaptureController.h"
#include "Scrolling/ScrollHUDView.h"
#include "platform/DesktopGeometry.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

ScrollHUDPanelController::ScrollHUDPanelController(
    ScrollCaptureController& controller, std::function<QRectF()> usableArea, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_usableArea(std::move(usableArea))
{
    // No parent, so the panel is its own top-level window; the Tool and stays-on-top flags keep it
    // above normal windows.
    m_panel
        = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_panel->setWindowTitle(QStringLiteral("Scrolling Capture"));
    m_panel->setAccessibleName(QStringLiteral("Scrolling Capture"));
    // Showing it must leave the keyboard with the window being scrolled.
    m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing must not destroy the panel: the event filter hides it instead, and only the
    // destructor deletes it.
    m_panel->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new ScrollHUDView(controller, m_panel);
    layout->addWidget(m_view);
    m_panel->resize(width, height);
    // Lets eventFilter see the panel's Close and KeyPress events before the panel handles them.
    m_panel->installEventFilter(this);

    connect(&controller, &ScrollCaptureController::panelShownChanged, this, [this] {
        if (m_controller.panelShown())
            show();
        else
            hide();
    });
    // The controller calls this to learn which screen areas belong to this program's own window;
    // the list is empty while the panel is hidden.
    controller.setOwnWindowFrames([this] {
        QList<QRectF> frames;
        if (const std::optional<QRectF> frame = visibleFrame())
            frames.append(*frame);
        return frames;
    });
}

ScrollHUDPanelController::~ScrollHUDPanelController()
{
    // Cleared before the panel goes, so the controller is never left holding a callback that
    // captures this destroyed object.
    m_controller.setOwnWindowFrames({});
    delete m_panel;
}

ScrollHUDPanelController& ScrollHUDPanelController::shared()
{
    // Created on first use and never deleted, so the shared instance's destructor does not run.
    static ScrollHUDPanelController* controller = new ScrollHUDPanelController(
        ScrollCaptureController::shared(), [] { return DisplayCoordinator::shared().activeScreen().visibleFrame; });
    return *controller;
}

void ScrollHUDPanelController::show()
{
    const auto place = [this] {
        const QRectF area = m_usableArea();
        // Before the first show, frameGeometry may not yet include the window decoration, so the
        // larger of it and the client size is used in each dimension.
        const QSize size = m_panel->frameGeometry().size().expandedTo(m_panel->size());
        const QRectF global(
            area.right() - size.width() - inset, area.bottom() - size.height() - inset, size.width(), size.height());
        m_panel->move(DesktopGeometry::toScreenCoordinates(global).topLeft().toPoint());
        return size;
    };
    // A panel already on screen keeps its current position and is only brought to the front.
    if (m_panel->isVisible()) {
        m_panel->raise();
        return;
    }
    const QSize placedSize = place();
    m_panel->show();
    m_panel->raise();
    // The window frame's size is known once the panel is shown the first time.
    if (m_panel->frameGeometry().size() != placedSize)
        place();
}

std::optional<QRectF> ScrollHUDPanelController::visibleFrame() const
{
    if (!m_panel->isVisible())
        return std::nullopt;
    // frameGeometry is in screen coordinates; it is converted to global points to match
    // usableArea.
    return DesktopGeometry::toGlobal(QRectF(m_panel->frameGeometry()));
}

void ScrollHUDPanelController::hide()
{
    m_panel->hide();
}

bool ScrollHUDPanelController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel && event->type() == QEvent::Close) {
        // The close button cancels and hides: the panel itself is kept for the next capture.
        event->ignore();
        m_panel->hide();
        m_controller.cancel();
        return true;
    }
    if (watched == m_panel && event->type() == QEvent::KeyPress) {
        // Clicking into the panel gives it the keyboard without focusing a control: Return
        // still presses the default button.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (QPushButton* button = m_view->defaultButton()) {
                button->click();
                return true;
            }
        }
    }
    // Every other event reaches the panel unchanged.
    return QObject::eventFilter(watched, event);
}
