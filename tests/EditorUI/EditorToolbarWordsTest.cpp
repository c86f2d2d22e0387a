/*
 * Builds a toolbar over the canvas fixture's model and gathers every non-empty tooltip of its
 * descendant widgets. It checks that none contains any of the four key glyphs, and that three
 * tooltips appear word for word with Ctrl, Shift and Alt written out.
 */
#include "EditorUIFixture.h"

#include "Editor/EditorToolbar.h"

#include <QWidget>

// Tooltips name this desktop's keys: a Linux keyboard has no command, option or shift glyphs.
TEST_F(CanvasFixture, ToolbarTooltipsWriteShortcutsTheDesktopsWay)
{
    EditorToolbar toolbar(*model, clipboard);
    QStringList tips;
    for (const QWidget* child : toolbar.findChildren<QWidget*>()) {
        if (!child->toolTip().isEmpty())
            tips << child->toolTip();
    }
    for (const QString& tip : tips) {
        for (const char16_t glyph : { u'\u2318', u'\u2325', u'\u21E7', u'\u2303' })
            EXPECT_FALSE(tip.contains(QChar(glyph))) << tip.toStdString();
    }
    EXPECT_TRUE(tips.contains("Copy the image to the clipboard (Ctrl+C)"));
    EXPECT_TRUE(tips.contains("Redo the action you undid (Ctrl+Shift+Z)"));
    EXPECT_TRUE(tips.contains("Zoom in (Ctrl/Alt + scroll or pinch also works)"));
}
