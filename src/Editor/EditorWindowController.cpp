#include "Editor/EditorWindowController.h"

#include "Editor/EditorViewModel.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>

#include <algorithm>

EditorWindowController::EditorWindowController(
    const QImage& image, const QString& subtitle, const std::optional<QUrl>& autoSavedURL, QObject* parent)
    : QObject(parent)
    , m_viewModel(std::make_unique<EditorViewModel>(image, subtitle, autoSavedURL))
    , m_window(std::make_unique<QMainWindow>())
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRectF visible = screen ? QRectF(screen->availableGeometry()) : QRectF(0, 0, 1280, 800);
    const QRectF content = contentRect(image.size(), visible);

    m_window->setWindowTitle(QStringLiteral("Image Editor \u2014 ") + subtitle);
    m_window->setMinimumSize(520, 340);
    m_window->setGeometry(content.toRect());

    auto* label = new QLabel;
    label->setAlignment(Qt::AlignCenter);
    const double scale = std::min(1.5,
        std::min(0.72 * visible.width() / std::max(1, image.width()),
            0.72 * visible.height() / std::max(1, image.height())));
    QPixmap pixmap = QPixmap::fromImage(image);
    if (!pixmap.isNull() && scale != 1.0)
        pixmap = pixmap.scaled((QSizeF(image.size()) * scale).toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    label->setPixmap(pixmap);
    auto* scroll = new QScrollArea;
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setWidget(label);
    m_window->setCentralWidget(scroll);
    m_window->installEventFilter(this);

    QPointer<QMainWindow> window = m_window.get();
    m_viewModel->onPinChanged = [window](bool pinned) {
        if (!window)
            return;
        const bool visible = window->isVisible();
        window->setWindowFlag(Qt::WindowStaysOnTopHint, pinned);
        if (visible)
            window->show(); // changing the flags hides the window
    };
}

EditorWindowController::~EditorWindowController() = default;

QRectF EditorWindowController::contentRect(QSizeF imageSize, QRectF visible)
{
    const double w = imageSize.width();
    const double h = imageSize.height();
    const double s = std::min(
        1.5, std::min(0.72 * visible.width() / std::max(1.0, w), 0.72 * visible.height() / std::max(1.0, h)));
    const QSizeF c(w * s, h * s + 60);
    const QSizeF size(std::max(c.width() + 40, 860.0), std::max(c.height() + 40, 340.0));
    const QSizeF limited(std::min(size.width(), visible.width()), std::min(size.height(), visible.height()));
    // Centred on the visible area. A window larger than the area is cut to the area's size
    // but keeps the left and lower edges of the full-size centred window, so it sticks out
    // to the left and below by half the excess.
    const double x = visible.center().x() - size.width() / 2;
    const double y = visible.center().y() + size.height() / 2 - limited.height();
    return QRectF(QPointF(x, y), limited);
}

bool EditorWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.get() && event->type() == QEvent::Close)
        Q_EMIT windowWillClose(m_viewModel->id());
    return QObject::eventFilter(watched, event);
}
