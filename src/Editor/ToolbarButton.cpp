/*
 * Paints a fixed-size symbol button: an accent-tinted rounded background while it highlights and
 * is active, then the themed symbol centred, dimmed while pressed and greyed when disabled.
 * Setters repaint only on a change.
 */
#include "Editor/ToolbarButton.h"

#include "Editor/EditorIcons.h"
#include "Editor/EditorPalette.h"

#include <QPainter>
#include <QPainterPath>

ToolbarButton::ToolbarButton(const QString& symbol, const QSize& frame, bool highlights, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_frame(frame)
    , m_highlights(highlights)
{
    setFixedSize(frame);
    // NoFocus means clicking never moves keyboard focus onto the button.
    setFocusPolicy(Qt::NoFocus);
}

void ToolbarButton::setSymbol(const QString& symbol)
{
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    update();
}

void ToolbarButton::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    update();
}

void ToolbarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_highlights) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        // The clip also bounds the symbol painted below to the rounded shape.
        painter.setClipPath(shape);
        if (m_active) {
            QColor tint = EditorPalette::accent(palette());
            tint.setAlphaF(activeOpacity);
            painter.fillPath(shape, tint);
        }
    }
    // A pressed button dims its symbol, as borderless buttons do.
    if (isDown())
        painter.setOpacity(0.55);
    const QIcon icon = EditorIcons::icon(m_symbol, palette().color(QPalette::ButtonText));
    // Integer centring: in a 28 × 28 frame the 16-point symbol's top-left lands at (6, 6).
    const QRect symbolRect((width() - symbolSize) / 2, (height() - symbolSize) / 2, symbolSize, symbolSize);
    icon.paint(&painter, symbolRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}
