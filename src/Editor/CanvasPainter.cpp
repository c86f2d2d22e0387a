#include "Editor/CanvasPainter.h"

#include "base/LargeImage.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr double backgroundWhite = 0.13;
constexpr double cropShadeAlpha = 0.45;
constexpr double cropBorderAlpha = 0.9;
constexpr double cropBorderWidth = 2; // view points, at every zoom
constexpr double cropDashOn = 6, cropDashOff = 4; // image pixels
constexpr double cropDraftMinimumSide = 2;
constexpr double outlineAlpha = 0.9;
constexpr double outlineWidth = 1.5;
constexpr double outlineDashOn = 5, outlineDashOff = 3;
constexpr double handleSide = 8;

// A pen dashed in lengths of the painter's user space (Qt counts dashes in pen widths).
QPen dashedPen(const QColor& color, double width, double on, double off)
{
    QPen pen(color, width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({ on / width, off / width });
    return pen;
}

std::optional<QImage> noEffect(const Annotation&)
{
    return std::nullopt;
}

} // namespace

CanvasPainter::CanvasPainter(const QImage& base)
    : m_pyramid(base)
    , m_imageSize(base.size())
{
    AnnotationLayers::prepareThreads();
}

CanvasPainter::~CanvasPainter()
{
    AnnotationLayers::awaitPreparedThreads();
}

QTransform CanvasPainter::imageSpace(const Scene& scene) const
{
    const CanvasGeometry& g = scene.geometry;
    const QPointF origin = g.imageOrigin();
    return QTransform::fromTranslate(-g.visible.x(), -g.visible.y()) * QTransform::fromScale(g.zoom, g.zoom)
        * QTransform::fromTranslate(origin.x(), origin.y()) * scene.widgetToView;
}

void CanvasPainter::setUpImageSpace(QPainter& painter, const Scene& scene) const
{
    painter.setTransform(imageSpace(scene));
}

bool CanvasPainter::paint(QPainter& painter, const Scene& scene)
{
    // Only the visible area is shown: after a crop nothing outside it appears, neither image nor
    // annotations, just as in the saved image. The selection's handles may reach past it.
    const QRectF visible = scene.geometry.visible.intersected(QRectF(QPointF(0, 0), m_imageSize));
    const QRectF shownArea = imageSpace(scene).mapRect(visible);
    const bool direct = updateView(scene, visible);
    painter.save();
    painter.resetTransform();
    // The ground and the image, drawn while other threads draw the annotations if they must.
    const auto drawBase = [&] {
        if (direct) {
            drawGround(painter, scene, visible, m_pyramid.levelFor(scene.geometry.zoom * scene.devicePixelRatio));
        } else {
            painter.drawImage(QPointF(0, 0), m_view);
            painter.setClipRect(shownArea);
        }
    };

    const bool standIn = drawAnnotations(painter, scene, drawBase) || direct;

    setUpImageSpace(painter, scene);
    // A blur or pixelation being dragged shows as its placeholder until it is added.
    if (scene.draft && *scene.draft)
        AnnotationRenderer::draw(painter, **scene.draft, noEffect);
    drawCropDraft(painter, scene, visible);
    painter.restore();
    drawSelectionOverlay(painter, scene);
    return standIn;
}

bool CanvasPainter::updateView(const Scene& scene, const QRectF& visible)
{
    const double ratio = scene.devicePixelRatio;
    const double scale = scene.geometry.zoom * ratio;
    const QSize levelSize = m_pyramid.levelSizeFor(scale);
    const QTransform toPixels = imageSpace(scene) * QTransform::fromScale(ratio, ratio);
    const QSize pixels(int(std::ceil(scene.size.width() * ratio)), int(std::ceil(scene.size.height() * ratio)));
    // The picture serves as long as nothing it shows moved. Any other view is drawn afresh: a
    // smoothly scaled image moved by whole pixels can differ from a fresh paint in the last bit.
    if (!m_view.isNull() && m_view.size() == pixels && m_view.devicePixelRatio() == ratio && m_viewVisible == visible
        && m_viewLevelSize == levelSize && toPixels == m_viewToPixels)
        return false;
    // A canvas's first paint (or the first after a resize) draws straight to the screen and leaves
    // making the picture, fresh memory the system fills page by page, to the next idle turn.
    if (m_view.size() != pixels && scene.allowStandIn)
        return true;
    if (m_view.size() != pixels)
        m_view = LargeImage::uninitialized(pixels, QImage::Format_ARGB32_Premultiplied);
    m_view.setDevicePixelRatio(ratio);
    m_viewToPixels = toPixels;
    m_viewVisible = visible;
    m_viewLevelSize = levelSize;
    if (!m_view.isNull()) {
        QPainter painter(&m_view);
        drawGround(painter, scene, visible, m_pyramid.levelFor(scale));
    }
    return false;
}

void CanvasPainter::drawGround(QPainter& painter, const Scene& scene, const QRectF& visible, const QImage& level) const
{
    painter.fillRect(
        QRectF(QPointF(0, 0), QSizeF(scene.size)), QColor::fromRgbF(backgroundWhite, backgroundWhite, backgroundWhite));
    painter.setClipRect(imageSpace(scene).mapRect(visible));
    drawImage(painter, scene, visible, level);
}

void CanvasPainter::drawImage(QPainter& painter, const Scene& scene, const QRectF& visible, const QImage& level) const
{
    if (visible.isEmpty())
        return;
    // The level's pixels under the visible area; the bitmap's rows count from the top.
    const double kx = level.width() / m_imageSize.width(), ky = level.height() / m_imageSize.height();
    const QRectF source(visible.x() * kx, (m_imageSize.height() - visible.y() - visible.height()) * ky,
        visible.width() * kx, visible.height() * ky);
    painter.save();
    setUpImageSpace(painter, scene);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(QTransform(1, 0, 0, -1, 0, m_imageSize.height()), true);
    const QRectF target(
        visible.x(), m_imageSize.height() - visible.y() - visible.height(), visible.width(), visible.height());
    painter.drawImage(target, level, source);
    painter.restore();
}

bool CanvasPainter::drawAnnotations(QPainter& painter, const Scene& scene, const std::function<void()>& drawBase)
{
    const AnnotationLayers::Key key { scene.annotationsGeneration, scene.size, scene.devicePixelRatio,
        scene.geometry.zoom, scene.geometry.visible, scene.editing };
    const QTransform imageToPixels
        = imageSpace(scene) * QTransform::fromScale(scene.devicePixelRatio, scene.devicePixelRatio);
    std::optional<QTransform> standIn;
    if (!m_layers.matches(key, imageToPixels) && scene.allowStandIn && m_layers.excluded() == scene.moving)
        standIn = m_layers.standIn(key, imageToPixels);
    if (standIn) {
        drawBase();
    } else {
        m_layers.update(
            key, imageToPixels, *scene.annotations, scene.moving,
            [&](QPainter& layer) { setUpImageSpace(layer, scene); }, scene.effects, drawBase);
    }
    const auto drawLayer = [&](const QImage& layer) {
        painter.save();
        painter.resetTransform();
        if (standIn) {
            // Pixels of the old pictures to points of this paint.
            const double ratio = scene.devicePixelRatio;
            painter.setTransform(*standIn * QTransform::fromScale(1 / ratio, 1 / ratio));
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(layer.rect()), layer, QRectF(layer.rect()));
        } else {
            painter.drawImage(QPointF(0, 0), layer);
        }
        painter.restore();
    };
    drawLayer(m_layers.below());
    const std::optional<QUuid> excluded = m_layers.excluded();
    if (!excluded)
        return bool(standIn);
    // The one left out of the layers, between them.
    for (const Annotation& annotation : *scene.annotations) {
        if (annotation.id != *excluded)
            continue;
        if (!(annotation.kind == AnnotationKind::text && annotation.id == scene.editing)) {
            painter.save();
            setUpImageSpace(painter, scene);
            AnnotationRenderer::draw(painter, annotation, scene.effects);
            painter.restore();
        }
        break;
    }
    drawLayer(m_layers.above());
    return bool(standIn);
}

void CanvasPainter::drawCropDraft(QPainter& painter, const Scene& scene, const QRectF& visible) const
{
    if (!scene.cropDraft || !*scene.cropDraft)
        return;
    const QRectF c = **scene.cropDraft;
    if (!(c.width() > cropDraftMinimumSide) || !(c.height() > cropDraftMinimumSide))
        return;
    // The shade covers what is shown of the image around the draft.
    const QRectF& i = visible;
    const double cMaxX = c.x() + c.width(), cMaxY = c.y() + c.height();
    const double iMaxX = i.x() + i.width(), iMaxY = i.y() + i.height();
    // The image around the draft is darkened; the draft itself stays clear.
    const QRectF bands[] = {
        QRectF(i.x(), cMaxY, i.width(), iMaxY - cMaxY), // above
        QRectF(i.x(), i.y(), i.width(), c.y() - i.y()), // below
        QRectF(i.x(), c.y(), c.x() - i.x(), c.height()), // left
        QRectF(cMaxX, c.y(), iMaxX - cMaxX, c.height()), // right
    };
    const QColor shade = QColor::fromRgbF(0, 0, 0, cropShadeAlpha);
    for (const QRectF& band : bands) {
        if (band.width() > 0 && band.height() > 0)
            painter.fillRect(band, shade);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(dashedPen(
        QColor::fromRgbF(1, 1, 1, cropBorderAlpha), cropBorderWidth / scene.geometry.zoom, cropDashOn, cropDashOff));
    painter.drawRect(c);
    painter.restore();
}

void CanvasPainter::drawSelectionOverlay(QPainter& painter, const Scene& scene) const
{
    if (!scene.selected)
        return;
    // In view points, whatever the zoom.
    const QRectF r = scene.geometry.viewRect(scene.selected->boundingBox());
    QColor outline = scene.accent;
    outline.setAlphaF(outlineAlpha);
    painter.save();
    painter.setTransform(scene.widgetToView);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(dashedPen(outline, outlineWidth, outlineDashOn, outlineDashOff));
    painter.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(QPen(Qt::black, 1));
    for (const QPointF& centre : CanvasGeometry::handlePoints(r)) {
        const QRectF square(centre.x() - handleSide / 2, centre.y() - handleSide / 2, handleSide, handleSide);
        painter.fillRect(square, Qt::white);
        painter.drawRect(square.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.restore();
}
