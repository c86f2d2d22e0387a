#pragma once

#include <QAbstractButton>
#include <QSize>
#include <QString>

// A borderless toolbar button whose label is one of the editor's symbols (EditorIcons), centred
// in a fixed frame. A highlighting button shows its active state as a rounded accent-tinted
// background; the zoom buttons do without.
class ToolbarButton : public QAbstractButton {
    Q_OBJECT
public:
    // The symbols are drawn this many points high.
    static constexpr int symbolSize = 16;
    static constexpr double activeOpacity = 0.22;
    static constexpr double cornerRadius = 6;

    ToolbarButton(const QString& symbol, const QSize& frame, bool highlights, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    bool isActive() const { return m_active; }
    void setActive(bool active);

    QSize sizeHint() const override { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QSize m_frame;
    bool m_highlights;
    bool m_active = false;
};
