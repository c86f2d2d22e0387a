#pragma once

#include <QObject>
#include <QRectF>

#include <functional>
#include <optional>

class QWidget;
class ScrollCaptureController;
class ScrollHUDView;

// Owns the scrolling capture's floating progress panel: a small tool window that stays
// above normal windows and appears without taking the keyboard from the window being
// scrolled. It follows the controller's `panelShown`, and tells the controller where it covers
// the screen. Closing it cancels the capture and only hides it; it lives as long as the program.
class ScrollHUDPanelController : public QObject {
    Q_OBJECT

public:
    static constexpr int inset = 24;
    static constexpr int width = 380;
    static constexpr int height = 300;

    // `usableArea` gives the usable area, in global points, of the screen under the pointer.
    ScrollHUDPanelController(
        ScrollCaptureController& controller, std::function<QRectF()> usableArea, QObject* parent = nullptr);
    ~ScrollHUDPanelController() override;
    static ScrollHUDPanelController& shared();

    // Places a hidden panel 24 points in from the top-right of the usable area of the screen
    // under the pointer (a visible one stays put) and brings it to the front.
    void show();
    void hide();

    // Where the panel covers the screen, in global points; nothing while it is hidden.
    std::optional<QRectF> visibleFrame() const;

    QWidget* window() const { return m_panel; }
    ScrollHUDView* view() const { return m_view; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScrollCaptureController& m_controller;
    std::function<QRectF()> m_usableArea;
    QWidget* m_panel = nullptr;
    ScrollHUDView* m_view = nullptr;
};
