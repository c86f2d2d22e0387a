#include "Editor/EditorWindowController.h"
#include "Editor/EditorViewModel.h"

#include <QMainWindow>
#include <gtest/gtest.h>

// A visible area 875 points high below a 25-point menu bar on a 1440 × 900 screen, in global
// points (origin at the bottom-left, y up).
const QRectF visibleArea(0, 25, 1440, 875);

TEST(EditorWindowControllerTest, TheWindowFitsTheImageAndIsCentredOrAtLeast860By340)
{
    EXPECT_EQ(EditorWindowController::contentRect(QSizeF(2880, 1800), visibleArea), QRectF(196, 97.5, 1048, 730));
    EXPECT_EQ(EditorWindowController::contentRect(QSizeF(200, 100), visibleArea), QRectF(290, 292.5, 860, 340));
}

TEST(EditorWindowControllerTest, AWindowLargerThanTheAreaIsCutToItAndKeptWithinIt)
{
    // 860 wide at least, on an 800-wide area: 800 wide from its left edge; the height fits, centred.
    EXPECT_EQ(EditorWindowController::contentRect(QSizeF(400, 300), QRectF(0, 0, 800, 600)), QRectF(0, 34, 800, 532));
    // 340 high at least, on a 300-high area offset by a panel: 300 high from its bottom (y up).
    EXPECT_EQ(
        EditorWindowController::contentRect(QSizeF(100, 1000), QRectF(0, 40, 1000, 300)), QRectF(70, 40, 860, 300));
}

TEST(EditorWindowControllerTest, TheWindowIsTitledAfterTheSubtitleAndReportsItsClose)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::gray);
    // Saved automatically: unedited, it closes without asking.
    EditorWindowController controller(image, "Selected area", QUrl::fromLocalFile("/tmp/Selected area.png"));
    EXPECT_EQ(controller.window()->windowTitle(), QString::fromUtf8("Image Editor \u2014 Selected area"));
    EXPECT_EQ(controller.window()->minimumSize(), QSize(520, 340));
    EXPECT_FALSE(controller.window()->isVisible()) << "the owner shows it";
    std::vector<QUuid> closing;
    QObject::connect(&controller, &EditorWindowController::windowWillClose, [&](QUuid id) { closing.push_back(id); });
    controller.window()->show();
    controller.window()->close();
    EXPECT_EQ(closing, std::vector { controller.viewModel().id() });
}
