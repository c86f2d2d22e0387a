#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QUrl>

class AppSettings;

// Saves captures into the save folder without asking, and names capture files.
namespace ImageFileWriter {

// Writes the image under a fresh name in the save folder, in the format of the settings;
// returns the file's address. Throws AppError; a failed write leaves no partial file, and
// the new file is never written through a link.
QUrl quickSave(const QImage& image);
QUrl quickSave(const QImage& image, AppSettings& settings, const QDateTime& now);

// "Screenshot yyyy-MM-dd at HH.mm.ss" in local time, without extension.
QString defaultFileName(const QDateTime& date);

// The first free address of folder/fileName.ext, "fileName 2.ext" … "fileName 9999.ext",
// then "fileName-<UUID>.ext" without a further test. A folder or a symbolic link of that
// name (a dangling one too) counts as taken.
QUrl uniqueURL(const QUrl& folder, const QString& fileName, const QString& fileExtension);

} // namespace ImageFileWriter
