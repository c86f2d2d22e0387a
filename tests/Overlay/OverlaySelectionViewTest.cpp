/*
 * Renders each OverlaySelectionView into an offscreen image and reads pixel alphas and colours to
 * pin down the dim layer, the instruction bar, the selection hole, the size and window-name badges
 * and the crosshair. It also drives views with synthetic Qt mouse, leave and key events to check
 * that positions reach the controller in global points. Each test starts a selection through the
 * fixture and finds a display's view with viewOf. It then inspects the view, ends the selection
 * (mostly with a right-click) and collects the outcome before the next case starts. Global points
 * have their y axis pointing up, so on an 800-high screen a global y maps to row 800 − y of the
 * rendered image.
 */
#include "OverlayFixture.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Expected alphas out of 255, each the rounded value of the fraction in its comment: 0.25 × 255 =
// 63.75 gives 64 for the plain dim, and 0.1875 × 255 ≈ 47.8 gives 48 over a hovered window.
constexpr int dimAlpha = 64; // 0.25
constexpr int keptDimAlpha = 48; // 0.25 × 0.75 = 0.1875
// Layering a fraction f over the 0.25 dim gives 1 − (1 − f) × 0.75. So 0.7 gives 0.775 × 255 ≈ 198
// and 0.75 gives 0.8125 × 255 ≈ 207, while over the undimmed hole 0.75 × 255 ≈ 191.
constexpr int barAlpha = 198; // 0.7 over the dim
constexpr int badgeOverDim = 207; // 0.75 over the dim
constexpr int badgeOverHole = 191; // 0.75 over nothing

// Adds helpers that render a view, find the view of a display, scan image rows and send Qt mouse
// events; the screens, controller and window system come from OverlayFixture.
class OverlaySelectionViewTest : public OverlayFixture {
protected:
    // The view as it draws itself into a transparent surface of its screen's size.
    static QImage render(const OverlaySelectionView& view, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
    {
        // The image is sized in the screen frame's points, not device pixels, so pixel coordinates
        // equal the view's local points; the transparent fill lets alpha alone show what the view
        // painted.
        QImage image(view.screen().frame.size().toSize(), format);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view.draw(painter);
        return image;
    }

    OverlaySelectionView* viewOf(quint32 displayID)
    {
        // Matches by the display ID of the view's screen; with no match the failure is recorded
        // and null is returned rather than aborting the test.
        for (OverlayWindow* window : visibleOverlays()) {
            if (window->contentView()->screen().displayID == displayID)
                return window->contentView();
        }
        ADD_FAILURE() << "no overlay on display " << displayID;
        return nullptr;
    }

    // The first and last column of `row` whose alpha is at least `alpha`.
    static std::pair<int, int> span(const QImage& image, int row, int alpha)
    {
        // Both stay −1 when no pixel in the row reaches the alpha. first is set at the first hit
        // and last moves to every later one, so gaps between them are ignored.
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, row)) >= alpha) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        return { first, last };
    }

    static double textWidth(const QFont& font, const QString& text)
    {
        // Fractional advances let expected widths be compared within a tolerance of about a pixel.
        return QFontMetricsF(font).horizontalAdvance(text);
    }
    static double textHeight(const QFont& font) { return QFontMetricsF(font).height(); }

    void sendMouse(QWidget* view, QEvent::Type type, QPointF qtPosition, Qt::MouseButton button,
        Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Qt wants the buttons still held after the event: none for a release, otherwise the given
        // button, so a move sent with NoButton carries no buttons.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        // The global position comes from the view's own mapping, so the local and global points
        // the view receives agree.
        QMouseEvent event(type, qtPosition, view->mapToGlobal(qtPosition), button, buttons, modifiers);
        QCoreApplication::sendEvent(view, &event);
    }
};

} // namespace

// Each mode's bar must fit that mode's own text, so each case checks the bar width against its
// text's advance plus 10 points of padding on each side.
TEST_F(OverlaySelectionViewTest, TheScreenIsDimmedUnderACentredInstructionBarForEachMode)
{
    const struct {
        SelectionMode mode;
        QString text;
    } cases[] = {
        { SelectionMode::area, "Drag to select an area  \u2022  Esc or right-click to cancel" },
        { SelectionMode::window, "Click the window you want  \u2022  Esc or right-click to cancel" },
        { SelectionMode::areaOrWindow,
            "Drag to select an area, or click to pick a window  \u2022  Esc or right-click to cancel" },
    };
    screens.setPointerLocation({ -50, -50 }); // off every screen: no crosshair
    const QFont font = OverlaySelectionView::instructionFont();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QCoro::Task<SelectionOutcome> task = start(c.mode);
        const QImage image = render(*viewOf(1));
        // Corners and centre carry only the dim, black at alpha 64, with no bar or crosshair
        // there.
        EXPECT_EQ(qAlpha(image.pixel(5, 5)), dimAlpha);
        EXPECT_EQ(qAlpha(image.pixel(999, 799)), dimAlpha);
        EXPECT_EQ(image.pixel(500, 400), qRgba(0, 0, 0, dimAlpha));

        // Bottom edge 40 points below the screen's top, top edge T.height + 10 above it.
        const int middle = int(40 - (textHeight(font) + 10) / 2);
        // The bar runs from 40 − (text height + 10) down to row 40 from the top. Row 38 lies
        // inside it, row 41 just below it and the checked upper row two above its top. middle is
        // its centre: with a 16-point line height, int(40 − 26 / 2) = 27.
        EXPECT_NEAR(qAlpha(image.pixel(500, 38)), barAlpha, 2);
        EXPECT_EQ(qAlpha(image.pixel(500, 41)), dimAlpha);
        EXPECT_EQ(qAlpha(image.pixel(500, int(40 - textHeight(font) - 10) - 2)), dimAlpha);
        // Scanning at barAlpha − 2 tolerates anti-aliasing. right + 1 − left is the width in whole
        // columns, expected to be the text width plus 20, and equal margins to the 1000-point
        // screen's edges show centring.
        const auto [left, right] = span(image, middle, barAlpha - 2);
        EXPECT_NEAR(right + 1 - left, textWidth(font, c.text) + 20, 1.5) << "the bar fits this mode's text";
        EXPECT_NEAR(left, 1000 - (right + 1), 1.5) << "centred";
        // Cancelling ends this mode's task before the next case starts its own selection.
        controller.handleRightClick();
        outcome(task);
    }
}

TEST_F(OverlaySelectionViewTest, ADragClearsItsRectangleAndLabelsItAboveOrInsideAtTheTop)
{
    QCoro::Task<SelectionOutcome> task = start(SelectionMode::area);
    const QFont font = OverlaySelectionView::badgeFont();
    // The badge's height is the badge font's line height plus 8 points of padding; it locates the
    // badge rows below.
    const double labelHeight = textHeight(font) + 8;

    // Global (100, 100)–(300, 250) on the 800-point-high screen: rows 550 to 700 from the top.
    controller.handleMouseDown({ 100, 100 });
    controller.handleMouseDragged({ 300, 250 });
    QImage image = render(*viewOf(1));
    // The hole stays transparent. Column 100 is its left edge, where the border is drawn, and row
    // 705 lies in the dim below the hole's bottom row 700.
    EXPECT_EQ(qAlpha(image.pixel(200, 625)), 0) << "the selection shows the screen undimmed";
    EXPECT_EQ(qAlpha(image.pixel(290, 560)), 0);
    EXPECT_GT(qRed(image.pixel(100, 625)), 200) << "white outer border";
    EXPECT_EQ(qAlpha(image.pixel(200, 705)), dimAlpha);
    // The label sits 8 points above the selection, at its left edge.
    EXPECT_NEAR(qAlpha(image.pixel(103, 550 - 8 - 3)), badgeOverDim, 2);
    EXPECT_EQ(qAlpha(image.pixel(103, 550 - 8 + 2)), dimAlpha);
    // The badge's bottom is at row 542, 8 above the selection's top, so it spans from 542 −
    // labelHeight to 542. Row 547 lies in the gap, and a row two inside the badge's top still
    // shows badge alpha.
    EXPECT_NEAR(qAlpha(image.pixel(103, int(550 - 8 - labelHeight + 2))), badgeOverDim, 2);
    // Through the badge's middle its left edge sits at the selection's column 100 and its width is
    // the label text plus 14. The 200 × 150 is the drag's size in points, equal to pixels on this
    // scale-1 screen.
    const auto [left, right] = span(image, int(550 - 8 - labelHeight / 2), badgeOverDim - 3);
    EXPECT_EQ(left, 100);
    EXPECT_NEAR(right + 1 - left, textWidth(font, "200 \u00d7 150 px") + 14, 1.5);

    // A selection reaching within the label's height + 20 points of the top: the label
    // moves inside, its top edge on the selection's.
    controller.handleMouseDragged({ 300, 790 });
    // Dragging to global y 790 puts the selection's top at row 10, so the badge is expected from
    // row 10 downward inside the hole, over undimmed pixels and so at alpha 191, while row 5 above
    // stays dimmed.
    image = render(*viewOf(1));
    EXPECT_EQ(qAlpha(image.pixel(200, 5)), dimAlpha);
    EXPECT_NEAR(qAlpha(image.pixel(105, int(10 + labelHeight / 2))), badgeOverHole, 2);
    EXPECT_NEAR(qAlpha(image.pixel(103, int(10 + labelHeight - 2))), badgeOverHole, 2);
    // Three rows below the badge's bottom the hole is transparent again.
    EXPECT_EQ(qAlpha(image.pixel(103, int(10 + labelHeight + 3))), 0);
    controller.handleRightClick();
    outcome(task);
}

TEST_F(OverlaySelectionViewTest, TheSizeLabelCountsTheScreensOwnPixelsTruncated)
{
    // Fractions are truncated, not rounded: 200.8 gives 200 and 101.8 gives 101.
    EXPECT_EQ(OverlaySelectionView::sizeLabelText(200.8, 101.8), "200 \u00d7 101 px");
    EXPECT_EQ(OverlaySelectionView::sizeLabelText(100.4, 50.9), "100 \u00d7 50 px");

    // One drag of 100.4 × 50.9 points across a scale-1 screen and a scale-2 one above it.
    setScreens({ FakeScreenProvider::screen(1, { 0, 0, 1000, 800 }, 1.0),
        FakeScreenProvider::screen(2, { 0, 800, 500, 400 }, 2.0) });
    // Since global y grows upward, screen 2 lies directly above screen 1. The drag from (100, 750)
    // to (200.4, 800.9) crosses their shared edge at y 800, so both views show parts of one
    // selection.
    QCoro::Task<SelectionOutcome> task = start(SelectionMode::area);
    controller.handleMouseDown({ 100, 750 });
    controller.handleMouseDragged({ 200.4, 800.9 });
    const QFont font = OverlaySelectionView::badgeFont();
    const double badgeHeight = textHeight(font) + 8;
    // On screen 1 the selection's top at y 800.9 is 0.9 above the screen, so the inside badge's
    // middle is badgeHeight / 2 − 0.9 rows down. Screen 2 spans y 800–1200, so the top is row 1200
    // − 800.9 = 399.1 and the badge above it centres at 399.1 − 8 − badgeHeight / 2. Each label
    // counts its own screen's pixels: 100.4 × 50.9 at scale 1 and 200.8 × 101.8 at scale 2, both
    // truncated.
    const struct {
        quint32 display;
        int row; // through the label's middle
        QString label;
    } cases[] = {
        // No room above on the lower screen: the label lies inside, from the selection's top (0.9 above the screen).
        { 1, int(badgeHeight / 2 - 0.9), "100 \u00d7 50 px" },
        { 2, int(400 - 8.9 - badgeHeight / 2), "200 \u00d7 101 px" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        const QImage image = render(*viewOf(c.display));
        // The badge (and its text) is darker than the dim and the hole around it.
        int end = 103;
        // Walks right from inside the badge's left edge until alpha drops below about 188, so end
        // − 100 is the badge's width: label text plus 14.
        while (end < image.width() && qAlpha(image.pixel(end, c.row)) >= badgeOverHole - 3)
            ++end;
        EXPECT_NEAR(end - 100, textWidth(font, c.label) + 14, 1.5);
    }
    controller.handleRightClick();
    outcome(task);
}

TEST_F(OverlaySelectionViewTest, AHoveredWindowIsHighlightedOnlyOnTheScreenHoldingItsCentre)
{
    setScreens(
        { FakeScreenProvider::screen(1, { 0, 0, 1000, 800 }), FakeScreenProvider::screen(2, { 1000, 0, 500, 400 }) });
    addWindow(10, { 900, 100, 400, 200 }, QStringLiteral("Spreadsheet")); // centre (1100, 200)
    QCoro::Task<SelectionOutcome> task = start(SelectionMode::window);
    // The pointer at the window's centre, on screen 2 (x 1000 to 1500), hovers that window.
    controller.handleMouseMoved({ 1100, 200 });
    ASSERT_TRUE(controller.hoverWindow());

    const QImage right = render(*viewOf(2));
    // Window x 900–1300 becomes local −100 to 300 on screen 2 and its y 100–300 becomes rows
    // 100–300. Column 150 is inside it, column 350 beyond its right edge and column 299 on that
    // edge.
    EXPECT_NEAR(qAlpha(right.pixel(150, 200)), keptDimAlpha, 1) << "0.75 of the dim is kept over the window";
    EXPECT_EQ(qAlpha(right.pixel(350, 200)), dimAlpha);
    EXPECT_GT(qRed(right.pixel(299, 200)), 200) << "border on the window's right edge";
    // The name badge 8 points above the window's top edge (row 100 from the top).
    const QFont font = OverlaySelectionView::badgeFont();
    // The badge's middle row is 100 − 8 − (text height + 8) / 2. Its left edge stays at local −100
    // with the window's, so the visible span starts at column 0 and ends at −100 plus the full
    // badge width.
    const auto [left, end] = span(right, int(100 - 8 - (textHeight(font) + 8) / 2), badgeOverDim - 3);
    EXPECT_EQ(left, 0) << "starts off the screen's left edge, not moved";
    EXPECT_NEAR(end + 1, -100 + textWidth(font, "Editor \u2014 Spreadsheet") + 14, 1.5);

    const QImage left_ = render(*viewOf(1));
    // Screen 1 holds the window's left part, x 900–1000 at rows 500–700, and it shows only plain
    // dim there, with no highlight or border.
    EXPECT_EQ(qAlpha(left_.pixel(950, 650)), dimAlpha) << "the other screen shows its part dimmed";
    EXPECT_EQ(qAlpha(left_.pixel(920, 500)), dimAlpha);
    controller.handleRightClick();
    outcome(task);
}

TEST_F(OverlaySelectionViewTest, TheCrosshairShowsOnlyOnThePointersScreenAndWhenNoHoleIsDrawn)
{
    setScreens(
        { FakeScreenProvider::screen(1, { 0, 0, 1000, 800 }), FakeScreenProvider::screen(2, { 1000, 0, 500, 400 }) });
    screens.setPointerLocation({ 300, 500 }); // row 300, column 300 of screen 1
    QCoro::Task<SelectionOutcome> task = start(SelectionMode::area);
    // The crosshair's lines cross the whole screen, so a red channel above 40 at column 10 on its
    // row and at row 790 in its column detects both lines. Callers also accept one pixel off, for
    // lines drawn at 299.
    const auto hasCrosshair = [](const QImage& image, int row, int column) {
        return qRed(image.pixel(10, row)) > 40 && qRed(image.pixel(column, 790)) > 40;
    };

    QImage image = render(*viewOf(1));
    EXPECT_TRUE(hasCrosshair(image, 300, 300) || hasCrosshair(image, 299, 299));
    const QImage other = render(*viewOf(2));
    // Every seventh column of screen 2's row 300 must be exactly the dim's black, so no line
    // passes through it.
    for (int x = 0; x < 500; x += 7)
        ASSERT_EQ(other.pixel(x, 300), qRgba(0, 0, 0, dimAlpha)) << "no crosshair off the pointer's screen";

    // A drag narrower than a point draws no hole, only the crosshair.
    controller.handleMouseDown({ 100, 100 });
    // A 0.5-point-wide drag draws no hole: row 600 (global y 200, inside the drag's height) stays
    // dimmed while the crosshair remains.
    controller.handleMouseDragged({ 100.5, 300 });
    image = render(*viewOf(1));
    EXPECT_TRUE(hasCrosshair(image, 300, 300) || hasCrosshair(image, 299, 299));
    EXPECT_EQ(qAlpha(image.pixel(100, 600)), dimAlpha);

    // At 100 points wide the hole appears and the crosshair is expected to vanish.
    controller.handleMouseDragged({ 200, 300 });
    image = render(*viewOf(1));
    EXPECT_FALSE(hasCrosshair(image, 300, 300) || hasCrosshair(image, 299, 299)) << "hole or crosshair, never both";
    controller.handleRightClick();
    outcome(task);
}

TEST_F(OverlaySelectionViewTest, TheScreenThePointerLeftIsRedrawnWithoutItsCrosshair)
{
    setScreens(
        { FakeScreenProvider::screen(1, { 0, 0, 1000, 800 }), FakeScreenProvider::screen(2, { 1000, 0, 500, 400 }) });
    screens.setPointerLocation({ 300, 500 });
    QCoro::Task<SelectionOutcome> task = start(SelectionMode::area);
    // shown reads what the window system displays for a view's window, so it reflects the repaints
    // the events caused rather than a fresh render.
    const auto shown
        = [&](quint32 id) { return windowSystem.shown(*qobject_cast<OverlayWindow*>(viewOf(id)->window())); };
    // The crosshair's lines cross the whole screen: one pixel well away from the bar tells.
    const auto crosshairAt = [](const QImage& image, int row) { return qRed(image.pixel(10, row)) > 40; };

    // A move at local (300, 300) over screen 1 puts the crosshair on row 300.
    sendMouse(viewOf(1), QEvent::MouseMove, { 300, 300 }, Qt::NoButton);
    EXPECT_TRUE(crosshairAt(shown(1), 300));

    // Over to the other screen: the window system tells the view it left, the other one
    // that the pointer moves over it.
    screens.setPointerLocation({ 1200, 200 });
    // The fake pointer moves first so it agrees with the events that follow: a leave for screen
    // 1's view, then a move at local (200, 200) on screen 2, which is global (1200, 200).
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(viewOf(1), &leave);
    sendMouse(viewOf(2), QEvent::MouseMove, { 200, 200 }, Qt::NoButton);
    EXPECT_FALSE(crosshairAt(shown(1), 300)) << "the screen the pointer left shows no crosshair";
    EXPECT_TRUE(crosshairAt(shown(2), 200));
    controller.handleRightClick();
    outcome(task);
}

TEST_F(OverlaySelectionViewTest, WithoutACompositorTheScreensPictureLiesBeneathTheSameDrawing)
{
    // With no compositor the window system shows each overlay frame over the screen picture held
    // for it, so the checks below compare blended colours instead of alphas.
    windowSystem.compositor = false;
    const QColor screen = windowSystem.screenColour;
    addWindow(10, { 500, 100, 300, 200 });
    QCoro::Task<SelectionOutcome> task = start(SelectionMode::areaOrWindow);
    controller.handleMouseMoved({ 600, 200 });
    controller.handleMouseDown({ 100, 100 });
    controller.handleMouseDragged({ 300, 250 });

    // scaled gives the screen colour darkened by a factor, the part black at a given alpha leaves:
    // 0.75 under the plain dim and 0.8125 under the kept 0.1875. near allows ±1 per channel.
    const auto scaled = [](const QColor& c, double f) {
        return qRgb(qRound(c.red() * f), qRound(c.green() * f), qRound(c.blue() * f));
    };
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1
            && std::abs(qBlue(a) - qBlue(b)) <= 1;
    };
    // What the window system shows: the frame over the screen's held picture.
    const auto shown = [&] { return windowSystem.shown(*visibleOverlays().value(0)); };
    QImage image = shown();
    // Pixel (900, 100) lies outside the hovered window (columns 500–800, rows 500–700) and outside
    // the hole, so only the 0.25 dim darkens it.
    EXPECT_PRED2(near, image.pixel(900, 100), scaled(screen, 0.75));
    EXPECT_PRED2(near, image.pixel(200, 625), screen.rgb()) << "the hole shows the screen itself";

    controller.handleMouseUp({ 105, 105 }); // a small drag: the hovered window is picked
    // Restarted in window mode with the same window hovered, pixel (650, 650) lies inside it and
    // keeps 1 − 0.1875 of the screen colour.
    task = start(SelectionMode::window);
    controller.handleMouseMoved({ 600, 200 });
    image = shown();
    EXPECT_PRED2(near, image.pixel(650, 650), scaled(screen, 0.8125));
    controller.handleRightClick();
    outcome(task);
}

TEST_F(OverlaySelectionViewTest, ThePointerAndKeysReachTheControllerInGlobalPoints)
{
    setScreens({ FakeScreenProvider::screen(1, { 0, 0, 1000, 800 }),
        FakeScreenProvider::screen(2, { 1000, 0, 500, 400 }, 2.0) });
    // A press holds the pointer: every later event goes to the pressed view, with the true
    // global position but, over another screen, a local one in the pressed view's scale
    // (that screen's device pixels from the pressed view's corner, divided by its scale).
    const auto qtPoint = [](QPointF global) { return QPointF(global.x(), 800 - global.y()); };
    // sendHeld builds the event the press-holding view would get. For the pressed screen-1 view at
    // global (1050, 380) on the scale-2 screen 2: underCorner (1000, 400), flipped point (1050,
    // 420), devicePixel (1000, 400) + (50, 20) × 2 = (1100, 440). The local point is therefore
    // (1100, 440) against a true (1050, 420), so only the global position is right.
    const auto sendHeld = [&](OverlaySelectionView* view, QEvent::Type type, QPointF global) {
        const ScreenInfo& pressed = view->screen();
        const ScreenInfo under = coordinator.screen(global).value_or(pressed);
        const QPointF pressedCorner = qtPoint(pressed.frame.topLeft() + QPointF(0, pressed.frame.height()));
        const QPointF underCorner = qtPoint(under.frame.topLeft() + QPointF(0, under.frame.height()));
        const QPointF devicePixel = underCorner + (qtPoint(global) - underCorner) * under.backingScaleFactor;
        const QPointF local = (devicePixel - pressedCorner) / pressed.backingScaleFactor;
        // qtGlobal is the view's own origin plus the point's offset from the pressed screen's
        // corner, the true position in Qt's global space.
        const QPointF qtGlobal = view->mapToGlobal(QPointF(0, 0)) + (qtPoint(global) - pressedCorner);
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, qtGlobal, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    };
    // whileDragging and area are normalised rectangles in global points, and screen is the display
    // paired with the result. In the last case (1400, 300) to (700, 100) gives (700, 100, 700,
    // 200), centre (1050, 200) on screen 2.
    const struct {
        const char* name;
        quint32 pressed;
        QPointF from, over, to; // global points
        QRectF whileDragging, area;
        quint32 screen;
    } drags[] = {
        { "within one screen", 2, { 1010, 380 }, { 1110, 180 }, { 1210, 180 }, { 1010, 180, 100, 200 },
            { 1010, 180, 200, 200 }, 2 },
        { "from a scale-1 screen onto a scale-2 one", 1, { 800, 700 }, { 1050, 380 }, { 1100, 350 },
            { 800, 380, 250, 320 }, { 800, 350, 300, 350 }, 1 },
        { "from a scale-2 screen onto a scale-1 one", 2, { 1400, 300 }, { 900, 600 }, { 700, 100 },
            { 900, 300, 500, 300 }, { 700, 100, 700, 200 }, 2 },
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(d.name);
        QCoro::Task<SelectionOutcome> task = start(SelectionMode::area);
        OverlaySelectionView* view = viewOf(d.pressed);
        sendHeld(view, QEvent::MouseButtonPress, d.from);
        // A press alone gives an empty rectangle at the press point.
        EXPECT_EQ(controller.currentGlobalRect(), QRectF(d.from, QSizeF(0, 0)));
        sendHeld(view, QEvent::MouseMove, d.over);
        EXPECT_EQ(controller.currentGlobalRect(), d.whileDragging);
        sendHeld(view, QEvent::MouseButtonRelease, d.to);
        const SelectionOutcome result = outcome(task);
        ASSERT_EQ(result.kind, SelectionOutcome::Kind::area);
        EXPECT_EQ(result.rect, d.area);
        EXPECT_EQ(result.screen.displayID, d.screen);
    }

    // Each way to cancel must end the selection before any drag starts: a right press, a left
    // press with Alt, or an Escape sent to the view.
    const struct {
        const char* name;
        std::function<void(QWidget*)> act;
    } cancels[] = {
        { "right-click",
            [&](QWidget* v) {
                sendMouse(v, QEvent::MouseButtonPress, { 50, 50 }, Qt::RightButton);
            } },
        { "option-click",
            [&](QWidget* v) {
                sendMouse(v, QEvent::MouseButtonPress, { 50, 50 }, Qt::LeftButton, Qt::AltModifier);
            } },
        { "Escape reaching the view itself",
            [](QWidget* v) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                // Calling event() directly skips Qt's focus routing, so the view itself has to
                // handle the key.
                static_cast<QObject*>(v)->event(&escape);
            } },
    };
    for (const auto& c : cancels) {
        SCOPED_TRACE(c.name);
        QCoro::Task<SelectionOutcome> task = start(SelectionMode::area);
        c.act(viewOf(1));
        EXPECT_FALSE(controller.currentGlobalRect()) << "no drag was started";
        EXPECT_TRUE(outcome(task).isCancelled());
    }
}
