/*
 * Tests that the first start on a socket path claims it, and that each later start hands over and
 * raises activationRequested on the running instance. It also checks that a socket file left bound
 * by a dead process is reclaimed. Finally, socketPathFor must give one path per display inside a
 * private runtime folder, and fall back to a folder of mode 0700 when that runtime folder is open
 * to others. Later starts run on their own thread through startElsewhere, because the running
 * instance must stay free to answer them.
 */
#include "platform/SingleInstance.h"

#include "support/WaitFor.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <future>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A later start blocks until the running one answers, so it runs beside the test's event loop.
SingleInstance::Outcome startElsewhere(const QString& path)
{
    // std::launch::async forces a new thread; a deferred launch would run start() inside get() on
    // the test thread, which is the thread the running instance answers from.
    auto later = std::async(std::launch::async, [path] { return SingleInstance(path).start(); });
    // A zero wait_for only polls readiness. If waitFor gives up, the expectation fails, but get()
    // below still blocks until the start returns.
    EXPECT_TRUE(waitFor([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return later.get();
}

} // namespace

TEST(SingleInstance, ALaterStartHandsOverAndTheRunningOneComesForward)
{
    // A fresh temporary folder per test keeps socket paths from colliding, and the socket file
    // goes when dir is destroyed.
    QTemporaryDir dir;
    const QString path = dir.path() + "/instance.socket";
    SingleInstance running(path);
    // ASSERT, since every later check needs this object to own the socket.
    ASSERT_EQ(running.start(), SingleInstance::Outcome::first);
    int activations = 0;
    // The lambda counts by reference; the count is read right after each handover, so the signal
    // has already run by then.
    QObject::connect(&running, &SingleInstance::activationRequested, [&] { ++activations; });

    EXPECT_EQ(startElsewhere(path), SingleInstance::Outcome::handedOver);
    EXPECT_EQ(activations, 1);
    // A second handover shows the running instance keeps listening after serving the first.
    EXPECT_EQ(startElsewhere(path), SingleInstance::Outcome::handedOver);
    EXPECT_EQ(activations, 2);
}

TEST(SingleInstance, ASocketLeftByAnInstanceThatDiedIsTakenOver)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/instance.socket";
    // A socket bound and closed without removing its file: what a crash leaves.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zero-initialised, so sun_path stays NUL-terminated after the name is copied in.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::copy(name.begin(), name.end(), address.sun_path);
    // bind creates the socket file, but nothing calls listen, so no one answers a connection to
    // it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // The file must exist, or start() would meet a free path instead of the stale one.
    ASSERT_TRUE(QFile::exists(path));
    SingleInstance next(path);
    EXPECT_EQ(next.start(), SingleInstance::Outcome::first);
    // The new owner answers later starts, so it listens on the reclaimed path.
    EXPECT_EQ(startElsewhere(path), SingleInstance::Outcome::handedOver);
}

TEST(SingleInstance, TheSocketLivesInAPrivateFolderNamedPerDisplay)
{
    QTemporaryDir runtime;
    // Mode 0700 makes the runtime folder count as private for the first checks.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // A screen suffix does not change the path; a different display number does.
    EXPECT_EQ(SingleInstance::socketPathFor(":0"), SingleInstance::socketPathFor(":0.0"));
    EXPECT_NE(SingleInstance::socketPathFor(":0"), SingleInstance::socketPathFor(":1"));
    EXPECT_TRUE(SingleInstance::socketPathFor(":0").startsWith(runtime.path() + "/"));
    // A display string holding ".." must not produce a path that climbs out of the folder.
    EXPECT_FALSE(SingleInstance::socketPathFor("../../x:0").contains("/../"));

    // A runtime folder others may enter is not used.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0777), 0);
    const QString fallback = SingleInstance::socketPathFor(":0");
    EXPECT_FALSE(fallback.startsWith(runtime.path()));
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(fallback).absolutePath()).constData(), &info), 0);
    // The fallback folder exists after socketPathFor returns and only its owner may enter it.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    qputenv("XDG_RUNTIME_DIR", saved);
}
