#pragma once

#include <QString>
#include <QWidget>

// The status hint laid over the canvas's bottom-left corner: a caption on a rounded translucent
// plate. It takes no pointer input, so clicks on it reach the canvas below. Its owner places it
// with placeIn(); long hints wrap within the width they are given.
class StatusHintView : public QWidget {
    Q_OBJECT
public:
    // From the corner of the area to the plate, and from the plate to the text.
    static constexpr int outerPadding = 10;
    static constexpr int paddingX = 10;
    static constexpr int paddingY = 6;
    static constexpr double cornerRadius = 6;

    explicit StatusHintView(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // Sizes and moves the plate into the bottom-left corner of `area` (in the parent's coordinates).
    void placeIn(const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect(int maximumWidth) const;

    QString m_text;
    QRect m_area;
};
