/*
 * Saves bytes through QSaveFile, which replaces the destination only on commit, and turns any
 * failure into a user-facing AppError.
 */
#include "platform/AtomicFile.h"

#include "platform/AppError.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

void AtomicFile::write(const QString& path, const QByteArray& data)
{
    const QFileInfo info(path);
    QSaveFile file(path);
    // A short write counts as failure too; without a commit, the temporary file is discarded.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        throw AppError(QStringLiteral("The file \u201C%1\u201D couldn\u2019t be saved in the folder \u201C%2\u201D: %3")
                           .arg(info.fileName(), info.dir().dirName(), file.errorString()));
    }
}
