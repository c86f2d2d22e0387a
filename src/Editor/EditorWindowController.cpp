#include "Editor/EditorWindowController.h"

#include "Editor/AnnotationCanvasView.h"
#include "Editor/EditorContentView.h"
#include "Editor/EditorViewModel.h"
#include "UI/ResponderChain.h"
#include "base/HeapRelease.h"
#include "platform/AlertPresenter.h"
#include "platform/DesktopGeometry.h"
#include "platform/WindowHints.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// Used when no screen is known.
const QRectF fallbackVisibleFrame(0, 0, 1280, 800);
constexpr double imageShare = 0.72;
constexpr double maximumScale = 1.5;
constexpr double toolbarAllowance = 60;
constexpr double windowAllowance = 40;
constexpr double smallestWidth = 860;
constexpr double smallestHeight = 340;

// Editors open now (main thread only).
int liveEditors = 0;

// Floating above other windows, or back on the normal level, without hiding the window.
void setKeepOnTop(QMainWindow* window, bool onTop)
{
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    if (QWindow* handle = window->windowHandle()) {
        // setWindowFlags() would hide and show the window again; the native window takes the
        // change as it is, and the widget only needs to know.
        window->overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        window->setWindowFlags(flags);
    }
}

} // namespace

EditorWindowController::EditorWindowController(
    const QImage& image, const QString& subtitle, const std::optional<QUrl>& autoSavedURL, QObject* parent)
    : EditorWindowController(
        image, subtitle, autoSavedURL, EditorServices::system(), DesktopGeometry::primaryVisibleFrame(), parent)
{
}

EditorWindowController::EditorWindowController(const QImage& image, const QString& subtitle,
    const std::optional<QUrl>& autoSavedURL, EditorServices services, std::optional<QRectF> visibleFrame,
    QObject* parent)
    : QObject(parent)
    , m_viewModel(std::make_unique<EditorViewModel>(image, subtitle, autoSavedURL, services))
    , m_services(services)
    , m_window(std::make_unique<QMainWindow>())
{
    ++liveEditors;
    const QRectF content = contentRect(QSizeF(image.size()), visibleFrame.value_or(fallbackVisibleFrame));
    const QRectF placed = DesktopGeometry::toScreenCoordinates(content);
    m_window->setWindowTitle(QStringLiteral("Image Editor \u2014 ") + subtitle);
    // The controller owns the window; closing it must not end the application either.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    m_content = new EditorContentView(*m_viewModel, services.clipboard);
    m_window->setCentralWidget(m_content);
    m_window->setMinimumSize(minimumWidth, minimumHeight);
    m_window->setGeometry(QRect(int(std::lround(placed.x())), int(std::lround(placed.y())),
        int(std::lround(placed.width())), int(std::lround(placed.height()))));
    m_window->installEventFilter(this);
    // The main menu's editor commands reach the canvas from whichever child has the focus.
    ResponderChain::setWindowResponder(m_window.get(), m_content->canvas());

    m_viewModel->onPinChanged = [window = QPointer<QMainWindow>(m_window.get())](bool onTop) {
        if (window)
            setKeepOnTop(window, onTop);
    };
}

EditorWindowController::~EditorWindowController()
{
    // The window's views refer to the model: they go first.
    m_window.reset();
    m_viewModel.reset();
    // An editor of a long capture leaves much freed heap behind; once the last one has gone and
    // the program is idle, it goes back to the system.
    if (--liveEditors == 0)
        HeapRelease::whenIdle();
}

QUuid EditorWindowController::id() const
{
    return m_viewModel->id();
}

std::optional<QUrl> EditorWindowController::autoSavedURL() const
{
    return m_viewModel->autoSavedURL();
}

QRectF EditorWindowController::contentRect(const QSizeF& imageSize, const QRectF& v)
{
    const double w = imageSize.width(), h = imageSize.height();
    const double s = std::min(
        maximumScale, std::min(imageShare * v.width() / std::max(1.0, w), imageShare * v.height() / std::max(1.0, h)));
    const QSizeF c(w * s, h * s + toolbarAllowance);
    const QSizeF size(
        std::max(c.width() + windowAllowance, smallestWidth), std::max(c.height() + windowAllowance, smallestHeight));
    // Centred on the visible frame; a window larger than the frame is cut to it and kept inside
    // it, so no part of it (its toolbar's ends least of all) lies off the screen.
    const QPointF origin(
        std::max(v.x(), v.center().x() - size.width() / 2), std::max(v.y(), v.center().y() - size.height() / 2));
    return QRectF(origin, QSizeF(std::min(size.width(), v.width()), std::min(size.height(), v.height())));
}

bool EditorWindowController::windowShouldClose()
{
    if (!m_viewModel->hasUnsavedChanges())
        return true;
    enum Answer { save, dontSave, cancel };
    const int answer = m_services.alerts.runModal({
        QStringLiteral("This image has not been saved"),
        QStringLiteral("Save the edited image before closing the window? Choosing \u201CDon\u2019t Save\u201D "
                       "discards it."),
        { QStringLiteral("Save"), QStringLiteral("Don\u2019t Save"), QStringLiteral("Cancel") },
        AlertRequest::Style::warning,
    });
    switch (answer) {
    case save:
        // Closes only once written: a cancelled panel or a failed write keeps the edits open.
        m_viewModel->saveAs();
        return m_viewModel->documentSaved();
    case dontSave:
        return true;
    default:
        return false;
    }
}

bool EditorWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window.get())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Show:
        if (!event->spontaneous())
            WindowHints::showOnAllDesktops(m_window.get());
        break;
    case QEvent::Close: {
        // A second close while the prompt is up waits for the answer to the first; a close while
        // the image is being copied or saved would take the editor away under that work.
        if (m_prompting || m_viewModel->isWorking()) {
            event->ignore();
            return true;
        }
        // Text still being typed belongs to the edits the prompt is about (and to what it saves).
        m_content->canvas()->commitTextEditing();
        m_prompting = true;
        const bool mayClose = windowShouldClose();
        m_prompting = false;
        if (!mayClose) {
            event->ignore();
            return true;
        }
        // The owner may release the controller once this returns.
        Q_EMIT windowWillClose(id());
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
