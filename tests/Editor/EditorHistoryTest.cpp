/*
 * Tests EditorHistory. undo and redo each take the snapshot the document shows now and return the
 * one to show instead, or nothing when their stack is empty. The two stacks together never hold
 * more than the constructor's limit. Entries are marked by their crop width.
 */
#include "Editor/EditorHistory.h"

#include <gtest/gtest.h>

namespace {

// Entries told apart by their crop's width.
EditorSnapshot entry(double mark)
{
    return { QRectF(0, 0, mark, 10), {} };
}

double mark(const std::optional<EditorSnapshot>& snapshot)
{
    // -1 for no snapshot or no crop, so an empty result never equals a real mark.
    return snapshot && snapshot->cropRect ? snapshot->cropRect->width() : -1;
}

} // namespace

TEST(EditorHistory, UndoAndRedoWalkBackAndForthAndANewEntryEndsRedo)
{
    EditorHistory history(10);
    EXPECT_FALSE(history.undo(entry(0)));
    EXPECT_FALSE(history.redo(entry(0)));
    history.push(entry(1));
    history.push(entry(2));
    // The document now shows 3.
    EXPECT_EQ(mark(history.undo(entry(3))), 2);
    EXPECT_EQ(mark(history.undo(entry(2))), 1);
    EXPECT_FALSE(history.undo(entry(1)));
    EXPECT_EQ(mark(history.redo(entry(1))), 2);
    EXPECT_EQ(history.undoStack().size(), 1);
    EXPECT_EQ(history.redoStack().size(), 1);
    history.push(entry(2));
    EXPECT_TRUE(history.redoStack().isEmpty());
    EXPECT_FALSE(history.redo(entry(4)));
}

TEST(EditorHistory, KeepsTheNewestEntriesUpToItsLimitAcrossUndoAndRedo)
{
    EditorHistory history(3);
    for (int i = 1; i <= 5; ++i)
        history.push(entry(i));
    ASSERT_EQ(history.undoStack().size(), 3);
    EXPECT_EQ(mark(history.undoStack().first()), 3);
    // Pushing 1 to 5 with a limit of 3 keeps 3, 4, 5. undo(6) returns 5 and stacks 6 for redo,
    // undo(5) returns 4, and the two redos return 5 and 6, leaving undo [3, 4, 5] and redo empty.
    EXPECT_EQ(mark(history.undo(entry(6))), 5);
    EXPECT_EQ(mark(history.undo(entry(5))), 4);
    EXPECT_EQ(mark(history.redo(entry(4))), 5);
    EXPECT_EQ(mark(history.redo(entry(5))), 6);
    EXPECT_EQ(history.undoStack().size() + history.redoStack().size(), 3);
}
