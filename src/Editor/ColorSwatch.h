#pragma once

#include <QAbstractButton>
#include <QColor>

// A round colour sample: a button in the colour picker's palette, or a plain preview of a colour.
// Its outline lies inside the circle's edge: the accent colour, 2.5 points wide, while marked,
// otherwise a thin separator line.
class ColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    ColorSwatch(const QColor& color, int diameter, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    bool isMarked() const { return m_marked; }
    void setMarked(bool marked);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    int m_diameter;
    bool m_marked = false;
};
