/*
 * Keeps bounded undo and redo stacks of editor snapshots. push records a state and drops the
 * oldest entry past the limit, while undo and redo each trade the caller's current snapshot for
 * the top of the opposite stack.
 */
#include "Editor/EditorHistory.h"

EditorHistory::EditorHistory(qsizetype limit)
    : m_limit(limit)
{
}

void EditorHistory::push(EditorSnapshot current)
{
    m_undoStack.append(std::move(current));
    // With a limit of 3 and three entries, a fourth push keeps the newest three; a limit of zero
    // or less keeps none.
    if (m_undoStack.size() > m_limit)
        m_undoStack.removeFirst();
    // A new edit makes the undone states unreachable, so redo starts over.
    m_redoStack.clear();
}

std::optional<EditorSnapshot> EditorHistory::undo(EditorSnapshot current)
{
    // When there is nothing to undo, `current` is dropped and neither stack changes.
    if (m_undoStack.isEmpty())
        return std::nullopt;
    EditorSnapshot previous = m_undoStack.takeLast();
    m_redoStack.append(std::move(current));
    return previous;
}

std::optional<EditorSnapshot> EditorHistory::redo(EditorSnapshot current)
{
    if (m_redoStack.isEmpty())
        return std::nullopt;
    EditorSnapshot next = m_redoStack.takeLast();
    // No cap here: the two stacks together never hold more than the limit.
    m_undoStack.append(std::move(current));
    return next;
}
