/*
 * Drives GeneralSettingsTab on the fixture's temporary store and fakes. Each control must write
 * AppSettings and the settings file, and must follow changes made to the store elsewhere once the
 * event loop has turned. SetUp builds and shows a fresh tab, toggle finds a check box by its
 * visible text, and storedFile reads the raw file so a test can tell whether anything was written.
 * The cases cover JPEG quality, the format picker, the check boxes, launch at login and its
 * approval note, the folder chooser and accessible names.
 */
#include "SettingsWindowFixture.h"

#include "SettingsWindow/GeneralSettingsTab.h"
#include "UI/MiddleElidedLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include <limits>
#include <memory>

namespace {

class GeneralTabTest : public SettingsWindowFixture {
protected:
    // settle after show lets the tab take its first values from the store before any test looks at
    // it.
    void SetUp() override
    {
        tab = std::make_unique<GeneralSettingsTab>(services());
        tab->resize(560, 420);
        tab->show();
        settle();
    }

    // ADD_FAILURE marks the test failed but lets it go on. Most callers then ASSERT on the result,
    // which stops them at the null.
    QCheckBox* toggle(const QString& text) const
    {
        for (QCheckBox* box : tab->findChildren<QCheckBox*>()) {
            if (box->text() == text)
                return box;
        }
        ADD_FAILURE() << "no toggle " << text.toStdString();
        return nullptr;
    }

    // An unreadable or missing file gives an empty array, so a before-and-after comparison still
    // works when nothing was ever written.
    QByteArray storedFile() const
    {
        QFile file(defaults.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<GeneralSettingsTab> tab;
};

// stored is the fraction put in the store. percent and slider are what the tab must show, with the
// slider counting thousandths from 300 to 1000.
struct QualityCase {
    double stored;
    const char* percent;
    int slider;
};

} // namespace

TEST_F(GeneralTabTest, QualityPercentIsCutToAWholeNumberAndTheSliderStaysInItsRange)
{
    settings.setFormat(ImageFormat::jpeg);
    // 0.57 shows 56% because the percent is cut, not rounded, and 0.57 times 100 is 56.99… as a
    // double. 0.1 lies below the slider's range, so the slider sits at its minimum of 300 while
    // the label still reads 10%.
    const QualityCase cases[] = {
        { 0.57, "56%", 570 },
        { 1.0, "100%", 1000 },
        { 0.3, "30%", 300 },
        { 0.85, "85%", 850 },
        { 0.1, "10%", 300 },
    };
    for (const QualityCase& c : cases) {
        SCOPED_TRACE(c.stored);
        settings.setJpegQuality(c.stored);
        settle();
        EXPECT_EQ(tab->qualityPercentLabel()->text(), c.percent);
        EXPECT_EQ(tab->qualitySlider()->value(), c.slider);
        // Clamping for display must leave the stored fraction untouched.
        EXPECT_EQ(settings.jpegQuality(), c.stored) << "showing a value never rewrites it";
    }
    // NaN, the infinities and huge values must neither push the slider outside 300 to 1000 nor
    // leave the label without its % sign.
    for (double odd : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity(), 1e300, -1e300 }) {
        SCOPED_TRACE(odd);
        settings.setJpegQuality(odd);
        settle();
        EXPECT_TRUE(tab->qualityPercentLabel()->text().endsWith('%'));
        EXPECT_GE(tab->qualitySlider()->value(), 300);
        EXPECT_LE(tab->qualitySlider()->value(), 1000);
    }
}

TEST_F(GeneralTabTest, MovingTheSliderFromBelowItsRangeWritesAValueInsideIt)
{
    settings.setFormat(ImageFormat::jpeg);
    settings.setJpegQuality(0.1);
    settle();
    // From 0.1 the slider rests at 300, so one step right must store a fraction from inside the
    // slider's range.
    QTest::keyClick(tab->qualitySlider(), Qt::Key_Right);
    EXPECT_GE(settings.jpegQuality(), 0.3);
    EXPECT_LE(settings.jpegQuality(), 1.0);
    // Reading a fresh store from the file shows the new value reached the disk, not only memory.
    EXPECT_EQ(UserDefaults(defaults.filePath()).doubleValue("jpegQuality"), settings.jpegQuality());
}

TEST_F(GeneralTabTest, TheQualityRowOnlyForJpegWhereverTheFormatIsChanged)
{
    EXPECT_FALSE(tab->qualityRowShown());
    QComboBox* picker = tab->formatPicker();
    EXPECT_EQ(picker->currentText(), "PNG (full quality, larger files)");

    // PNG is the default, and the entry below it is expected to be JPEG. The quality shown then is
    // 85%, since no quality was set in this test.
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_EQ(settings.format(), ImageFormat::jpeg);
    EXPECT_EQ(UserDefaults(defaults.filePath()).string("format"), "jpeg");
    settle();
    EXPECT_TRUE(tab->qualityRowShown());
    EXPECT_EQ(tab->qualityPercentLabel()->text(), "85%");

    // The row and the picker must both follow a format set directly on the settings.
    settings.setFormat(ImageFormat::png); // from elsewhere
    settle();
    EXPECT_FALSE(tab->qualityRowShown());
    EXPECT_EQ(picker->currentText(), "PNG (full quality, larger files)");
}

TEST_F(GeneralTabTest, TogglesWriteTheStoreAndFollowChangesMadeElsewhere)
{
    QCheckBox* allDisplays = toggle("Capture All Displays");
    ASSERT_TRUE(allDisplays);
    EXPECT_FALSE(allDisplays->isChecked());
    allDisplays->click();
    EXPECT_TRUE(settings.captureAllDisplays());
    EXPECT_EQ(UserDefaults(defaults.filePath()).boolObject("captureAllDisplays"), true);

    settings.setCaptureAllDisplays(false); // the tray menu's toggle
    settle();
    EXPECT_FALSE(allDisplays->isChecked());

    QCheckBox* reveal = toggle("Reveal the file in the file manager after saving");
    ASSERT_TRUE(reveal);
    // Revealing after saving is on by default.
    EXPECT_TRUE(reveal->isChecked());
    reveal->click();
    EXPECT_FALSE(settings.revealAfterSave());
}

TEST_F(GeneralTabTest, LaunchAtStartupShowsTheRealStateWhenTheChangeFails)
{
    QCheckBox* launch = toggle("Launch at Startup");
    ASSERT_TRUE(launch);
    // failWith makes the fake fail the next change. The box must fall back to the state that was
    // really reached rather than keep its click.
    loginItems.failWith = "no autostart folder";
    launch->click();
    settle();
    EXPECT_FALSE(settings.launchAtLogin());
    EXPECT_FALSE(launch->isChecked());

    launch->click();
    EXPECT_EQ(loginItems.currentStatus, LoginItemStatus::enabled);
    EXPECT_TRUE(launch->isChecked());
}

TEST_F(GeneralTabTest, TheApprovalNoteOnlyWhileTheDesktopHasSwitchedTheEntryOff)
{
    EXPECT_FALSE(tab->approvalNoteShown());
    loginItems.currentStatus = LoginItemStatus::requiresApproval;
    settings.refreshLaunchAtLogin();
    // Hiding and showing the tab makes it read the status that refreshLaunchAtLogin picked up.
    tab->hide();
    tab->show();
    EXPECT_TRUE(tab->approvalNoteShown());

    toggle("Launch at Startup")->click(); // registering again switches it back on
    settle();
    EXPECT_EQ(loginItems.currentStatus, LoginItemStatus::enabled);
    EXPECT_FALSE(tab->approvalNoteShown());

    // Only requiresApproval shows the note; neither of these statuses may show it.
    for (LoginItemStatus other : { LoginItemStatus::notRegistered, LoginItemStatus::notFound }) {
        loginItems.currentStatus = other;
        tab->hide();
        tab->show();
        EXPECT_FALSE(tab->approvalNoteShown());
    }
}

TEST_F(GeneralTabTest, ACancelledFolderPanelChangesNothing)
{
    const QString before = settings.destinationPath();
    const QByteArray file = storedFile();
    // No answer is queued on the fake panel, which counts as a cancel, so neither the path nor the
    // file may change.
    tab->chooseFolder();
    ASSERT_EQ(openPanel.shown.size(), 1u);
    const OpenPanelRequest& request = openPanel.shown.front();
    EXPECT_TRUE(request.canChooseDirectories);
    EXPECT_FALSE(request.canChooseFiles);
    EXPECT_TRUE(request.canCreateDirectories);
    // The panel opens at the current destination.
    EXPECT_EQ(request.directory, settings.destinationURL().toLocalFile());
    EXPECT_EQ(request.message, "Choose the destination folder for saved images");
    EXPECT_EQ(settings.destinationPath(), before);
    EXPECT_EQ(storedFile(), file);
}

TEST_F(GeneralTabTest, AChosenFolderIsStoredAndShownAtOnce)
{
    // The path is long enough that the middle-elided label has to shorten it, which the check for
    // the ellipsis U+2026 confirms.
    const QString chosen = dir.path()
        + "/a folder that is long enough to need shortening in the middle/"
          "and more than that/Screenshots";
    openPanel.answers.push_back(chosen);
    tab->chooseFolder();
    EXPECT_EQ(settings.destinationPath(), chosen);
    EXPECT_EQ(UserDefaults(defaults.filePath()).string("destinationPath"), chosen);
    settle();
    EXPECT_EQ(tab->pathLabel()->fullText(), chosen);
    EXPECT_TRUE(QDir(chosen).exists()) << "the shown path is read through destinationURL, which makes it";
    EXPECT_TRUE(tab->pathLabel()->text().contains(QChar(0x2026))) << tab->pathLabel()->text().toStdString();
}

TEST_F(GeneralTabTest, EveryControlIsNamedByItsTextOrLabel)
{
    settings.setFormat(ImageFormat::jpeg);
    settle();
    EXPECT_EQ(labelOf(tab->formatPicker()), "Image format");
    EXPECT_EQ(accessibleName(tab->qualitySlider()), "JPEG quality");
    // Every button's accessible name must equal its visible text.
    for (QAbstractButton* button : tab->findChildren<QAbstractButton*>())
        EXPECT_EQ(accessibleName(button), button->text()) << button->metaObject()->className();
}
