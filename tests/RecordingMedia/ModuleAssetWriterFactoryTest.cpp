/*
 * Checks how the factory that loads the writer from a shared module reports modules it cannot use,
 * and how it chooses among candidate paths. Each bad candidate must make makeWriter throw an
 * AppError whose message contains the reason, on every attempt, without creating the output file.
 * A good candidate listed after a missing one must be used, and errors raised inside the module
 * must reach the caller as AppError.
 */
#include "support/TemporaryHome.h"

#include "base/AppError.h"
#include "platform/linux/ModuleAssetWriterFactory.h"

#include <QFile>
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// One unusable-module case: a label for failure messages, the candidate paths given to the
// factory, and a phrase the error must contain.
struct BadModule {
    const char* name;
    QStringList candidates;
    const char* reason;
};

TEST(ModuleAssetWriterFactoryTest, AModuleThatCannotBeUsedIsToldWithItsReasonEveryTime)
{
    TemporaryHome home;
    const QString notALibrary = home.file("brimlow-mp4.so");
    QFile file(notALibrary);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library");
    file.close();
    const QString writerPath = home.file("out.mp4");
    // A real library without the entry point: Qt Core, which this program has loaded anyway.
    Dl_info qtCore {};
    // dladdr on qVersion gives the path of the Qt Core library this process has already loaded.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&qVersion), &qtCore), 0);

    const BadModule cases[] = {
        { "missing", { home.file("none/brimlow-mp4.so") }, "is not installed" },
        // A relative path would depend on the current folder: never opened.
        { "relative", { QStringLiteral("brimlow-mp4.so") }, "is not installed" },
        { "not a library", { notALibrary }, "could not be loaded" },
        { "without the entry point", { QFile::decodeName(qtCore.dli_fname) }, "is not this version's" },
    };
    for (const BadModule& bad : cases) {
        ModuleAssetWriterFactory factory(bad.candidates);
        // A second attempt on the same factory must report the same reason again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                factory.makeWriter(writerPath, AssetWriterFactory::FileType::mpeg4);
                ADD_FAILURE() << bad.name << ": made a writer";
            } catch (const AppError& error) {
                EXPECT_TRUE(error.localizedDescription().contains(QLatin1String(bad.reason)))
                    << bad.name << ": " << error.localizedDescription().toStdString();
            }
        }
    }
    // None of the cases may have created the output file.
    EXPECT_FALSE(QFile::exists(writerPath));
}

TEST(ModuleAssetWriterFactoryTest, TheBuildTreesModuleIsFoundFromItsOwnProgramsAndItsErrorsReachTheCaller)
{
    const QStringList paths = ModuleAssetWriterFactory::modulePaths();
    // There are exactly two candidates: the installed location first, then the module in the build
    // tree, which must exist.
    ASSERT_EQ(paths.size(), 2);
    EXPECT_TRUE(paths.first().endsWith(QLatin1String("/brimlow-desktop/brimlow-mp4.so")));
    EXPECT_TRUE(QFile::exists(paths.last())) << paths.last().toStdString();

    // The first usable candidate wins; the module's own errors arrive as the program's.
    TemporaryHome home;
    // The missing first candidate is passed over for the build tree's module. A missing folder
    // then throws from within the module, and a good path yields a writer.
    ModuleAssetWriterFactory factory({ home.file("none/brimlow-mp4.so"), paths.last() });
    EXPECT_THROW(
        factory.makeWriter(home.file("no such folder/out.mp4"), AssetWriterFactory::FileType::mpeg4), AppError);
    EXPECT_NE(factory.makeWriter(home.file("out.mp4"), AssetWriterFactory::FileType::mpeg4), nullptr);
}

} // namespace
