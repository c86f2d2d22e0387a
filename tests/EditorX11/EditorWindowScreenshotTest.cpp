#include "support/WaitFor.h"

#include "Editor/EditorFixture.h"

#include "Editor/AnnotationCanvasView.h"
#include "Editor/EditorContentView.h"
#include "Editor/EditorToolbar.h"
#include "Editor/EditorWindowController.h"
#include "platform/DesktopGeometry.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace {

// Windows mapped and managed under a busy machine can take a while.
constexpr int windowTimeoutMs = 30000;

// Four flat quadrants, so every region of the picture has a colour known in advance.
QImage quadrants()
{
    QImage image(1200, 800, QImage::Format_RGB32);
    QPainter painter(&image);
    // Rows count from the top of the bitmap; the editor's image points count from the bottom.
    painter.fillRect(0, 0, 600, 400, QColor(230, 230, 230)); // top-left
    painter.fillRect(600, 0, 600, 400, QColor(40, 160, 60)); // top-right
    painter.fillRect(0, 400, 600, 400, QColor(30, 60, 170)); // bottom-left
    painter.fillRect(600, 400, 600, 400, QColor(240, 200, 40)); // bottom-right
    return image;
}

int distance(const QColor& a, const QColor& b)
{
    return std::max({ std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()) });
}

class EditorWindowScreenshotTest : public EditorFixture {
protected:
    // What the X server shows at an image point of the editor's canvas.
    QColor shownAt(const QImage& shot, const QPoint& origin, const QPointF& imagePoint) const
    {
        const QPointF view = canvas->canvasGeometry().viewPoint(imagePoint);
        const QPoint global = canvas->mapToGlobal(canvas->widgetToView().map(view)).toPoint();
        return shot.pixelColor(global - origin);
    }

    AnnotationCanvasView* canvas = nullptr;
};

} // namespace

TEST_F(EditorWindowScreenshotTest, EditorWindowShowsTheImageAnnotationsAndControls)
{
    const std::optional<QRectF> visible = DesktopGeometry::primaryVisibleFrame();
    ASSERT_TRUE(visible);
    EditorWindowController editor(quadrants(), QStringLiteral("Selected area"), std::nullopt, services(), visible);
    EditorViewModel& model = editor.viewModel();
    canvas = editor.contentView()->canvas();

    Annotation blur(AnnotationKind::blur);
    blur.rect = QRectF(500, 300, 200, 200); // over the meeting point of the quadrants
    model.add(blur);
    Annotation arrow(AnnotationKind::arrow);
    arrow.startPoint = QPointF(100, 100);
    arrow.endPoint = QPointF(400, 250);
    arrow.lineWidth = 8;
    model.add(arrow);
    Annotation step(AnnotationKind::step);
    step.rect = QRectF(900, 150, 64, 64);
    step.color = QColor(0, 122, 255);
    model.add(step);
    Annotation text(AnnotationKind::text);
    text.text = QStringLiteral("Look here");
    text.rect = QRectF(750, 600, 300, 60);
    text.fontSize = 40;
    text.color = Qt::black;
    model.add(text);
    Annotation box(AnnotationKind::rectangle);
    box.rect = QRectF(100, 500, 300, 200);
    box.lineWidth = 8;
    model.add(box); // added last: selected

    QMainWindow* window = editor.window();
    window->show();
    ASSERT_TRUE(
        waitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, windowTimeoutMs));
    ASSERT_TRUE(waitFor([&] { return !model.needsInitialFit(); }, windowTimeoutMs));
    QImage shot;
    const QPoint origin = window->geometry().topLeft();
    const QPoint corner = canvas->mapTo(window, QPoint(3, 3));
    // Painting reaches the server a little after the window maps: wait for the canvas's grey.
    ASSERT_TRUE(waitFor(
        [&] {
            shot = window->screen()->grabWindow(0, origin.x(), origin.y(), window->width(), window->height()).toImage();
            return distance(shot.pixelColor(corner), QColor(33, 33, 33)) <= 2;
        },
        windowTimeoutMs));

    const QString folder = qEnvironmentVariable("BRIMLOW_BINARY_DIR", QDir::tempPath()) + "/test-output/EditorX11";
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + "/editor-window.png"));

    // The window: the size rule on this screen, the title.
    const QRectF expected
        = DesktopGeometry::toScreenCoordinates(EditorWindowController::contentRect(QSizeF(1200, 800), *visible));
    EXPECT_NEAR(window->geometry().x(), expected.x(), 0.5);
    EXPECT_NEAR(window->geometry().y(), expected.y(), 0.5);
    EXPECT_NEAR(window->width(), expected.width(), 0.5);
    EXPECT_NEAR(window->height(), expected.height(), 0.5);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Image Editor \u2014 Selected area"));

    // The quadrants where nothing covers them (image points count from the bottom-left).
    EXPECT_LE(distance(shownAt(shot, origin, QPointF(150, 750)), QColor(230, 230, 230)), 3);
    EXPECT_LE(distance(shownAt(shot, origin, QPointF(1100, 750)), QColor(40, 160, 60)), 3);
    EXPECT_LE(distance(shownAt(shot, origin, QPointF(50, 30)), QColor(30, 60, 170)), 3);
    EXPECT_LE(distance(shownAt(shot, origin, QPointF(1150, 30)), QColor(240, 200, 40)), 3);
    // The rectangle's stroke in the default red, inside its top edge (clear of the selection outline).
    EXPECT_LE(distance(shownAt(shot, origin, QPointF(175, 697)), QColor(255, 59, 48)), 30);
    // The step badge's fill.
    EXPECT_LE(distance(shownAt(shot, origin, QPointF(910, 200)), QColor(0, 122, 255)), 30);
    // The blur mixes the quadrants where they meet.
    const QColor blurred = shownAt(shot, origin, QPointF(600, 400));
    for (const QColor& plain :
        { QColor(230, 230, 230), QColor(40, 160, 60), QColor(30, 60, 170), QColor(240, 200, 40) })
        EXPECT_GT(distance(blurred, plain), 20);
    // The selection's top-left handle: a white square.
    EXPECT_EQ(distance(shownAt(shot, origin, QPointF(100, 700)), Qt::white), 0);
    // The toolbar is not the canvas.
    const QPoint inToolbar = editor.contentView()->toolbar()->mapTo(window, QPoint(4, 4));
    EXPECT_GT(distance(shot.pixelColor(inToolbar), QColor(33, 33, 33)), 40);

    // At the smallest width the groups wrap onto more rows and every control stays in the window.
    window->resize(window->minimumSize());
    EditorToolbar* toolbar = editor.contentView()->toolbar();
    ASSERT_TRUE(waitFor([&] { return !toolbar->isWide() && window->width() == 520; }, windowTimeoutMs));
    const QPoint narrowOrigin = window->geometry().topLeft();
    QImage narrow;
    // The zoom stays; the unpanned image stays centred, so the middle of the view shows the blur
    // where the quadrants meet once the canvas has painted at its new size.
    ASSERT_TRUE(waitFor(
        [&] {
            narrow = window->screen()
                         ->grabWindow(0, narrowOrigin.x(), narrowOrigin.y(), window->width(), window->height())
                         .toImage();
            const QColor middle = narrow.pixelColor(canvas->mapTo(window, canvas->rect().center()));
            return distance(middle, QColor(230, 230, 230)) > 20 && distance(middle, QColor(33, 33, 33)) > 20;
        },
        windowTimeoutMs));
    EXPECT_TRUE(narrow.save(folder + "/editor-window-narrow.png"));
    for (const char* name : { "pinButton", "zoomFitButton", "imageSizeLabel" }) {
        auto* control = toolbar->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_TRUE(control) << name;
        EXPECT_TRUE(window->rect().contains(QRect(control->mapTo(window, QPoint()), control->size()))) << name;
    }
    window->close();
}
