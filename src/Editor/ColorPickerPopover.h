#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class Clipboard;
class ColorSwatch;
class EditorViewModel;
class QLineEdit;
class QToolButton;

// The popover of the toolbar's colour button: a palette of twelve named colours, the current
// colour with its code in a field that takes a typed "#RRGGBB" code, and a button that copies the
// code. It sets the drawing colour of new annotations; existing ones keep theirs. A new popover is
// made each time it opens and goes when it closes (a click outside closes it).
class ColorPickerPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 300;
    static constexpr int copiedFeedbackMilliseconds = 1200;

    ColorPickerPopover(EditorViewModel& viewModel, Clipboard& clipboard, QWidget* parent = nullptr);

    // The twelve colours of the palette, in order. They are named colours: a palette colour is
    // marked only when the drawing colour is that very colour, not an equal-looking typed one.
    static const QList<QColor>& swatches();
    // "#RRGGBB" in upper case; a colour that has no RGB form gives "#000000".
    static QString hexString(const QColor& color);
    // Reads "#RRGGBB" or "RRGGBB", upper or lower case, with white space around it. The six
    // characters are read as an unsigned number in base 16 with one optional leading sign.
    static std::optional<QColor> colorFromHex(const QString& text);

    // Opens the popover below `anchor`, its top edge on the anchor's bottom edge.
    void showBelow(QWidget* anchor);

    QString hexText() const;
    bool copiedFeedback() const { return m_copiedFeedback; }
    // Applies the code in the field, or puts the current colour's code back when it is not one.
    void applyHex();
    // Copies the current drawing colour's code (not the field's text) as plain text.
    void copyHex();
    QList<ColorSwatch*> swatchButtons() const { return m_swatchButtons; }

Q_SIGNALS:
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void pick(const QColor& color);
    void setCopiedFeedback(bool copied);
    void refresh();

    EditorViewModel& m_viewModel;
    Clipboard& m_clipboard;
    QPointer<QWidget> m_anchor;
    QList<ColorSwatch*> m_swatchButtons;
    ColorSwatch* m_current = nullptr;
    QLineEdit* m_hexField = nullptr;
    QToolButton* m_applyButton = nullptr;
    QToolButton* m_copyButton = nullptr;
    bool m_copiedFeedback = false;
};
