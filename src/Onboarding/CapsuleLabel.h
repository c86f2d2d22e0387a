#pragma once

#include <QColor>
#include <QLabel>

// A short text on a filled capsule (rounded ends), as the walkthrough's "Required" and
// "Optional" badges.
class CapsuleLabel : public QLabel {
    Q_OBJECT
public:
    explicit CapsuleLabel(const QString& text, QWidget* parent = nullptr);

    void setFill(const QColor& fill);
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
};
