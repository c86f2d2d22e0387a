/*
 * Checks that each EditorViewState setter emits its own change signal only when the stored value
 * really changes, and that tool assignments update the status hint once per change but are logged
 * every time. Each case pairs a signal, as a pointer to a member function, with a lambda that sets
 * one non-default value. The lambda is applied twice to a fresh view, so a second emission would
 * show up in the count.
 */
#include "Editor/EditorViewState.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

// Observers redraw on every announcement, so a setter given the value it already holds stays quiet.
TEST(EditorViewState, SettersAnnounceRealChangesOnly)
{
    // QObject::connect accepts the member-function pointer in changed directly, so each case names
    // its signal without a string.
    struct Case {
        const char* name;
        void (EditorViewState::*changed)();
        std::function<void(EditorViewState&)> set;
    };
    // Created once and captured by reference, so both calls set the same id; a new id on each call
    // would announce twice.
    const QUuid id = QUuid::createUuid();
    const Case cases[] = {
        { "selection", &EditorViewState::selectedAnnotationIDChanged,
            [&](EditorViewState& v) { v.setSelectedAnnotationID(id); } },
        { "colour", &EditorViewState::drawingColorChanged, [](EditorViewState& v) { v.setDrawingColor(Qt::blue); } },
        { "stroke width", &EditorViewState::strokeWidthChanged, [](EditorViewState& v) { v.setStrokeWidth(7); } },
        { "font size", &EditorViewState::fontSizeChanged, [](EditorViewState& v) { v.setFontSize(12); } },
        { "zoom", &EditorViewState::zoomChanged, [](EditorViewState& v) { v.setZoom(2.5); } },
        { "pan", &EditorViewState::panOffsetChanged, [](EditorViewState& v) { v.setPanOffset(QSizeF(3, -4)); } },
        { "initial fit", &EditorViewState::needsInitialFitChanged,
            [](EditorViewState& v) { v.setNeedsInitialFit(false); } },
        { "pin", &EditorViewState::pinOnTopChanged, [](EditorViewState& v) { v.setPinOnTop(true); } },
        { "tool", &EditorViewState::toolChanged, [](EditorViewState& v) { v.setTool(AnnotationTool::text); } },
    };
    for (const Case& c : cases) {
        // A fresh view for each case. The count of 1 relies on each chosen value differing from
        // the view's starting value.
        EditorViewState view;
        int announcements = 0;
        QObject::connect(&view, c.changed, [&] { ++announcements; });
        c.set(view);
        // The repeated call passes an equal value, so it must not emit again.
        c.set(view);
        EXPECT_EQ(announcements, 1) << c.name;
    }
}

TEST(EditorViewState, ToolAssignmentsShowTheToolsHintAndLogEachTime)
{
    LogCapture log;
    EditorViewState view;
    // A new view starts on the select tool, so its hint is already shown.
    EXPECT_EQ(view.statusHint(), AnnotationTools::hint(AnnotationTool::select));
    int hints = 0;
    QObject::connect(&view, &EditorViewState::statusHintChanged, [&] { ++hints; });
    // Select is already active, so the hint stays and no signal fires, but the call is still
    // logged. Crop then changes the hint once, which gives 1 hint and 2 log lines.
    view.setTool(AnnotationTool::select);
    view.setTool(AnnotationTool::crop);
    EXPECT_EQ(view.statusHint(), AnnotationTools::hint(AnnotationTool::crop));
    EXPECT_EQ(hints, 1);
    EXPECT_EQ(log.lines.size(), 2) << "also the tool already active is logged";
}
