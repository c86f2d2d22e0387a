/*
 * Tests for HotkeyManager against a fake hotkey service, with settings from TemporarySettings and
 * a handler that records each action it receives. Each test changes bindings through the settings
 * or calls reload, then presses combinations through the fake or delivers raw ids to it. It then
 * checks which registrations the fake holds, which issue texts the manager reports and which
 * actions reach the handler. A press reaches the handler only on a later turn of the event loop,
 * so checks on the handler wait with waitFor.
 */
#include "Hotkeys/HotkeyManager.h"
#include "Settings/AppSettings.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "platform/fake/FakeHotKeyService.h"
#include "platform/fake/FakeLoginItemService.h"

#include "support/LogCapture.h"
#include "support/TemporarySettings.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The modifier mask the default bindings register with; the first tests press keys 18 to 21 with
// it and reach the default actions.
constexpr quint32 shiftCommand = 0x300;

class HotkeyManagerTest : public ::testing::Test, public TemporarySettings {
protected:
    // The bases, TemporarySettings among them, are built before any member, and service is
    // declared before manager, so everything the manager is given already exists here.
    HotkeyManagerTest()
        : manager(service, settings, center)
    {
        // The default handler only records; some tests swap it to see when and where a press
        // arrives.
        manager.handler = [this](HotkeyAction action) { pressed.push_back(action); };
    }

    // Indexing by key code works because each registration in these tests has its own key; for the
    // defaults it gives 18 to id 1 through 21 to id 4.
    std::map<quint32, HotKeyID> registeredIds() const
    {
        std::map<quint32, HotKeyID> byKey;
        for (const auto& [ref, r] : service.registrations)
            byKey[r.keyCode] = r.id;
        return byKey;
    }

    FakeHotKeyService service;
    HotkeyManager manager;
    std::vector<HotkeyAction> pressed;
};

} // namespace

TEST_F(HotkeyManagerTest, DefaultBindingsRegisterWithIdsOneToFourUnderTheAppSignature)
{
    manager.reload();
    const auto ids = registeredIds();
    ASSERT_EQ(ids.size(), 4u);
    // Pairs of key code and expected id: the four defaults take ids 1 to 4 in key order.
    const std::pair<quint32, quint32> expected[] = { { 18, 1 }, { 19, 2 }, { 20, 3 }, { 21, 4 } };
    for (const auto& [key, id] : expected) {
        EXPECT_EQ(ids.at(key).id, id) << key;
        EXPECT_EQ(ids.at(key).signature, 0x4E56484Bu);
    }
    EXPECT_TRUE(manager.registrationIssues().isEmpty());
}

TEST_F(HotkeyManagerTest, APressReachesTheHandlerOnALaterTurnOfTheMainLoop)
{
    manager.reload();
    // press returns true only when some registration matches the key and modifiers.
    ASSERT_TRUE(service.press(18, shiftCommand));
    EXPECT_TRUE(pressed.empty()); // posted, not called from inside the desktop's callback
    ASSERT_TRUE(waitFor([&] { return !pressed.empty(); }));
    EXPECT_EQ(pressed, std::vector { HotkeyAction::captureScreen });
}

// The command may open a window that must come out in front of the menu, which would also
// keep the pointer: the menu and its open submenu are closed before the handler runs.
TEST_F(HotkeyManagerTest, APressWithAPopupMenuOpenClosesTheMenuBeforeTheHandlerRuns)
{
    manager.reload();
    QMenu menu;
    QMenu* submenu = menu.addMenu(QStringLiteral("Capture Screen"));
    submenu->addAction(QStringLiteral("Screen 1"));
    menu.popup(QPoint(100, 100));
    submenu->popup(QPoint(200, 100));
    ASSERT_TRUE(waitFor([&] { return QApplication::activePopupWidget() == submenu; }));
    bool menuOpenDuringHandler = true;
    manager.handler = [&](HotkeyAction action) {
        menuOpenDuringHandler = QApplication::activePopupWidget() != nullptr;
        pressed.push_back(action);
    };
    ASSERT_TRUE(service.press(19, shiftCommand));
    ASSERT_TRUE(waitFor([&] { return !pressed.empty(); }));
    EXPECT_FALSE(menuOpenDuringHandler);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_FALSE(submenu->isVisible());
}

TEST_F(HotkeyManagerTest, ADisabledBindingIsSkippedAndTheOthersKeepTheirIds)
{
    HotkeyBinding area = *settings.rawHotkey(HotkeyAction::captureArea);
    area.enabled = false;
    // No explicit reload: the settings change reaches the manager through the notification it
    // listens for.
    settings.setHotkey(area, HotkeyAction::captureArea); // the notification reloads
    const auto ids = registeredIds();
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_FALSE(ids.contains(19));
    // Ids belong to actions, not to positions among enabled bindings: key 20 keeps id 3 although
    // id 2 is gone.
    EXPECT_EQ(ids.at(20).id, 3u);
}

TEST_F(HotkeyManagerTest, ASecondRegistrationOfOneCombinationFailsWithOneIssueText)
{
    // videoRecord takes the combination captureScreen already holds, so its registration fails
    // while captureScreen keeps the key.
    settings.setHotkey(HotkeyBinding { 18, shiftCommand, true }, HotkeyAction::videoRecord);
    ASSERT_EQ(manager.registrationIssues().size(), 1);
    EXPECT_EQ(manager.registrationIssues().first(),
        QString::fromUtf8("Could not register \u201CRecord Screen\u201D (X error 10) \u2014 another app may "
                          "already own this shortcut"));
    service.press(18, shiftCommand);
    ASSERT_TRUE(waitFor([&] { return !pressed.empty(); }));
    EXPECT_EQ(pressed, std::vector { HotkeyAction::captureScreen });
}

TEST_F(HotkeyManagerTest, ACombinationHeldElsewhereIsReportedAndTheRestRegister)
{
    LogCapture log;
    // The fake refuses this combination as if another client had already grabbed it.
    service.heldElsewhere.insert({ 20, shiftCommand });
    manager.reload();
    ASSERT_EQ(manager.registrationIssues().size(), 1);
    EXPECT_EQ(log.lines, QStringList { "HotkeyManager: " + manager.registrationIssues().first() });
    EXPECT_TRUE(manager.registrationIssues().first().startsWith(QString::fromUtf8("Could not register \u201CScrolling "
                                                                                  "Capture\u201D (X error 10)")));
    EXPECT_EQ(service.registrations.size(), 3u);
    service.heldElsewhere.clear();
    // With the combination freed, a new reload registers all four and replaces the previous list
    // of issues.
    manager.reload();
    EXPECT_TRUE(manager.registrationIssues().isEmpty()) << "issues are those of the last reload only";
}

TEST_F(HotkeyManagerTest, ChangingABindingReloadsAtOnceAndTheOldCombinationStops)
{
    manager.reload();
    settings.setHotkey(HotkeyBinding { 25, shiftCommand, true }, HotkeyAction::captureScreen);
    EXPECT_EQ(service.registrations.size(), 4u);
    // The old combination was unregistered by the reload, so nothing matches it any more.
    EXPECT_FALSE(service.press(18, shiftCommand));
    EXPECT_TRUE(service.press(25, shiftCommand));
    ASSERT_TRUE(waitFor([&] { return !pressed.empty(); }));
    EXPECT_EQ(pressed, std::vector { HotkeyAction::captureScreen });
}

TEST_F(HotkeyManagerTest, EventsWithAnotherSignatureOrAnIdOutsideOneToFourCallNothing)
{
    manager.reload();
    // Each fails one check: a foreign signature, id 0 below the range, id 5 above it.
    const HotKeyID foreign[] = { { 0x41424344, 1 }, { HotkeyManager::signature, 0 }, { HotkeyManager::signature, 5 } };
    for (const HotKeyID& id : foreign)
        service.deliver(id);
    service.deliver({ HotkeyManager::signature, 4 }); // a valid one after them, to know the queue has run
    ASSERT_TRUE(waitFor([&] { return !pressed.empty(); }));
    EXPECT_EQ(pressed, std::vector { HotkeyAction::videoRecord });
}

TEST_F(HotkeyManagerTest, ThePressGoesToTheHandlerSetWhenTheQueuedCallRuns)
{
    manager.reload();
    // The press is only posted, so swapping the handler before the loop runs sends it to the new
    // one.
    service.press(19, shiftCommand);
    std::vector<HotkeyAction> later;
    manager.handler = [&](HotkeyAction action) { later.push_back(action); };
    ASSERT_TRUE(waitFor([&] { return !later.empty(); }));
    EXPECT_EQ(later, std::vector { HotkeyAction::captureArea });
    EXPECT_TRUE(pressed.empty());
}

TEST_F(HotkeyManagerTest, SuspendedShortcutsComeBackWhenTheLastSuspensionEndsAndReloadsWait)
{
    service.heldElsewhere.insert({ 21, shiftCommand });
    manager.reload();
    ASSERT_EQ(service.registrations.size(), 3u);
    const QStringList issues = manager.registrationIssues();
    ASSERT_EQ(issues.size(), 1);

    // Suspensions are counted: after two suspend calls it takes two resume calls to restore the
    // shortcuts.
    manager.suspend();
    manager.suspend();
    EXPECT_TRUE(service.registrations.empty());
    EXPECT_FALSE(service.press(18, shiftCommand));
    // The new binding is stored in the settings, but registering it waits for the suspension to
    // end.
    settings.setHotkey(HotkeyBinding { 18, HotkeyBinding::commandMask | HotkeyBinding::optionMask, true },
        HotkeyAction::captureScreen);
    EXPECT_TRUE(service.registrations.empty()) << "a reload while suspended waits";
    EXPECT_EQ(manager.registrationIssues(), issues) << "the last reload's issues stay shown";

    manager.resume();
    EXPECT_TRUE(service.registrations.empty());
    manager.resume();
    // The deferred reload runs now with the new captureScreen modifiers; key 21 is still held
    // elsewhere, which leaves three registrations.
    EXPECT_EQ(service.registrations.size(), 3u);
    EXPECT_TRUE(service.press(18, HotkeyBinding::commandMask | HotkeyBinding::optionMask));
    EXPECT_FALSE(service.press(18, shiftCommand));
    manager.resume(); // one resume too many changes nothing
    EXPECT_EQ(service.registrations.size(), 3u);
}
