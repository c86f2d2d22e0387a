/*
 * Checks that NotificationCenter::post calls, before it returns, only the observers registered
 * under that name. It also checks that an observation ends when its context object is deleted or
 * when its token is passed to removeObserver.
 */
#include "base/NotificationCenter.h"

#include <QObject>
#include <gtest/gtest.h>

TEST(NotificationCenter, PostsSynchronouslyToObserversOfThatNameOnly)
{
    NotificationCenter center;
    int hits = 0;
    int others = 0;
    center.addObserver("A.changed", nullptr, [&](const QString& name, const QObject*) { hits += name == "A.changed"; });
    center.addObserver("B.changed", nullptr, [&](const QString&, const QObject*) { ++others; });
    center.post("A.changed");
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(others, 0);
}

TEST(NotificationCenter, ObservationEndsWithItsContextOrToken)
{
    NotificationCenter center;
    int hits = 0;
    auto* context = new QObject;
    center.addObserver("n", context, [&](const QString&, const QObject*) { ++hits; });
    const auto token = center.addObserver("n", nullptr, [&](const QString&, const QObject*) { hits += 10; });
    center.post("n");
    delete context;
    center.removeObserver(token);
    center.post("n");
    // Only the first post reaches both observers, giving 1 + 10; the second post reaches neither.
    EXPECT_EQ(hits, 11);
}
