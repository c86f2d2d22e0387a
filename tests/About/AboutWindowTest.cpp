/*
 * Checks the about window: the view's name, version and build with their fallbacks, its credit,
 * icon, mail link and selectable texts, the year fixed once per process, and the controller's
 * window, which keeps a fixed width and grows in height to fit its content. Each test builds its
 * own view on a fake workspace, which records the addresses the view asks to open instead of
 * opening them, so a test can check what a click would have opened.
 */
#include "About/AboutView.h"
#include "About/AboutWindowController.h"
#include "About/FirstUseYear.h"
#include "platform/BundleInfo.h"
#include "platform/fake/FakeWorkspace.h"
#include "support/AccessibleControls.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Shared by every view here; later tests look for its name, role and support address among the
// shown texts.
const AboutView::Credit credit { "Norvane", "Design and development", "support@example.org" };

// Gathers the text of every label under the view, so a test can ask whether a string is shown
// without knowing the layout.
QStringList texts(const QWidget* view)
{
    QStringList result;
    for (const QLabel* label : view->findChildren<QLabel*>())
        result << label->text();
    return result;
}

// Any non-null icon will do: a solid pixmap is enough to make the view add its icon label.
QIcon someIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::darkCyan);
    return QIcon(pixmap);
}

} // namespace

TEST(AboutView, NameVersionAndBuildFallBackWhenMissingOrNotText)
{
    const QString dash = QStringLiteral("\u2014");
    // Each case gives bundle keys and the name, version and build expected from them. A key that
    // is missing or holds a non-string value (an int or a bool) falls back: the display name to
    // the bundle name and then to the app's built-in name, the version and the build to an em
    // dash.
    const struct {
        QVariantMap bundle;
        QString name, version, build;
    } cases[] = {
        { { { "CFBundleDisplayName", "Display" }, { "CFBundleName", "Name" }, { "CFBundleShortVersionString", "1.4" },
              { "CFBundleVersion", "88" } },
            "Display", "1.4", "88" },
        { { { "CFBundleName", "Name" }, { "CFBundleShortVersionString", "2.0" } }, "Name", "2.0", dash },
        { { { "CFBundleDisplayName", 7 }, { "CFBundleName", "Name" } }, "Name", dash, dash },
        { { { "CFBundleName", true }, { "CFBundleVersion", 12 } }, "BrimlowDesktop", dash, dash },
        { {}, "BrimlowDesktop", dash, dash },
    };
    FakeWorkspace workspace;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        AboutView view(BundleInfo(c.bundle), credit, QIcon(), workspace);
        EXPECT_EQ(view.appName(), c.name);
        EXPECT_EQ(view.version(), c.version);
        EXPECT_EQ(view.build(), c.build);
        EXPECT_TRUE(texts(&view).contains(c.name));
        // The version line joins both values, so a missing build shows as a dash inside the
        // parentheses, as in the second case.
        EXPECT_TRUE(texts(&view).contains(QStringLiteral("Version %1 (build %2)").arg(c.version, c.build)));
    }
}

TEST(AboutView, ShowsTheDescriptionForThisDesktopAndTheCredit)
{
    FakeWorkspace workspace;
    AboutView view(BundleInfo({}), credit, QIcon(), workspace);
    const QStringList shown = texts(&view);
    EXPECT_TRUE(shown.contains("Screenshots, scrolling capture, screen recording and annotation for Linux"));
    EXPECT_TRUE(shown.contains("Developer"));
    EXPECT_TRUE(shown.contains("Norvane"));
    EXPECT_TRUE(shown.contains("Design and development"));
    EXPECT_TRUE(shown.contains(QStringLiteral("\u00A9 %1 Norvane").arg(AboutView::currentYear())));
}

TEST(AboutView, TheIconIsShownOnlyWhenThereIsOne)
{
    FakeWorkspace workspace;
    AboutView without(BundleInfo({}), credit, QIcon(), workspace);
    EXPECT_EQ(without.iconLabel(), nullptr);
    AboutView with(BundleInfo({}), credit, someIcon(), workspace);
    ASSERT_NE(with.iconLabel(), nullptr);
    // The icon is shown at 96 by 96 whatever its source's size (here 64 pixels), and its label
    // adds to the height the view asks for.
    EXPECT_EQ(with.iconLabel()->size(), QSize(96, 96));
    EXPECT_GT(with.fittingHeight(), without.fittingHeight());
}

TEST(AboutView, TheLinkOpensAMessageToTheSupportAddress)
{
    EXPECT_EQ(AboutView::mailURL("support@example.org"), QUrl("mailto:support@example.org?subject=BrimlowDesktop"));
    FakeWorkspace workspace;
    AboutView view(BundleInfo({}), credit, QIcon(), workspace);
    EXPECT_EQ(view.linkLabel()->accessibleName(), QStringLiteral("support@example.org"));
    EXPECT_TRUE(view.linkLabel()->text().contains(">support@example.org</a>"));
    // Emitting the signal stands in for a click. The emitted link has no subject, yet the
    // workspace receives the view's own mail URL with the subject added, and receives it exactly
    // once.
    Q_EMIT view.linkLabel()->linkActivated("mailto:support@example.org");
    ASSERT_EQ(workspace.opened.size(), 1u);
    EXPECT_EQ(workspace.opened[0], QUrl("mailto:support@example.org?subject=BrimlowDesktop"));
}

TEST(AboutView, TextsCanBeSelectedAndCopied)
{
    FakeWorkspace workspace;
    AboutView view(BundleInfo({ { "CFBundleShortVersionString", "3.1" }, { "CFBundleVersion", "7" } }), credit, QIcon(),
        workspace);
    // Shown so the label can take focus: the Ctrl+C key press only copies a selection from a
    // focused label.
    view.show();
    QLabel* version = nullptr;
    for (QLabel* label : view.findChildren<QLabel*>()) {
        EXPECT_TRUE(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse)) << label->text().toStdString();
        if (label->text() == "Version 3.1 (build 7)")
            version = label;
    }
    ASSERT_NE(version, nullptr);
    version->setFocus();
    version->setSelection(0, version->text().size());
    // Cleared first, so the check can only pass if the key press itself put the text there.
    QApplication::clipboard()->clear();
    QTest::keyClick(version, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Version 3.1 (build 7)"));
}

TEST(FirstUseYear, KeepsTheYearOfTheFirstUse)
{
    // The clock is a lambda over a local, so moving the local into the next year shows that
    // value() kept the year of its first call.
    QDate today(2026, 12, 31);
    FirstUseYear year([&] { return today; });
    EXPECT_EQ(year.value(), QStringLiteral("2026"));
    today = QDate(2027, 1, 1);
    EXPECT_EQ(year.value(), QStringLiteral("2026"));
    // A five-digit year comes back as bare digits, with no locale's thousands separator.
    EXPECT_EQ(FirstUseYear([] { return QDate(10000, 1, 1); }).value(), QStringLiteral("10000")) << "no grouping";
}

TEST(AboutView, TheYearIsFixedForTheProcess)
{
    // Compared with today's year once, then with a second call, which must return the same string.
    const QString first = AboutView::currentYear();
    EXPECT_EQ(first, QString::number(QDate::currentDate().year()));
    EXPECT_EQ(AboutView::currentYear(), first);
}

TEST(AboutWindowController, FixedWindowAsWideAsItsContentAndAsTallAsItNeeds)
{
    FakeWorkspace workspace;
    AboutWindowController controller(BundleInfo::main(), credit, someIcon(), workspace);
    QWidget* window = controller.window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("About BrimlowDesktop"));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    // Equal minimum and maximum sizes mean the window cannot be resized; its height is exactly
    // what the view reports it needs, not a fixed 520.
    EXPECT_EQ(window->width(), 380);
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->height(), controller.view()->fittingHeight());
    EXPECT_NE(window->height(), 520);

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Once the window is exposed, every label must lie inside it and be at least as tall as its
    // wrapped text needs at its width, so nothing is clipped.
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        const QRect inWindow(label->mapTo(window, QPoint(0, 0)), label->size());
        EXPECT_TRUE(window->rect().contains(inWindow)) << label->text().toStdString();
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }
    window->close();
    EXPECT_FALSE(window->isVisible());

    // A name that needs two lines makes the window taller, not wider.
    AboutWindowController longer(
        BundleInfo({ { "CFBundleDisplayName", "BrimlowDesktop with a very much longer name than usual for testing" } }),
        credit, someIcon(), workspace);
    EXPECT_EQ(longer.window()->width(), 380);
    EXPECT_GT(longer.window()->height(), window->height());
}

TEST(AboutWindowController, NothingAScreenReaderMeetsIsNameless)
{
    FakeWorkspace workspace;
    AboutWindowController controller(BundleInfo::main(), credit, someIcon(), workspace);
    controller.window()->show();
    // Lists the accessible controls of the shown window that have no name; the list must be empty.
    EXPECT_EQ(AccessibleControls::nameless(controller.window()), QStringList());
}
