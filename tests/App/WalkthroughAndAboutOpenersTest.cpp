/*
 * Checks that the About and walkthrough openers each hand back one window, the same pointer on
 * every call, with its expected title. The About window holds an AboutView whose credit carries
 * the shared support address. The walkthrough comes back hidden, so showing it is left to the
 * caller.
 */
#include "About/AboutView.h"
#include "App/SupportContact.h"
#include "App/WindowOpeners.h"

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

// The menus reach the two windows through these openers: one window each, built once and kept.
TEST(WalkthroughAndAboutOpeners, EachGivesItsOneWindow)
{
    QWidget* about = WindowOpeners::aboutWindow();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About BrimlowDesktop"));
    EXPECT_EQ(WindowOpeners::aboutWindow(), about);
    const auto* view = about->findChild<AboutView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->credit().supportAddress, SupportContact::address);

    QWidget* walkthrough = WindowOpeners::onboardingWindow();
    ASSERT_NE(walkthrough, nullptr);
    EXPECT_EQ(walkthrough->windowTitle(), QStringLiteral("Welcome to BrimlowDesktop"));
    EXPECT_EQ(WindowOpeners::onboardingWindow(), walkthrough);
    EXPECT_FALSE(walkthrough->isVisible()) << "opening is the caller's step";
}
