/*
 * Tests annotation drawing and the image effects behind blur and pixelate. A helper renders a
 * single annotation into a y-up image, and other helpers sample pixels and measure the box of
 * pixels that pass a colour test. The checks cover stroke geometry, the white rim, step badges,
 * text placement, effect images and placeholders. They also cover blur strength and edges, the
 * fast reduced blur against the exact one, and pixelation blocks.
 */
#include "Editor/AnnotationRenderer.h"
#include "Editor/GaussianBlur.h"
#include "Editor/Pixelation.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <tuple>

#include <cmath>

namespace {

// Renders one annotation the way the export does: one unit per pixel, y up.
QImage render(const Annotation& annotation, QSize size = { 200, 100 }, QColor background = Qt::black,
    const AnnotationRenderer::Effects& effects = {})
{
    // The translate and the negative scale turn the painter y-up, with y = 0 on the bottom row.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.translate(0, size.height());
    painter.scale(1, -1);
    AnnotationRenderer::draw(painter, annotation, effects);
    return image;
}

// The pixel at image coordinates (x, y), y up.
QColor at(const QImage& image, double x, double y)
{
    // Flips the row so y = 0 reads the bottom row, matching the render helper.
    return image.pixelColor(int(std::floor(x)), image.height() - 1 - int(std::floor(y)));
}

bool isRed(const QColor& c)
{
    return c.red() > 200 && c.green() < 110 && c.blue() < 110;
}

bool isWhite(const QColor& c, int minimum = 200)
{
    return c.red() > minimum && c.green() > minimum && c.blue() > minimum;
}

bool isBlack(const QColor& c)
{
    return c.red() < 20 && c.green() < 20 && c.blue() < 20;
}

// The box, in image coordinates (y up), of the pixels that pass `test`.
QRectF extent(const QImage& image, const std::function<bool(const QColor&)>& test)
{
    // The start values are chosen so that any match replaces them. When no pixel matches, maxX
    // stays −1 and a null rect is returned.
    int minX = image.width(), maxX = -1, minY = image.height(), maxY = -1;
    for (int row = 0; row < image.height(); ++row) {
        for (int x = 0; x < image.width(); ++x) {
            if (!test(image.pixelColor(x, row)))
                continue;
            const int y = image.height() - 1 - row;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    return maxX < 0 ? QRectF() : QRectF(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

Annotation stroke(AnnotationKind kind, QPointF start, QPointF end, double width)
{
    Annotation a(kind);
    a.startPoint = start;
    a.endPoint = end;
    a.lineWidth = width;
    return a;
}

} // namespace

TEST(AnnotationRenderer, ArrowHeadIsAtLeast14LongAndOpensWithTheLineWidth)
{
    struct Case {
        double width;
        double headLength;
    };
    // At width 2 the head is raised to the 14 minimum. At width 8 it is 28, so halfSpan is 0.45·28
    // + 4 = 16.6 and red spans y 33.4 to 66.6.
    for (const Case c : { Case { 2, 14 }, Case { 8, 28 } }) {
        const QImage image = render(stroke(AnnotationKind::arrow, { 30, 50 }, { 170, 50 }, c.width));
        const QRectF red = extent(image, isRed);
        // The arms end 0.45 · h either side of the shaft, plus half the stroke.
        const double halfSpan = 0.45 * c.headLength + c.width / 2;
        EXPECT_NEAR(red.y() + red.height(), 50 + halfSpan, 1.5) << c.width;
        EXPECT_NEAR(red.y(), 50 - halfSpan, 1.5) << c.width;
        // The arm's outer end sits h before the tip.
        EXPECT_TRUE(isRed(at(image, 170 - c.headLength, 50 + 0.45 * c.headLength))) << c.width;
        // A point a stroke width and 2 more pixels before the arm's end must be clear, which shows
        // the arm ends where expected.
        EXPECT_FALSE(isRed(at(image, 170 - c.headLength - c.width - 2, 50 + 0.45 * c.headLength))) << c.width;
        // The round cap reaches half the width past the tip at x = 170.
        EXPECT_NEAR(red.x() + red.width(), 170 + c.width / 2, 1.5) << "round cap at the tip";
    }
}

TEST(AnnotationRenderer, StrokesHaveAWhiteRimOfFourFifthsTheWidth)
{
    const QImage image = render(stroke(AnnotationKind::line, { 20, 50 }, { 180, 50 }, 10));
    EXPECT_TRUE(isRed(at(image, 100, 50)));
    // 53.5 is still within the red core, which spans 5 either side of the centre line.
    EXPECT_TRUE(isRed(at(image, 100, 53.5)));
    // The rim runs from 5 to 13 pixels off the centre line, white at 0.85 over black.
    for (double offset : { 6.5, 9.0, 12.0 }) {
        EXPECT_TRUE(isWhite(at(image, 100, 50 + offset), 200)) << offset;
        EXPECT_TRUE(isWhite(at(image, 100, 50 - offset), 200)) << offset;
        EXPECT_LT(at(image, 100, 50 + offset).red(), 230) << "the underlay is not opaque";
    }
    // These points lie 14.5 off the centre line, past the rim's 13, so the background shows.
    EXPECT_TRUE(isBlack(at(image, 100, 64.5)));
    EXPECT_TRUE(isBlack(at(image, 100, 35.5)));
}

TEST(AnnotationRenderer, ZeroLengthLineAndArrowDrawARoundDot)
{
    for (AnnotationKind kind : { AnnotationKind::line, AnnotationKind::arrow }) {
        const QImage image = render(stroke(kind, { 100, 50 }, { 100, 50 }, 4));
        // A dot of diameter 4 over a white dot of diameter 10.4.
        const QRectF red = extent(image, isRed);
        EXPECT_NEAR(red.width(), 4, 1.1) << int(kind);
        EXPECT_NEAR(red.height(), 4, 1.1) << int(kind);
        // Counts every pixel that is not black, so the white rim is included: 4 + 2 · 0.8 · 4 =
        // 10.4.
        const QRectF lit = extent(image, [](const QColor& c) { return !isBlack(c); });
        EXPECT_NEAR(lit.width(), 10.4, 1.6) << int(kind);
        EXPECT_NEAR(lit.height(), 10.4, 1.6) << int(kind);
    }
}

TEST(AnnotationRenderer, PenNeedsTwoPointsAndTextNeedsText)
{
    Annotation pen(AnnotationKind::pen);
    pen.points = { { 50, 50 } };
    // A pen with one point draws nothing at all, not even the rim.
    EXPECT_TRUE(extent(render(pen), [](const QColor& c) { return !isBlack(c); }).isNull());
    pen.points.append({ 150, 50 });
    EXPECT_FALSE(extent(render(pen), isRed).isNull());

    Annotation text(AnnotationKind::text);
    text.rect = QRectF(10, 10, 180, 80);
    // An empty text string draws nothing, even though the rect is set.
    EXPECT_TRUE(extent(render(text), [](const QColor& c) { return !isBlack(c); }).isNull());
}

TEST(AnnotationRenderer, StepBadgeIsAFilledOvalWithWhiteRingAndCentredNumber)
{
    Annotation badge(AnnotationKind::step);
    badge.rect = QRectF(18, 18, 64, 64);
    badge.stepNumber = 12;
    badge.color = QColor(0, 0, 255);
    const QImage image = render(badge, { 100, 100 });
    const QPointF centre(50, 50);
    // Oval of 60 × 60 (radius 30) with a ring 3 wide on its edge.
    EXPECT_EQ(at(image, 50, 74), QColor(0, 0, 255)) << "fill between the label and the ring";
    for (double angle : { 0.0, 1.2, 2.5, 4.0 }) {
        const QPointF onRing = centre + 30 * QPointF(std::cos(angle), std::sin(angle));
        EXPECT_TRUE(isWhite(at(image, onRing.x(), onRing.y()))) << angle;
        // At radius 32.5 the point is past the ring's outer edge of 30 + 1.5, so it must be
        // background.
        const QPointF outside = centre + 32.5 * QPointF(std::cos(angle), std::sin(angle));
        EXPECT_TRUE(isBlack(at(image, outside.x(), outside.y()))) << angle;
    }
    // The white label inside the fill is centred on the badge and about 0.55 · 60 = 33 pixels tall.
    int minX = 100, maxX = -1, minY = 100, maxY = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            // Only pixels within radius 26 are counted, so the white ring does not count as part
            // of the label.
            if (std::hypot(x + 0.5 - 50, y + 0.5 - 50) < 26 && isWhite(at(image, x, y))) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
    ASSERT_GE(maxX, 0);
    EXPECT_NEAR((minX + maxX + 1) / 2.0, 50, 3);
    EXPECT_NEAR((minY + maxY + 1) / 2.0, 50, 4);
    EXPECT_GT(maxY - minY + 1, 15);
    EXPECT_LT(maxY - minY + 1, 33);
    // Two digits make the label nearly as wide as it is tall or wider.
    EXPECT_GT(maxX - minX + 1, (maxY - minY + 1) * 0.8) << "two digits";
}

TEST(AnnotationRenderer, TextIsCentredWhileItFitsAndStartsAtTheLeftWhenWider)
{
    const auto isText = [](const QColor& c) { return c.blue() > 150 && c.red() < 120; };
    Annotation text(AnnotationKind::text);
    text.color = QColor(0, 0, 255);
    text.fontSize = 20;
    text.text = "Hi";
    // The rect's centre is (200, 75), where the short text should be centred.
    text.rect = QRectF(100, 60, 200, 30);
    const QImage narrow = render(text, { 400, 160 });
    const QRectF glyphs = extent(narrow, isText);
    ASSERT_FALSE(glyphs.isNull());
    EXPECT_NEAR(glyphs.center().x(), 200, 3);
    EXPECT_NEAR(glyphs.center().y(), 75, 6);
    EXPECT_GT(glyphs.height(), 10) << "the text is drawn upright at its size";
    // A white glow surrounds the glyphs but stays close to them.
    const QRectF glow = extent(narrow, [](const QColor& c) { return isWhite(c, 60); });
    // The glow must cover the glyphs' box shrunk by 1 pixel, yet add less than 7 pixels on each
    // side.
    EXPECT_TRUE(glow.contains(glyphs.adjusted(1, 1, -1, -1)));
    EXPECT_LT(glow.width(), glyphs.width() + 14);

    text.text = "A considerably longer caption";
    // The rect is only 20 wide, so the longer text must begin at its left edge, x = 100.
    text.rect = QRectF(100, 60, 20, 30);
    const QRectF wide = extent(render(text, { 400, 160 }), isText);
    EXPECT_NEAR(wide.x(), 100, 3);
    EXPECT_GT(wide.width(), 150);

    // Upright: the top of a "T" (its bar) lies above its stem's middle.
    text.text = "T";
    text.fontSize = 60;
    text.rect = QRectF(0, 0, 400, 160);
    const QImage tee = render(text, { 400, 160 });
    const QRectF t = extent(tee, isText);
    // Cuts out the 6 image rows starting at the glyphs' top, converting y-up to a memory row as
    // height − (y + height).
    const QRectF bar = extent(tee.copy(QRect(0, tee.height() - int(t.y() + t.height()), 400, 6)), isText);
    EXPECT_GT(bar.width(), t.width() * 0.8);
}

TEST(AnnotationRenderer, EffectsAreDrawnUprightOverTheWholeRectOrShownAsGreyPlaceholder)
{
    Annotation blur(AnnotationKind::blur);
    blur.rect = QRectF(20, 10, 100, 60);
    // An effects function that returns nullopt gets the grey placeholder.
    const QImage grey = render(blur, { 200, 100 }, Qt::black, [](const Annotation&) { return std::nullopt; });
    const QColor placeholder = at(grey, 60, 40);
    EXPECT_NEAR(placeholder.red(), 71, 2);
    EXPECT_NEAR(placeholder.blue(), 73, 2);
    EXPECT_TRUE(isBlack(at(grey, 10, 40)));
    EXPECT_TRUE(isBlack(at(grey, 60, 75)));
    // No effects function is passed here. The placeholder reads 71 over black but 198 over white,
    // so it is not opaque.
    const QImage greyOnWhite = render(blur, { 200, 100 }, Qt::white);
    EXPECT_NEAR(at(greyOnWhite, 60, 40).red(), 198, 2) << "no effects function: placeholder too";

    // A top half red, bottom half blue image stays so inside the y-up rectangle.
    QImage effect(10, 10, QImage::Format_ARGB32_Premultiplied);
    effect.fill(Qt::blue);
    // Memory rows 0–4 are the image's top half. Drawn upright into the y-up rect (y 10–70), red
    // must land at y 60 and blue at y 20.
    for (int row = 0; row < 5; ++row)
        for (int x = 0; x < 10; ++x)
            effect.setPixelColor(x, row, Qt::red);
    int asked = 0;
    const QImage drawn = render(blur, { 200, 100 }, Qt::black, [&](const Annotation& a) {
        ++asked;
        EXPECT_EQ(a.id, blur.id);
        return std::optional<QImage>(effect);
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(at(drawn, 60, 60), QColor(Qt::red));
    EXPECT_EQ(at(drawn, 60, 20), QColor(Qt::blue));
    // Points just inside the rect's bottom-left and top-right corners show the image covers the
    // whole rect.
    EXPECT_EQ(at(drawn, 21, 11), QColor(Qt::blue)) << "stretched over the whole rectangle";
    EXPECT_EQ(at(drawn, 118, 68), QColor(Qt::red));

    Annotation rectangle(AnnotationKind::rectangle);
    rectangle.rect = QRectF(20, 20, 50, 50);
    // A rectangle must never call the effects function.
    render(rectangle, { 100, 100 }, Qt::black, [&](const Annotation&) {
        ADD_FAILURE() << "effects asked for a rectangle";
        return std::nullopt;
    });
}

TEST(AnnotationRenderer, BlurStrengthFollowsTheImageHeightFromRadius8)
{
    // A vertical edge, black to white; the 10–90 % rise of a Gaussian edge is 2.563 sigma.
    struct Case {
        int height;
        double sigma;
    };
    // Heights 120 and 240 both give sigma 8, while 900 gives 30. For height 120 the margins are
    // round(0.02 · 448) = 9 across and round(0.02 · 168) = 3 down, so the output is 418 × 126.
    for (const Case c : { Case { 120, 8 }, Case { 240, 8 }, Case { 900, 30 } }) {
        QImage edge(400, c.height, QImage::Format_RGB32);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < 400; ++x)
                edge.setPixel(x, y, x < 200 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        const std::optional<QImage> blurred = AnnotationRenderer::blurImage(edge);
        ASSERT_TRUE(blurred);
        const int marginX = int(std::lround(0.02 * (400 + 6 * c.sigma)));
        const int marginY = int(std::lround(0.02 * (c.height + 6 * c.sigma)));
        EXPECT_EQ(blurred->size(), QSize(400 + 2 * marginX, c.height + 2 * marginY)) << c.height;
        const int row = blurred->height() / 2;
        double rise10 = -1, rise90 = -1;
        for (int x = 0; x < blurred->width(); ++x) {
            const int level = qRed(blurred->pixel(x, row));
            // 26 and 230 are roughly 10 % and 90 % of 255.
            if (rise10 < 0 && level >= 26)
                rise10 = x;
            if (rise90 < 0 && level >= 230)
                rise90 = x;
        }
        EXPECT_NEAR(rise90 - rise10, 2.563 * c.sigma, 0.12 * 2.563 * c.sigma) << c.height;
        // The result gains marginX columns on the left, so the undisturbed edge sits at 200 +
        // marginX.
        EXPECT_NEAR((rise10 + rise90) / 2, 200 + marginX, 2) << "the edge stays in place";
        // The edges are extended: the rim is as opaque as the middle.
        EXPECT_EQ(qAlpha(blurred->pixel(0, 0)), 255);
        EXPECT_EQ(qAlpha(blurred->pixel(blurred->width() / 2, row)), 255);
    }
}

TEST(AnnotationRenderer, BlurOfAFlatImageKeepsItsColourAwayFromTheRim)
{
    QImage flat(300, 300, QImage::Format_RGB32);
    flat.fill(QColor(10, 200, 30));
    const QImage blurred = *AnnotationRenderer::blurImage(flat);
    const QColor middle = blurred.pixelColor(blurred.width() / 2, blurred.height() / 2);
    EXPECT_NEAR(middle.red(), 10, 1);
    EXPECT_NEAR(middle.green(), 200, 1);
    EXPECT_NEAR(middle.blue(), 30, 1);
    // An empty input gives no result.
    EXPECT_FALSE(AnnotationRenderer::blurImage(QImage()));
}

TEST(AnnotationRenderer, BlurHidesTextWhateverTheAreasShape)
{
    // Black text over the whole page; a blur over part of it must leave no glyph edge inside the
    // area (a sharp glyph edge steps by about 255 between neighbours, the strongest Gaussian blur
    // here by at most 13) and no trace of transparency, so nothing of the original shows through.
    struct Case {
        const char* shape;
        QRectF area; // image pixels, y up
        int fontPixels;
    };
    QImage base(900, 1100, QImage::Format_RGB32);
    base.fill(Qt::white);
    const QString words = QStringLiteral("Account 4921 7730 password Hunter2 the quick brown fox jumps ");
    for (const Case c : { Case { "tall and narrow", QRectF(100, 100, 215, 915), 14 },
             Case { "wide and flat", QRectF(320, 500, 560, 40), 30 }, Case { "small", QRectF(700, 60, 40, 20), 12 },
             Case { "a single line of large text", QRectF(320, 800, 560, 60), 48 } }) {
        QImage page = base;
        {
            QPainter painter(&page);
            QFont font;
            font.setPixelSize(c.fontPixels);
            painter.setFont(font);
            painter.setPen(Qt::black);
            // Rows of text across the area, the area's top and bottom rows included.
            const QRectF area(
                c.area.x(), page.height() - c.area.y() - c.area.height(), c.area.width(), c.area.height());
            // Rows start half a font height above the area and step by 1.2 font heights. Each row
            // starts 30 pixels left of the area, so text fills the whole area.
            for (double y = area.top() - c.fontPixels / 2.0; y < area.bottom(); y += c.fontPixels * 1.2)
                painter.drawText(QPointF(area.left() - 30, y + c.fontPixels), words + words);
        }
        Annotation blur(AnnotationKind::blur);
        blur.rect = c.area;
        // Blurs only the area, cut out of the page at its memory rows.
        const std::optional<QImage> effect = AnnotationRenderer::blurImage(page.copy(QRect(int(c.area.x()),
            page.height() - int(c.area.y() + c.area.height()), int(c.area.width()), int(c.area.height()))));
        ASSERT_TRUE(effect) << c.shape;
        bool opaque = true;
        for (int y = 0; y < effect->height(); ++y)
            for (int x = 0; x < effect->width(); ++x)
                opaque = opaque && qAlpha(effect->pixel(x, y)) == 255;
        EXPECT_TRUE(opaque) << c.shape;

        // The blur drawn over the page, as the export draws it.
        QImage flattened = page.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            QPainter painter(&flattened);
            // The blur is rendered onto a transparent overlay and then drawn over the page, so any
            // transparency would let the text show through.
            painter.drawImage(
                0, 0, render(blur, page.size(), Qt::transparent, [&](const Annotation&) { return effect; }));
        }
        int sharpest = 0, original = 0;
        // One pixel in from the area's edge, where the sharp page begins.
        const int left = int(c.area.x()) + 1, right = int(c.area.x() + c.area.width()) - 2;
        const int top = page.height() - int(c.area.y() + c.area.height()) + 1;
        const int bottom = page.height() - int(c.area.y()) - 2;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                for (const auto& [dx, dy] : { std::pair { 1, 0 }, { 0, 1 } }) {
                    const auto step = [&](const QImage& image) {
                        return std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(x + dx, y + dy)));
                    };
                    sharpest = std::max(sharpest, step(flattened));
                    original = std::max(original, step(page));
                }
            }
        }
        EXPECT_GT(original, 200) << c.shape << ": the text has sharp edges to hide";
        EXPECT_LT(sharpest, 16) << c.shape;
    }
}

TEST(GaussianBlur, ReducedResolutionMatchesTheExactGaussian)
{
    // Text-like detail: hard-edged stripes and dots, the worst case for reducing first; once
    // opaque, once translucent (premultiplied: no channel may come out above its alpha). Widths
    // that are not multiples of four leave columns to the code after the vector loops.
    QImage detail(301, 203, QImage::Format_RGB32);
    for (int y = 0; y < detail.height(); ++y)
        for (int x = 0; x < detail.width(); ++x)
            detail.setPixel(x, y, ((x / 3 + y / 5) % 2) ? qRgb(250, 250, 250) : qRgb(x % 256, 20, y));
    QImage translucent(detail.size(), QImage::Format_ARGB32);
    for (int y = 0; y < detail.height(); ++y)
        for (int x = 0; x < detail.width(); ++x)
            translucent.setPixel(x, y, (detail.pixel(x, y) & 0xFFFFFF) | (std::uint32_t((x * 5 + y) % 256) << 24));
    // The last case uses a larger sigma and unequal margins on each side.
    for (const auto& [image, sigma, margins] : { std::tuple { detail, 20.0, QMargins(9, 9, 9, 9) },
             { translucent, 20.0, QMargins(9, 9, 9, 9) }, { detail, 100.0, QMargins(3, 40, 7, 1) } }) {
        // Makes sure the default path really reduces, so the comparison tests reduction. The call
        // with a last argument of 1 is the reference it is compared with.
        ASSERT_GT(GaussianBlur::reductionFor(sigma), 1);
        const QImage fast = GaussianBlur::apply(image, sigma, margins);
        const QImage exact = GaussianBlur::apply(image, sigma, margins, 1);
        ASSERT_EQ(fast.size(), exact.size());
        int maxError = 0;
        bool premultiplied = true;
        for (int y = 0; y < fast.height(); ++y) {
            const auto* a = fast.constScanLine(y);
            const auto* b = exact.constScanLine(y);
            // Compares every byte of every pixel, all four channels.
            for (int i = 0; i < fast.width() * 4; ++i)
                maxError = std::max(maxError, std::abs(int(a[i]) - int(b[i])));
            // Premultiplied data must never have a colour channel above alpha.
            const auto* pixels = reinterpret_cast<const QRgb*>(a);
            for (int x = 0; x < fast.width(); ++x)
                premultiplied = premultiplied && qRed(pixels[x]) <= qAlpha(pixels[x])
                    && qGreen(pixels[x]) <= qAlpha(pixels[x]) && qBlue(pixels[x]) <= qAlpha(pixels[x]);
        }
        EXPECT_LE(maxError, 2) << sigma;
        EXPECT_TRUE(premultiplied) << sigma;
    }
}

TEST(AnnotationRenderer, PixelationAveragesBlocksOf14WithTheRemainderAtRightAndTop)
{
    // Every pixel distinct, so each block's value tells which pixels it averaged.
    QImage image(100, 50, QImage::Format_RGB32);
    for (int row = 0; row < 50; ++row)
        for (int x = 0; x < 100; ++x)
            image.setPixel(x, row, qRgb(x * 2, row * 5, (x * row) % 256));
    // Expands the blocks back to full size so each pixel can be compared with its block's average.
    const QImage blocks = Pixelation::expanded(*AnnotationRenderer::pixelateImage(image, 14));
    ASSERT_EQ(blocks.size(), image.size());

    // Columns from the left: six of 14 and a last one of 16. Rows from the bottom: two of 14 and
    // the top one of 22 (memory rows 0…21).
    const int columns[] = { 0, 14, 28, 42, 56, 70, 84, 100 };
    // 50 rows split from the bottom as 14 + 14, leaving 22 at the top, which are memory rows 0–21.
    const int rows[] = { 0, 22, 36, 50 };
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 7; ++c) {
            const QRect block(columns[c], rows[r], columns[c + 1] - columns[c], rows[r + 1] - rows[r]);
            double sums[3] = {};
            for (int row = block.top(); row <= block.bottom(); ++row)
                for (int x = block.left(); x <= block.right(); ++x) {
                    const QRgb p = image.pixel(x, row);
                    sums[0] += qRed(p);
                    sums[1] += qGreen(p);
                    sums[2] += qBlue(p);
                }
            const double n = block.width() * block.height();
            const QRgb expected
                = qRgb(int(std::lround(sums[0] / n)), int(std::lround(sums[1] / n)), int(std::lround(sums[2] / n)));
            // Only the top-left and bottom-right corners of each block are checked, ignoring
            // alpha.
            for (const QPoint corner : { block.topLeft(), block.bottomRight() })
                EXPECT_EQ(blocks.pixel(corner) & 0xFFFFFF, expected & 0xFFFFFF) << r << "," << c;
        }
    }
}

TEST(AnnotationRenderer, PixelationOfSmallAndEmptyImages)
{
    QImage thin(10, 30, QImage::Format_RGB32);
    thin.fill(Qt::white);
    // Memory rows 16–29 are the bottom 14 rows, so the bottom block is black and the top 16 rows
    // stay white.
    for (int row = 16; row < 30; ++row)
        for (int x = 0; x < 10; ++x)
            thin.setPixel(x, row, qRgb(0, 0, 0));
    // One block column across the width; rows: the bottom 14 (black) and the top 16 (white).
    const QImage blocks = Pixelation::expanded(*AnnotationRenderer::pixelateImage(thin, 14));
    EXPECT_EQ(blocks.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(blocks.pixelColor(9, 15), QColor(Qt::white));
    EXPECT_EQ(blocks.pixelColor(0, 16), QColor(Qt::black));

    // A null image, a 0 × 0 image and a block size of 0 all give nullopt. The largest block size
    // still gives a result.
    EXPECT_FALSE(AnnotationRenderer::pixelateImage(QImage(), 14));
    EXPECT_FALSE(AnnotationRenderer::pixelateImage(QImage(0, 0, QImage::Format_RGB32), 14));
    EXPECT_FALSE(AnnotationRenderer::pixelateImage(thin, 0));
    EXPECT_TRUE(AnnotationRenderer::pixelateImage(thin, std::numeric_limits<qint64>::max()));
}
