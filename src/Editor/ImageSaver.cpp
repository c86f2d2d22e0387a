#include "Editor/ImageSaver.h"

#include "Settings/AppSettings.h"
#include "Utilities/ImageFileWriter.h"
#include "base/AppError.h"
#include "base/AtomicFile.h"
#include "base/ResponsiveWait.h"
#include "platform/AlertPresenter.h"
#include "platform/ImageEncoder.h"
#include "platform/SavePanel.h"
#include "platform/Workspace.h"

#include <QDateTime>
#include <QFileInfo>

ImageSaver::ImageSaver(EditorServices services)
    : m_services(services)
{
}

void ImageSaver::save(
    const QImage& image, const std::optional<QUrl>& autoSavedURL, const std::function<void()>& didWrite)
{
    const QString autoSavedPath = autoSavedURL ? autoSavedURL->toLocalFile() : QString();
    if (autoSavedPath.isEmpty() || !QFileInfo::exists(autoSavedPath)) {
        saveWithPanel(image, didWrite);
        return;
    }
    enum Answer { overwrite, saveAsNew };
    const int answer = m_services.alerts.runModal({
        QStringLiteral("This capture is already saved"),
        QStringLiteral("It was saved automatically as %1. Overwrite that file with your edits, or keep it and save "
                       "the edits as a new file?")
            .arg(QFileInfo(autoSavedPath).fileName()),
        { QStringLiteral("Overwrite"), QStringLiteral("Save as New File\u2026"), QStringLiteral("Cancel") },
        AlertRequest::Style::warning,
    });
    // Any other answer, "Cancel" or closing the alert, saves nothing.
    if (answer == overwrite)
        write(image, autoSavedPath, Destination::ownEntry, didWrite);
    else if (answer == saveAsNew)
        saveWithPanel(image, didWrite);
}

void ImageSaver::saveWithPanel(const QImage& image, const std::function<void()>& didWrite)
{
    const ImageFormat format = m_services.settings.format();
    const QUrl folder = m_services.settings.destinationURL();
    // The name a quick save would choose at this moment.
    const QUrl suggested = ImageFileWriter::uniqueURL(
        folder, ImageFileWriter::defaultFileName(QDateTime::currentDateTime()), ImageFormats::fileExtension(format));
    SavePanelRequest request;
    request.title = QStringLiteral("Save the edited image (including all annotations)");
    request.directory = folder.toLocalFile();
    request.fileName = suggested.fileName();
    request.allowedExtensions = format == ImageFormat::jpeg
        ? QStringList { QStringLiteral("jpg"), QStringLiteral("jpeg") }
        : QStringList { QStringLiteral("png") };
    const std::optional<QString> path = m_services.savePanel.runModal(request);
    if (path && !path->isEmpty())
        write(image, *path, Destination::chosenFile, didWrite);
}

void ImageSaver::write(
    const QImage& image, const QString& path, Destination destination, const std::function<void()>& didWrite)
{
    // The address decides the encoding, not the format setting.
    const QString extension = QFileInfo(path).suffix().toLower();
    const bool jpeg = extension == QLatin1String("jpg") || extension == QLatin1String("jpeg");
    const double quality = m_services.settings.jpegQuality();
    try {
        // Encoding and writing a long capture take a while: off the GUI thread, which keeps answering.
        ResponsiveWait::run([&] {
            const std::optional<QByteArray> data = jpeg ? ImageEncoder::jpeg(image, quality) : ImageEncoder::png(image);
            if (!data)
                throw AppError(
                    QStringLiteral("The file \u201C%1\u201D couldn\u2019t be saved.").arg(QFileInfo(path).fileName()));
            // Only a file the user chose and that exists is replaced where a link to it points.
            // Any other name, a dangling link or the automatic save's entry among them, gets a new
            // file of its own in the folder.
            if (destination == Destination::chosenFile && QFileInfo::exists(path))
                AtomicFile::write(path, *data);
            else
                AtomicFile::writeNew(path, *data);
        });
    } catch (const AppError& error) {
        m_services.alerts.runModal({ QStringLiteral("Saving the file failed"), error.localizedDescription(), {},
            AlertRequest::Style::warning });
        return;
    }
    if (didWrite)
        didWrite();
    if (m_services.settings.revealAfterSave())
        m_services.workspace.revealFiles({ path });
}
