#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

struct SavePanelRequest {
    QString title;
    QString directory;
    QString fileName;
    // Extensions without the dot, the first being the default ("png", "jpg").
    QStringList allowedExtensions;
    bool canCreateDirectories = true;
    // The window the panel opens in front of and is modal to; none: the application's.
    QWidget* parent = nullptr;
};

// The platform's modal save panel.
class SavePanel {
public:
    virtual ~SavePanel() = default;
    // The chosen file path, or nothing when the user cancelled.
    virtual std::optional<QString> runModal(const SavePanelRequest& request) = 0;

    static SavePanel& system();
};
