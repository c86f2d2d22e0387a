#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The desktop around the application: the file manager, links, activation.
class Workspace {
public:
    virtual ~Workspace() = default;
    // Selects the files in the desktop's file manager (their folder opens when it cannot select).
    virtual void revealFiles(const QStringList& paths) = 0;
    virtual bool openUrl(const QUrl& url) = 0;
    // Brings this application to the front, ignoring other applications.
    virtual void activateApplication() = 0;

    static Workspace& system();
};
