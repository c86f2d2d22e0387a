/*
 * Tests the assembled window through SettingsWindowController on the fixture's fakes. The cases
 * cover its fixed size and four tabs, and that closing only hides it. They also cover named tab
 * stops and controls, when permissions are read, the frame-rate picker, and that checkable
 * controls flipped through their accessible action update AppSettings. Tests switch tabs by index
 * and call settle afterwards so the shown tab has caught up with the store before it is inspected.
 */
#include "SettingsWindowFixture.h"
#include "support/AccessibleControls.h"

#include "SettingsWindow/PermissionRow.h"
#include "SettingsWindow/PermissionsSettingsTab.h"
#include "SettingsWindow/RecordingSettingsTab.h"
#include "SettingsWindow/SettingsView.h"
#include "SettingsWindow/SettingsWindowController.h"
#include "platform/DesktopTerms.h"

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <algorithm>

namespace {

using SettingsWindowTest = SettingsWindowFixture;
using Status = MicrophoneSource::AuthorizationStatus;

} // namespace

TEST_F(SettingsWindowTest, AFixedWindowOfFourTabsThatClosingOnlyHides)
{
    SettingsWindowController controller(services());
    QWidget* window = controller.window();
    EXPECT_EQ(window->windowTitle(), "Settings");
    // Equal minimum and maximum sizes make the window impossible to resize.
    EXPECT_EQ(window->minimumSize(), QSize(600, 520));
    EXPECT_EQ(window->maximumSize(), QSize(600, 520));

    QTabWidget* tabs = controller.view()->tabs();
    const char* labels[] = { "General", "Shortcuts", "Permissions", "Video" };
    ASSERT_EQ(tabs->count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tabs->tabText(i), labels[i]);
        EXPECT_FALSE(tabs->tabIcon(i).isNull()) << labels[i];
    }
    EXPECT_EQ(tabs->currentIndex(), 0);

    window->show();
    tabs->setCurrentIndex(2);
    // QPointer becomes null if the window is deleted, so the ASSERT proves that close only hid it.
    // Showing it again must give the same window, still on the tab it was left on.
    QPointer<QWidget> alive(window);
    EXPECT_TRUE(window->close());
    settle();
    ASSERT_TRUE(alive);
    EXPECT_FALSE(window->isVisible());
    window->show();
    EXPECT_EQ(controller.window(), window);
    EXPECT_EQ(tabs->currentIndex(), 2);
}

TEST_F(SettingsWindowTest, ScreenReadersMeetAWindowWhoseEveryTabStopIsNamed)
{
    SettingsWindowController controller(services());
    QWidget* window = controller.window();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Window);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Settings");

    window->show();
    QTabWidget* tabs = controller.view()->tabs();
    for (int tab = 0; tab < tabs->count(); ++tab) {
        SCOPED_TRACE(tabs->tabText(tab).toStdString());
        tabs->setCurrentIndex(tab);
        int stops = 0;
        // Walks the focus chain round to the window itself, counting only widgets that Tab can
        // land on. A widget with a focus proxy is skipped because it passes focus on. At least two
        // stops per tab guards against a walk that found nothing to check.
        for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
            if (!w->isVisibleTo(window) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
                continue;
            ++stops;
            EXPECT_FALSE(accessibleName(w).isEmpty()) << w->metaObject()->className();
        }
        EXPECT_GE(stops, 2);
    }
}

TEST_F(SettingsWindowTest, PermissionsAreReadOnceAndAgainOnlyOnCheckAgain)
{
    // All three permissions start denied and are read when the controller is built.
    permissions.screenCapture = false;
    permissions.microphone = Status::notDetermined;
    permissions.accessibility = false;
    SettingsWindowController controller(services());
    PermissionsSettingsTab* tab = controller.view()->permissions();
    for (PermissionRow* row : { tab->screenRecordingRow(), tab->microphoneRow(), tab->accessibilityRow() }) {
        EXPECT_FALSE(row->granted()) << row->title().toStdString();
        EXPECT_EQ(row->statusText(), "Not granted");
    }

    // The fakes change after that first reading. Reopening the window must not reread them; only
    // Check Again does, and it must not request, prompt or open any pane.
    permissions.screenCapture = true;
    permissions.microphone = Status::authorized;
    QWidget* window = controller.window();
    window->show();
    controller.view()->tabs()->setCurrentWidget(tab);
    window->close();
    window->show();
    EXPECT_FALSE(tab->screenRecordingRow()->granted()) << "reopening shows the last reading";

    QTest::mouseClick(tab->checkAgainButton(), Qt::LeftButton);
    EXPECT_TRUE(tab->screenRecordingRow()->granted());
    EXPECT_EQ(tab->screenRecordingRow()->statusText(), "Granted");
    EXPECT_TRUE(tab->microphoneRow()->granted());
    // Accessibility was left denied in the fake, so it stays not granted.
    EXPECT_FALSE(tab->accessibilityRow()->granted());
    EXPECT_EQ(permissions.accessibilityPrompts, 0) << "the tab never asks";
    EXPECT_EQ(permissions.screenCaptureRequests, 0);
    EXPECT_EQ(permissions.microphoneRequests, 0);
    EXPECT_TRUE(permissions.openedPanes.empty());
}

TEST_F(SettingsWindowTest, AnUnofferedFrameRateSelectsNothingAndChoosingAnEntryStoresIt)
{
    // 25 is not among the offered rates, so the picker selects nothing (index -1) and the stored
    // value is kept.
    settings.setRecordFPS(25);
    RecordingSettingsTab tab(settings);
    QComboBox* rate = tab.frameRate();
    EXPECT_EQ(rate->currentIndex(), -1);
    EXPECT_EQ(labelOf(rate), "Frame rate");
    EXPECT_EQ(settings.recordFPS(), 25) << "showing it does not replace it";

    // End picks the last entry, which is expected to be 60 and to reach the file.
    QTest::keyClick(rate, Qt::Key_End);
    EXPECT_EQ(settings.recordFPS(), 60);
    EXPECT_EQ(UserDefaults(defaults.filePath()).integerValue("recordFPS"), 60);

    settings.setRecordFPS(24);
    settle();
    // 24 is an offered rate, so a change made in the store selects its entry.
    EXPECT_EQ(rate->currentText(), "24 fps");
}

// Assistive technology flips a box through its accessible action, never with a click: the store
// must follow exactly as it does for a click, and the box must still show it after a tab switch.
TEST_F(SettingsWindowTest, EveryCheckableControlStoresWhatItsAccessibleActionSets)
{
    // Pairs a control's accessible name with the AppSettings getter that reports its state.
    struct Row {
        QString name;
        bool (AppSettings::*read)() const;
    };
    const Row table[] = {
        { "Launch at Startup", &AppSettings::launchAtLogin },
        { "Capture All Displays", &AppSettings::captureAllDisplays },
        { "Show the cursor in captures", &AppSettings::showCursorInCaptures },
        { "Open the editor after capturing", &AppSettings::openEditorAfterCapture },
        { DesktopTerms::text(u"Reveal the file in Finder after saving"), &AppSettings::revealAfterSave },
        { "Turn on microphone audio by default", &AppSettings::recordMicDefault },
        { "Turn on system audio by default", &AppSettings::recordSystemAudioDefault },
    };
    SettingsWindowController controller(services());
    QWidget* window = controller.window();
    window->show();
    QTabWidget* tabs = controller.view()->tabs();
    QStringList met;
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        settle();
        // Every checkable control on the tab must be in the table. Each is flipped twice, and
        // after each flip the test leaves the tab and returns, so the box has to show the stored
        // value on being shown again.
        for (QAbstractButton* control : AccessibleControls::checkable(tabs->widget(tab))) {
            const QString name = AccessibleControls::name(control);
            SCOPED_TRACE(name.toStdString());
            const auto row
                = std::find_if(std::begin(table), std::end(table), [&](const Row& r) { return r.name == name; });
            ASSERT_NE(row, std::end(table)) << "a checkable control missing from this table";
            met << name;
            for (int flip = 0; flip < 2; ++flip) {
                const bool before = (settings.*row->read)();
                ASSERT_TRUE(AccessibleControls::toggle(control));
                settle();
                EXPECT_EQ((settings.*row->read)(), !before);
                // The modulo wraps from the last tab to the first, so a tab switch happens on
                // every tab.
                tabs->setCurrentIndex((tab + 1) % tabs->count());
                tabs->setCurrentIndex(tab);
                settle();
                EXPECT_EQ(control->isChecked(), (settings.*row->read)()) << "the box shows what is stored";
            }
        }
    }
    // With the lookup above, this shows the tabs hold as many checkable controls as the table has
    // rows.
    EXPECT_EQ(met.size(), std::size(table)) << met.join(", ").toStdString();
}

TEST_F(SettingsWindowTest, EveryButtonToggleFieldAndListItemOnEveryTabHasAName)
{
    SettingsWindowController controller(services());
    QWidget* window = controller.window();
    window->show();
    QTabWidget* tabs = controller.view()->tabs();
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        settle();
        // Comparing with an empty list prints the names of any nameless controls when the test
        // fails.
        EXPECT_EQ(AccessibleControls::nameless(window), QStringList()) << tabs->tabText(tab).toStdString();
    }
}
