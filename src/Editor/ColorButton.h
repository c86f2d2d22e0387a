#pragma once

#include <QAbstractButton>
#include <QColor>

// The toolbar's colour button: a small swatch of the drawing colour and a chevron on a rounded
// control-coloured plate with a thin outline. It opens the colour picker below itself.
class ColorButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int frameWidth = 44;
    static constexpr int frameHeight = 26;

    explicit ColorButton(QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    QSize sizeHint() const override { return QSize(frameWidth, frameHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};
