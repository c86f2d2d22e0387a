#pragma once

#include "Editor/EditorSnapshot.h"

#include <QList>

#include <optional>

// The undo and redo stacks of one editor: the newest entry last, at most `limit` undo entries (the
// oldest go first). Undoing and redoing move entries between the stacks, so together they never
// hold more than the limit.
class EditorHistory {
public:
    explicit EditorHistory(qsizetype limit);

    const QList<EditorSnapshot>& undoStack() const { return m_undoStack; }
    const QList<EditorSnapshot>& redoStack() const { return m_redoStack; }

    // Records `current` for undo and ends the redo history.
    void push(EditorSnapshot current);
    // The entry to go back to, keeping `current` for redo; nothing when there is nothing to undo.
    std::optional<EditorSnapshot> undo(EditorSnapshot current);
    // The entry to go forward to, keeping `current` for undo; nothing when there is nothing to redo.
    std::optional<EditorSnapshot> redo(EditorSnapshot current);

private:
    qsizetype m_limit;
    QList<EditorSnapshot> m_undoStack;
    QList<EditorSnapshot> m_redoStack;
};
