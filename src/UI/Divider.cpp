#include "UI/Divider.h"

#include <QFrame>

// Makes a line frame owned by `parent`. Without a colour it is sunken and drawn by the style; with
// one it is plain, drawn in the palette's WindowText, which is set to that colour.
QFrame* divider(QWidget* parent, Qt::Orientation orientation, std::optional<QColor> color)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    if (!color) {
        line->setFrameShadow(QFrame::Sunken);
        return line;
    }
    line->setFrameShadow(QFrame::Plain);
    QPalette colors = line->palette();
    colors.setColor(QPalette::WindowText, *color);
    line->setPalette(colors);
    return line;
}
