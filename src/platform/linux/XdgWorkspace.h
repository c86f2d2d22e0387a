#pragma once

#include "platform/Workspace.h"

// The freedesktop file manager interface over D-Bus, with the folder opened as fallback.
class XdgWorkspace : public Workspace {
public:
    void revealFiles(const QStringList& paths) override;
    bool openUrl(const QUrl& url) override;
    void activateApplication() override;
};
