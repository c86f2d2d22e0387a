#pragma once

#include "platform/ScreenInfo.h"

#include <QWidget>

class OverlaySelectionView;
class OverlayWindowSystem;

// The borderless window laid over one screen while a selection runs: it covers the
// screen exactly, above every other window, takes the keyboard when it is the key one,
// and holds one OverlaySelectionView as its whole content.
class OverlayWindow : public QWidget {
    Q_OBJECT

public:
    // Translucent where the window system blends windows; else opaque, and the view
    // paints the screen's picture beneath its dim.
    OverlayWindow(const ScreenInfo& screen, OverlaySelectionView* contentView, OverlayWindowSystem& windowSystem,
        bool translucent);

    OverlaySelectionView* contentView() const { return m_contentView; }
    bool isTranslucent() const { return m_translucent; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    OverlaySelectionView* m_contentView;
    bool m_translucent;
};
