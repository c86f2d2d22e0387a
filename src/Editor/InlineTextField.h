#pragma once

#include <QLineEdit>

// The field in which a text annotation is typed, laid over the canvas: borderless on a dark
// translucent ground, centred, in the annotation's colour. It answers the editing commands a text
// field answers (copy, cut, paste, select all and deleting the selected text); undo, redo and save
// pass on to the canvas behind it, and so does copy while no text is selected: there is nothing of
// the field's to copy then, and the user means the image. Return, keypad Enter and Escape end the
// typing.
class InlineTextField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr double backgroundAlpha = 0.35;

    explicit InlineTextField(QWidget* parent = nullptr);

    // Sets the font (semibold, `pixels` view points per em) and the text colour.
    void setLook(double pixels, const QColor& textColor);

public Q_SLOTS:
    // Removes the selected text, the field's answer to "Delete Selection".
    void deleteSelection();
    // Copies the selected text, or asks for the image with none selected (the answer to "Copy").
    void copy();

Q_SIGNALS:
    // Editing ended because the keyboard focus went elsewhere in the window (not merely because
    // the window or a menu took it for a while).
    void editingLeft();
    // Escape was pressed: the user leaves typing, keeping the text.
    void escapePressed();
    // "Copy" came with no text selected.
    void imageCopyRequested();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
