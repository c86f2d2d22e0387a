#pragma once

#include "Capture/OverlayView.h"
#include "platform/OverlayFrame.h"
#include "platform/ScreenInfo.h"

#include <QWidget>

#include <optional>

class OverlaySelectionView;
class OverlayWindowSystem;

// The borderless window laid over one screen while a selection runs: it covers the
// screen exactly, above every other window, takes the keyboard when it is the key one,
// and holds one OverlaySelectionView as its whole content. Qt never paints it: the
// window system shows the frames the view describes.
class OverlayWindow : public QWidget, public OverlayView {
    Q_OBJECT

public:
    // Translucent where the window system blends windows; else opaque, and the window
    // shows the screen's picture beneath its dim.
    OverlayWindow(const ScreenInfo& screen, OverlaySelectionView* contentView, OverlayWindowSystem& windowSystem,
        bool translucent);

    OverlaySelectionView* contentView() const { return m_contentView; }

    const ScreenInfo& screen() const override;
    bool isTranslucent() const override { return m_translucent; }
    void holdScreen() override;
    QImage heldScreen() const override;
    void orderFront(bool makeKey) override;
    void orderOut() override;
    void redraw() override;
    void dispose() override;

    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void present(bool whole);
    void presentWholeSoon();

    OverlaySelectionView* m_contentView;
    OverlayWindowSystem& m_windowSystem;
    bool m_translucent;
    bool m_wholePresentPending = false;
    // Read along with the screen's picture, shown first by the next orderFront.
    std::optional<OverlayFrame> m_firstFrame;
};
