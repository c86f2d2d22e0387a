/*
 * Loads the recording module on first use and forwards each writer request to the factory it
 * exports. moduleFactory(), under a mutex, opens the first candidate that is an absolute path to
 * an existing file, calls the exported entry function and caches the factory it returns for all
 * later calls. A failure to find, open or look up the module throws before anything is cached, so
 * the next request tries again. system() builds one instance from modulePaths() on its first call.
 */
#include "platform/linux/ModuleAssetWriterFactory.h"

#include "BuildConfig.h"
#include "base/AppError.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace {

const char* const entryPoint = "brimlowMp4WriterFactory";

} // namespace

ModuleAssetWriterFactory::ModuleAssetWriterFactory(QStringList candidates)
    : m_candidates(std::move(candidates))
{
}

std::unique_ptr<AssetWriter> ModuleAssetWriterFactory::makeWriter(const QString& path, FileType fileType)
{
    return moduleFactory().makeWriter(path, fileType);
}

AssetWriterFactory& ModuleAssetWriterFactory::moduleFactory()
{
    const std::lock_guard lock(m_mutex);
    if (m_factory)
        return *m_factory;

    QString module;
    for (const QString& candidate : m_candidates) {
        // Relative candidates are skipped, so dlopen never searches the library path; the first
        // existing file wins.
        if (QDir::isAbsolutePath(candidate) && QFileInfo(candidate).isFile()) {
            module = candidate;
            break;
        }
    }
    if (module.isEmpty())
        throw AppError(QStringLiteral("The recording component is not installed (looked for %1)")
                           .arg(m_candidates.join(QStringLiteral(", "))));

    // Opened once and never closed: the writers it makes, and FFmpeg's own threads, may
    // outlive any one recording.
    void* handle = dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw AppError(
            QStringLiteral("The recording component could not be loaded: %1").arg(QString::fromLocal8Bit(dlerror())));
    using Entry = AssetWriterFactory* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, entryPoint));
    if (!entry) {
        dlclose(handle);
        throw AppError(QStringLiteral("The recording component “%1” is not this version's").arg(module));
    }
    m_factory = entry();
    return *m_factory;
}

QStringList ModuleAssetWriterFactory::modulePaths()
{
    // The running program's own folder, not the current directory or the environment,
    // decides where code is loaded from.
    const QFileInfo program(QStringLiteral("/proc/self/exe"));
    // canonicalFilePath follows the /proc/self/exe link to the real executable, so the folder is
    // the binary's own.
    const QString programFolder = QFileInfo(program.canonicalFilePath()).absolutePath();
    QStringList paths {
        QDir::cleanPath(programFolder + QStringLiteral("/../" BRIMLOW_MODULE_INSTALL_DIR "/brimlow-mp4.so")),
    };
    const QString buildTree = QDir(QStringLiteral(BRIMLOW_BUILD_DIR)).canonicalPath();
    // The trailing slash keeps a sibling such as /x/build2 from matching a build tree at /x/build.
    if (!buildTree.isEmpty() && programFolder.startsWith(buildTree + QLatin1Char('/')))
        paths.append(buildTree + QStringLiteral("/src/brimlow-mp4.so"));
    return paths;
}

AssetWriterFactory& AssetWriterFactory::system()
{
    static ModuleAssetWriterFactory factory(ModuleAssetWriterFactory::modulePaths());
    return factory;
}
