/*
 * Saves a screenshot in the settings' destination folder under a timestamped name that matches no
 * existing file, in the chosen format. quickSave first picks the name, then encodes the image, and
 * only then writes the file.
 */
#include "Utilities/ImageFileWriter.h"

#include "Settings/AppSettings.h"
#include "base/AppError.h"
#include "base/AtomicFile.h"
#include "base/DirectoryEntry.h"
#include "platform/ImageEncoder.h"

#include <QDir>
#include <QLocale>
#include <QUuid>

QString ImageFileWriter::defaultFileName(const QDateTime& date)
{
    // The time uses dots instead of colons, as in "at 14.05.09", in the local time zone.
    return QStringLiteral("Screenshot ") + date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
}

QUrl ImageFileWriter::uniqueURL(const QUrl& folder, const QString& fileName, const QString& fileExtension)
{
    const QString dir = folder.toLocalFile();
    const auto candidate
        = [&](const QString& stem) { return QDir(dir).filePath(stem + QLatin1Char('.') + fileExtension); };
    QString path = candidate(fileName);
    if (!DirectoryEntry::exists(path))
        return QUrl::fromLocalFile(path);
    // Tries "Name 2" up to "Name 9999"; past that it appends a hyphen and an upper-case UUID
    // without checking for that file.
    for (int counter = 2; counter <= 9999; ++counter) {
        path = candidate(fileName + QLatin1Char(' ') + QString::number(counter));
        if (!DirectoryEntry::exists(path))
            return QUrl::fromLocalFile(path);
    }
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return QUrl::fromLocalFile(candidate(fileName + QLatin1Char('-') + uuid));
}

QUrl ImageFileWriter::quickSave(const QImage& image)
{
    return quickSave(image, AppSettings::shared(), QDateTime::currentDateTime());
}

QUrl ImageFileWriter::quickSave(const QImage& image, AppSettings& settings, const QDateTime& now)
{
    const QUrl folder = settings.destinationURL();
    const QString stem = defaultFileName(now);
    const QString extension = ImageFormats::fileExtension(settings.format());
    const QUrl url = uniqueURL(folder, stem, extension);

    // Any format other than JPEG is encoded as PNG.
    const std::optional<QByteArray> data = settings.format() == ImageFormat::jpeg
        ? ImageEncoder::jpeg(image, settings.jpegQuality())
        : ImageEncoder::png(image);
    // An empty result means encoding failed; nothing is written and the caller gets an AppError.
    if (!data)
        throw AppError(QStringLiteral("The file couldn\u2019t be saved."));
    AtomicFile::writeNew(url.toLocalFile(), *data);
    return url;
}
