#include "platform/linux/XcbShmSegment.h"
#include "base/AppError.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The shared-memory segments this process created that the kernel still keeps. One that
// is only marked for removal stays listed until both we and the server have detached.
int segmentsOfThisProcess()
{
    QFile list(QStringLiteral("/proc/sysvipc/shm"));
    if (!list.open(QIODevice::ReadOnly))
        return -1;
    const QString pid = QString::number(getpid());
    int count = 0;
    list.readLine(); // the header
    while (!list.atEnd()) {
        // key shmid perms size cpid lpid ...
        const QStringList fields = QString::fromLatin1(list.readLine()).simplified().split(u' ');
        if (fields.size() > 4 && fields[4] == pid)
            ++count;
    }
    return count;
}

QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const AppError& error) {
        return error.localizedDescription();
    }
    return {};
}

} // namespace

TEST(XcbShmSegment, IsFreedOnBothSidesWhenItGoes)
{
    auto connection = std::make_shared<XcbConnection>();
    ASSERT_TRUE(connection->isConnected());
    ASSERT_TRUE(connection->hasShm());
    const int before = segmentsOfThisProcess();
    ASSERT_GE(before, 0);
    {
        XcbShmSegment segment(connection, 64 * 48 * 4);
        EXPECT_EQ(segmentsOfThisProcess(), before + 1);
        EXPECT_EQ(segment.read(connection->root(), QRect(0, 0, 64, 48)), 24);
    }
    ASSERT_TRUE(connection->sync());
    EXPECT_EQ(segmentsOfThisProcess(), before);
}

TEST(XcbShmSegment, FailuresAreClearErrorsAndLeaveNothingBehind)
{
    auto connection = std::make_shared<XcbConnection>();
    ASSERT_TRUE(connection->isConnected());
    const int before = segmentsOfThisProcess();

    EXPECT_TRUE(errorOf([&] { XcbShmSegment(connection, SIZE_MAX); }).startsWith(u"No shared memory for"));
    EXPECT_EQ(errorOf([&] { XcbShmSegment(std::make_shared<XcbConnection>(":97531"), 4096); }),
        u"The connection to the X server was lost");

    // The server is not asked to write past the end of our memory.
    XcbShmSegment small(connection, 16 * 16 * 4);
    EXPECT_EQ(errorOf([&] { small.read(connection->root(), QRect(0, 0, 17, 16)); }),
        u"The shared memory cannot hold the area to capture");
    EXPECT_EQ(
        errorOf([&] { small.read(connection->root(), QRect(-20, -20, 16, 16)); }), u"The area is not on the screen");
    EXPECT_EQ(segmentsOfThisProcess(), before + 1);
}
