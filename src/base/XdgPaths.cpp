/*
 * Picks the config base folder: the environment value when absolute, otherwise ~/.config under the
 * home folder.
 */
#include "base/XdgPaths.h"

#include <QDir>

QString XdgPaths::configHome()
{
    const QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        return QDir::homePath() + QStringLiteral("/.config");
    return base;
}
