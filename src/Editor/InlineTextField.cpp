#include "Editor/InlineTextField.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPalette>

#include <algorithm>

InlineTextField::InlineTextField(QWidget* parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setAlignment(Qt::AlignCenter);
    setPlaceholderText(QStringLiteral("Type text, then press Return"));
    setAccessibleName(QStringLiteral("Text"));
    setAutoFillBackground(true);
    QPalette colors = palette();
    QColor ground(Qt::black);
    ground.setAlphaF(backgroundAlpha);
    colors.setColor(QPalette::Base, ground);
    colors.setColor(QPalette::Window, ground);
    setPalette(colors);
}

void InlineTextField::setLook(double pixels, const QColor& textColor)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(QFont::DemiBold);
    // View points are logical pixels here; the font's size is asked for in points.
    font.setPointSizeF(std::max(1.0, pixels) * 72.0 / logicalDpiY());
    setFont(font);
    QPalette colors = palette();
    colors.setColor(QPalette::Text, textColor);
    setPalette(colors);
}

void InlineTextField::deleteSelection()
{
    if (hasSelectedText())
        del();
}

void InlineTextField::copy()
{
    if (hasSelectedText())
        QLineEdit::copy();
    else
        Q_EMIT imageCopyRequested();
}

bool InlineTextField::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Undo and redo belong to the editor's history, not to the field's typing: leave these
        // keys to the window's menu commands, which reach the canvas. So does copy with nothing
        // selected to copy.
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)
            || (key->matches(QKeySequence::Copy) && !hasSelectedText())) {
            event->ignore();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void InlineTextField::keyPressEvent(QKeyEvent* event)
{
    // Return, keypad Enter and Escape all end the typing and keep the text. None of them may
    // travel on to the canvas behind: its Return would open the field again on the still
    // selected text, its Escape would drop the selection.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QLineEdit::keyPressEvent(event);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Q_EMIT escapePressed();
        return;
    }
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        event->ignore();
        return;
    }
    // Reached only where no window command took the key.
    if (event->matches(QKeySequence::Copy)) {
        event->accept();
        copy();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void InlineTextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        Q_EMIT editingLeft();
}
