#pragma once

#include <QString>

#include <optional>

struct OpenPanelRequest {
    // Shown to the user to say what the panel is for.
    QString message;
    QString directory;
    bool canChooseDirectories = false;
    bool canChooseFiles = true;
    bool canCreateDirectories = false;
};

// The platform's modal open panel. It brings the application to the front before it runs,
// so it is not left behind another application's windows.
class OpenPanel {
public:
    virtual ~OpenPanel() = default;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<QString> runModal(const OpenPanelRequest& request) = 0;

    static OpenPanel& system();
};
