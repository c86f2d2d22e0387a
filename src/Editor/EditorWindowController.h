#pragma once

#include "Editor/EditorServices.h"

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

class EditorContentView;
class EditorViewModel;
class QMainWindow;

// Owns one editor window for one delivered image, with its view model; never reused. The window
// is sized to the image and the screen, titled "Image Editor — " + the capture's subtitle, kept
// on top on request, and asks before unsaved edits are lost. When the window closes, the
// controller announces it with windowWillClose so its owner (the command hub) lets go of it.
//
// The window is a QMainWindow without a menu bar of its own: the application's main menu fills
// it when the window is first shown, as it does for every main window of the application.
class EditorWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 520;
    static constexpr int minimumHeight = 340;

    // Does not show the window; the owner does. Uses the desktop's own services.
    EditorWindowController(const QImage& image, const QString& subtitle, const std::optional<QUrl>& autoSavedURL,
        QObject* parent = nullptr);
    // `visibleFrame` (global points, y up) stands in for the primary screen's visible frame.
    EditorWindowController(const QImage& image, const QString& subtitle, const std::optional<QUrl>& autoSavedURL,
        EditorServices services, std::optional<QRectF> visibleFrame, QObject* parent = nullptr);
    ~EditorWindowController() override;

    // The identity of this editor: its view model's id.
    QUuid id() const;
    QMainWindow* window() const { return m_window.get(); }
    EditorViewModel& viewModel() const { return *m_viewModel; }
    EditorContentView* contentView() const { return m_content; }
    std::optional<QUrl> autoSavedURL() const;

    // The window's content rectangle in global points (y up) for an image of `imageSize` pixels on
    // a screen whose visible frame is `visibleFrame`: the image at most 72 % of the visible size
    // and 150 % of its pixels, plus 60 points of height, plus 40 points each way, at least
    // 860 × 340, centred on the frame. A window larger than the frame gets the frame's width (or
    // height) and the frame's left (or bottom) edge: it always lies within the frame.
    static QRectF contentRect(const QSizeF& imageSize, const QRectF& visibleFrame);

    // The close prompt: true when the window may close. Unsaved edits are only lost after the user
    // says so; "Save" closes only once the image was written.
    bool windowShouldClose();

Q_SIGNALS:
    // The window is closing; the owner lets go of the controller (after this signal returns).
    void windowWillClose(QUuid id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Declared before the window so the window (whose views use the model) goes first.
    std::unique_ptr<EditorViewModel> m_viewModel;
    EditorServices m_services;
    std::unique_ptr<QMainWindow> m_window;
    EditorContentView* m_content = nullptr;
    bool m_prompting = false;
};
