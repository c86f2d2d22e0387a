/*
 * Drives HotkeysSettingsTab and its HotkeyRecorderView fields on the fixture's fake hot-key
 * service, store and beep counter. A field starts recording on a click, Space, Return or an
 * accessible press. While recording it suspends all global shortcuts and beeps at keys with no
 * modifier or only Shift. It keeps the shortcut on Escape, clears it on Backspace or Delete, and
 * stores any other key with Ctrl, Alt or Super as the new binding. Later tests cover the prompt,
 * duplicate warnings, disabled bindings, the registration problem section and accessible names.
 */
#include "SettingsWindowFixture.h"

#include "Settings/KeyDisplay.h"
#include "SettingsWindow/HotkeyRecorderView.h"
#include "SettingsWindow/HotkeyRow.h"
#include "SettingsWindow/HotkeysSettingsTab.h"
#include "platform/DesktopTerms.h"

#include <QGroupBox>
#include <QLabel>
#include <QTest>

#include <memory>

namespace {

// The modifier mask of the default capture-screen binding.
constexpr quint32 shiftCommand = HotkeyBinding::shiftMask | HotkeyBinding::commandMask;
// Key 18 with shiftCommand, enabled. Tests that change the capture-screen binding reset it to this
// first.
const HotkeyBinding defaultFullScreen { 18, shiftCommand, true };

class ShortcutsTabTest : public SettingsWindowFixture {
protected:
    void SetUp() override
    {
        tab = std::make_unique<HotkeysSettingsTab>(services());
        tab->resize(560, 420);
        tab->show();
        settle();
    }

    // The index is the action's shortcutId minus one, so the test expects rows() in id order
    // starting at 1.
    HotkeyRow* row(HotkeyAction action) const { return tab->rows().at(size_t(HotkeyActions::shortcutId(action) - 1)); }
    HotkeyRecorderView* fullScreenField() const { return row(HotkeyAction::captureScreen)->recorder(); }
    // A click starts recording on an idle field and stops it on a recording one.
    void click(HotkeyRecorderView* field) { QTest::mouseClick(field, Qt::LeftButton); }

    std::unique_ptr<HotkeysSettingsTab> tab;
};

// One key press made while recording, with its expected effect on the field, on the beep count and
// on the stored binding.
struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool keepsRecording;
    bool beeps;
    // What captureScreen holds afterwards: the old binding, none, or a new one.
    enum { unchanged, cleared, recorded } outcome;
    HotkeyBinding recordedBinding;
};

// The cases show Ctrl stored as commandMask, Alt as optionMask and Meta as controlMask. Escape and
// Delete keep their meaning whatever modifiers are held, while a bare key or one with only Shift
// is refused and recording goes on.
const KeyCase keyCases[] = {
    { "Escape keeps the shortcut", Qt::Key_Escape, Qt::NoModifier, false, false, KeyCase::unchanged, {} },
    { "Escape with modifiers keeps it too", Qt::Key_Escape, Qt::ControlModifier, false, false, KeyCase::unchanged, {} },
    { "Backspace (Delete) clears", Qt::Key_Backspace, Qt::NoModifier, false, false, KeyCase::cleared, {} },
    { "Delete (Forward Delete) with modifiers clears", Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier, false,
        false, KeyCase::cleared, {} },
    { "A letter alone beeps", Qt::Key_A, Qt::NoModifier, true, true, KeyCase::unchanged, {} },
    { "A letter with Shift alone beeps", Qt::Key_A, Qt::ShiftModifier, true, true, KeyCase::unchanged, {} },
    { "A function key alone beeps", Qt::Key_F5, Qt::NoModifier, true, true, KeyCase::unchanged, {} },
    { "Ctrl+letter records command", Qt::Key_A, Qt::ControlModifier, false, false, KeyCase::recorded,
        { 0, HotkeyBinding::commandMask, true } },
    { "Alt+F5 records option", Qt::Key_F5, Qt::AltModifier, false, false, KeyCase::recorded,
        { 96, HotkeyBinding::optionMask, true } },
    { "Super+digit records control", Qt::Key_3, Qt::MetaModifier, false, false, KeyCase::recorded,
        { 20, HotkeyBinding::controlMask, true } },
    { "Ctrl+Shift+digit records both", Qt::Key_5, Qt::ControlModifier | Qt::ShiftModifier, false, false,
        KeyCase::recorded, { 23, shiftCommand, true } },
};

} // namespace

TEST_F(ShortcutsTabTest, KeysPressedWhileRecording)
{
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(c.name);
        // Earlier cases change both the binding and the beep count, so each case restores the
        // default and zeroes the beeps first.
        settings.setHotkey(defaultFullScreen, HotkeyAction::captureScreen);
        settle();
        beeps = 0;
        HotkeyRecorderView* field = fullScreenField();
        click(field);
        // Without recording, the key press below would test nothing, so the case stops here.
        ASSERT_TRUE(field->isRecording());

        QTest::keyClick(field, c.key, c.modifiers);
        settle();

        EXPECT_EQ(field->isRecording(), c.keepsRecording);
        EXPECT_EQ(beeps, c.beeps ? 1 : 0);
        // rawHotkey gives the stored binding, or nothing once it has been cleared.
        const std::optional<HotkeyBinding> stored = settings.rawHotkey(HotkeyAction::captureScreen);
        switch (c.outcome) {
        case KeyCase::unchanged:
            ASSERT_TRUE(stored);
            EXPECT_EQ(*stored, defaultFullScreen);
            break;
        case KeyCase::cleared:
            EXPECT_FALSE(stored);
            EXPECT_EQ(field->displayText(), QString::fromUtf8("Not set \u2014 click to record"));
            break;
        case KeyCase::recorded:
            ASSERT_TRUE(stored);
            EXPECT_EQ(*stored, c.recordedBinding);
            EXPECT_TRUE(stored->enabled);
            EXPECT_EQ(
                field->displayText(), KeyDisplay::bindingText(c.recordedBinding.keyCode, c.recordedBinding.modifiers));
            break;
        }
        // Cases that keep recording are ended with a second click, so the next case starts idle
        // with the shortcuts registered.
        if (field->isRecording())
            click(field);
        EXPECT_FALSE(field->isRecording());
    }
}

TEST_F(ShortcutsTabTest, ASecondClickStopsRecordingAndKeepsTheShortcut)
{
    HotkeyRecorderView* field = fullScreenField();
    click(field);
    EXPECT_TRUE(field->isRecording());
    click(field);
    EXPECT_FALSE(field->isRecording());
    EXPECT_EQ(settings.rawHotkey(HotkeyAction::captureScreen), defaultFullScreen);
    // After the stop, the field shows the binding text again instead of the prompt.
    EXPECT_EQ(field->displayText(), KeyDisplay::bindingText(18, shiftCommand));
}

TEST_F(ShortcutsTabTest, ThePromptShowsTheModifiersHeldNow)
{
    HotkeyRecorderView* field = fullScreenField();
    const QString prompt = QString::fromUtf8("Press the new shortcut\u2026 ");
    click(field);
    EXPECT_EQ(field->displayText(), prompt);

    // The key event carries only ControlModifier, yet the prompt must show Ctrl and Shift. The
    // field therefore reads the fixture's heldModifiers, not the event's modifiers.
    heldModifiers = EventModifierFlags::command | EventModifierFlags::shift;
    QTest::keyPress(field, Qt::Key_Shift, Qt::ControlModifier);
    EXPECT_EQ(field->displayText(), prompt + KeyDisplay::modifierString(shiftCommand));
    EXPECT_TRUE(field->isRecording());
    EXPECT_EQ(beeps, 0) << "a modifier key on its own is no refused shortcut";

    heldModifiers = 0;
    QTest::keyRelease(field, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(field->displayText(), prompt);
    // grab renders the field to a pixmap, so painting in the prompt state is exercised too.
    EXPECT_FALSE(field->grab().isNull());
}

TEST_F(ShortcutsTabTest, OurGlobalShortcutsAreSuspendedWhileRecordingHoweverItEnds)
{
    // The fixture's reload registered the four default shortcuts.
    ASSERT_EQ(hotKeyService.registrations.size(), 4u);
    HotkeyRecorderView* field = fullScreenField();
    auto registered = [&] { return hotKeyService.registrations.size(); };

    click(field);
    EXPECT_EQ(registered(), 0u) << "a grab would take the keys being recorded";
    hotkeys.reload(); // the tab or a store change may reload meanwhile
    EXPECT_EQ(registered(), 0u);
    click(field);
    EXPECT_EQ(registered(), 4u);

    click(field);
    // Escape ends recording, and the shortcuts come back.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(registered(), 4u);

    click(field);
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    settle();
    ASSERT_EQ(registered(), 4u);
    // press answers for the newly recorded combination, code 40 with command and option.
    EXPECT_TRUE(hotKeyService.press(40, HotkeyBinding::commandMask | HotkeyBinding::optionMask))
        << "the new shortcut is registered";
    EXPECT_FALSE(hotKeyService.press(18, shiftCommand)) << "the old one is not";

    // Two fields recording at once: the shortcuts come back when the last one stops.
    click(field);
    // Two fields are now recording, and stopping the first must not bring the shortcuts back.
    click(row(HotkeyAction::captureArea)->recorder());
    EXPECT_EQ(registered(), 0u);
    click(field);
    EXPECT_EQ(registered(), 0u);

    // Hiding the tab stops the field still recording, and registrations return.
    tab->hide();
    EXPECT_FALSE(row(HotkeyAction::captureArea)->recorder()->isRecording());
    EXPECT_EQ(registered(), 4u);
}

TEST_F(ShortcutsTabTest, DuplicateShortcutsWarnOnBothRows)
{
    // Both actions now share the default combination.
    settings.setHotkey(defaultFullScreen, HotkeyAction::captureArea);
    settle();
    for (HotkeyAction action : { HotkeyAction::captureScreen, HotkeyAction::captureArea }) {
        // The expected warning is the store's conflict text passed through DesktopTerms::text. It
        // must be non-empty and shown on the row by a visible label.
        const QString expected = DesktopTerms::text(settings.hotkeyConflict(action).value_or(QString()));
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(row(action)->conflictText(), expected);
        bool shown = false;
        for (QLabel* label : row(action)->findChildren<QLabel*>())
            shown = shown || (label->text() == expected && label->isVisibleTo(tab.get()));
        EXPECT_TRUE(shown) << expected.toStdString();
    }
    // Each warning names the other action.
    EXPECT_TRUE(
        row(HotkeyAction::captureScreen)->conflictText().contains(HotkeyActions::title(HotkeyAction::captureArea)));
    EXPECT_TRUE(
        row(HotkeyAction::captureArea)->conflictText().contains(HotkeyActions::title(HotkeyAction::captureScreen)));

    // Moving captureArea onto another key ends the clash, and both warnings go.
    settings.setHotkey(HotkeyBinding { 19, shiftCommand, true }, HotkeyAction::captureArea);
    settle();
    EXPECT_TRUE(row(HotkeyAction::captureScreen)->conflictText().isEmpty());
    EXPECT_TRUE(row(HotkeyAction::captureArea)->conflictText().isEmpty());
}

TEST_F(ShortcutsTabTest, ADisabledShortcutIsShownLikeAnEnabledOne)
{
    HotkeyMap bindings = settings.hotkeys();
    bindings["captureScreen"].enabled = false;
    settings.setHotkeys(bindings);
    settle();
    // A disabled binding still exists and is shown with the same text as an enabled one.
    ASSERT_TRUE(fullScreenField()->binding());
    EXPECT_EQ(fullScreenField()->displayText(), KeyDisplay::bindingText(18, shiftCommand));
}

TEST_F(ShortcutsTabTest, TheRegistrationProblemSectionOnlyWithIssuesAndTheNoteAlways)
{
    EXPECT_EQ(tab->problemSection(), nullptr);
    ASSERT_NE(tab->note(), nullptr);

    // Marks the default capture-screen combination as taken elsewhere, so registration yields one
    // issue once the tab is shown again.
    hotKeyService.heldElsewhere.insert({ 18, shiftCommand });
    tab->hide();
    tab->show(); // showing the tab registers everything again
    settle();
    ASSERT_NE(tab->problemSection(), nullptr);
    EXPECT_EQ(tab->problemSection()->title(), "Registration problem");
    ASSERT_EQ(hotkeys.registrationIssues().size(), 1);
    const QString issue = hotkeys.registrationIssues().first();
    EXPECT_FALSE(tab->problemSection()->findChildren<QLabel*>().isEmpty());
    bool shown = false;
    for (QLabel* label : tab->problemSection()->findChildren<QLabel*>())
        shown = shown || label->text() == issue;
    EXPECT_TRUE(shown) << issue.toStdString();
    EXPECT_TRUE(tab->note()->isVisibleTo(tab.get()));

    // Moving the shortcut off the taken combination clears the section at once.
    settings.setHotkey(HotkeyBinding { 18, HotkeyBinding::commandMask | HotkeyBinding::optionMask, true },
        HotkeyAction::captureScreen);
    // The section goes on a store change alone, without the tab being hidden and shown.
    settle();
    EXPECT_EQ(tab->problemSection(), nullptr);
    EXPECT_TRUE(tab->note()->isVisibleTo(tab.get()));
}

TEST_F(ShortcutsTabTest, EachFieldIsNamedAfterItsCommandAndCanBePressedByAssistiveTools)
{
    for (HotkeyAction action : HotkeyActions::allCases) {
        HotkeyRecorderView* field = row(action)->recorder();
        EXPECT_EQ(accessibleName(field), HotkeyActions::title(action));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(accessible, nullptr);
        ASSERT_NE(accessible->actionInterface(), nullptr);
        // Each press action toggles recording, and while recording the accessible value mirrors
        // the text on screen.
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(field->isRecording());
        EXPECT_EQ(accessible->text(QAccessible::Value), field->displayText());
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_FALSE(field->isRecording());
    }
}

TEST_F(ShortcutsTabTest, TheKeyboardAloneCanRecordAShortcut)
{
    for (Qt::Key start : { Qt::Key_Space, Qt::Key_Return }) {
        SCOPED_TRACE(QKeySequence(start).toString().toStdString());
        settings.setHotkey(defaultFullScreen, HotkeyAction::captureScreen);
        settle();
        beeps = 0;
        HotkeyRecorderView* field = fullScreenField();
        // TabFocusReason gives the field focus as if the user had tabbed to it.
        field->setFocus(Qt::TabFocusReason);
        // Other keys leave an idle field alone.
        QTest::keyClick(field, Qt::Key_A);
        EXPECT_FALSE(field->isRecording());
        QTest::keyClick(field, start);
        ASSERT_TRUE(field->isRecording());
        // While recording, the same key is only a key without a modifier: refused, still recording.
        QTest::keyClick(field, start);
        EXPECT_TRUE(field->isRecording());
        EXPECT_EQ(beeps, 1);
        // Ctrl+Shift+5 ends recording and stores code 23 with shiftCommand.
        QTest::keyClick(field, Qt::Key_5, Qt::ControlModifier | Qt::ShiftModifier);
        settle();
        EXPECT_FALSE(field->isRecording());
        // The extra parentheses are needed because the macro splits its arguments at commas that
        // stand inside braces.
        EXPECT_EQ(settings.rawHotkey(HotkeyAction::captureScreen), (HotkeyBinding { 23, shiftCommand, true }));
    }
}
