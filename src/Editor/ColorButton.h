#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>

// The toolbar's colour button: a small swatch of the drawing colour and a chevron on a rounded
// control-coloured plate with a thin outline. It opens the colour picker below itself. The open
// picker is a pop-up window, which Qt leaves out of the application's accessibility tree;
// screen readers and GUI robots find it as the button's child instead, as a combo box's list.
class ColorButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int frameWidth = 44;
    static constexpr int frameHeight = 26;

    explicit ColorButton(QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    // The picker the button has open now, or null.
    QWidget* popup() const { return m_popup; }
    void setPopup(QWidget* popup);

    QSize sizeHint() const override { return QSize(frameWidth, frameHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    QPointer<QWidget> m_popup;
};
