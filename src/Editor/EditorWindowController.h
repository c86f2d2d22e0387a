#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

class EditorViewModel;
class QMainWindow;

// Owns one editor window and its view model for one delivered image; never reused. The
// window is sized to the image and the screen and titled "Image Editor — " + the capture's
// subtitle. This first form shows the image; the canvas, the toolbar and the close prompt
// join it with the editor's window work.
class EditorWindowController : public QObject {
    Q_OBJECT
public:
    // Does not show the window; the owner does.
    EditorWindowController(const QImage& image, const QString& subtitle, const std::optional<QUrl>& autoSavedURL,
        QObject* parent = nullptr);
    ~EditorWindowController() override;

    EditorViewModel& viewModel() const { return *m_viewModel; }
    QMainWindow* window() const { return m_window.get(); }

    // The content rectangle for an image of `imageSize` pixels on a screen whose visible
    // area is `visible` (top-left origin): the image at most 72 % of the visible size and
    // 150 % of its pixels, plus room for the toolbar, at least 860 × 340, centred.
    static QRectF contentRect(QSizeF imageSize, QRectF visible);

Q_SIGNALS:
    // The window is closing; the owner lets go of the controller.
    void windowWillClose(QUuid id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<EditorViewModel> m_viewModel;
    std::unique_ptr<QMainWindow> m_window;
};
