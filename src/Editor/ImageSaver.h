#pragma once

#include "Editor/EditorServices.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Writes an edited image where the user wants it: over the file the automatic save wrote, after
// asking, or to a new file chosen in the save panel. Failures are shown to the user here.
class ImageSaver {
public:
    explicit ImageSaver(EditorServices services);

    // `didWrite` runs once the file is written, before the file manager is asked to show it.
    void save(const QImage& image, const std::optional<QUrl>& autoSavedURL, const std::function<void()>& didWrite);

private:
    // What an existing file at the address is to the program.
    enum class Destination {
        // The automatic save's file, the program's own entry in the save folder: the entry is
        // replaced, whatever has been put in its place, and nothing is written where a link points.
        ownEntry,
        // A file the user chose in the save panel: one that exists is replaced where a link to it
        // points, so the link stays.
        chosenFile,
    };

    void saveWithPanel(const QImage& image, const std::function<void()>& didWrite);
    void write(
        const QImage& image, const QString& path, Destination destination, const std::function<void()>& didWrite);

    EditorServices m_services;
};
