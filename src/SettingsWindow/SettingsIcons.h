#pragma once

#include <QIcon>
#include <QString>

// The settings window's symbols by their symbol names ("gearshape", "lock.shield"…): from the
// desktop's icon theme where the freedesktop naming scheme has a fitting name, else our own
// drawing. Status symbols whose colour carries the meaning (granted, refused) are always ours.
namespace SettingsIcons {

QIcon icon(const QString& symbol);

} // namespace SettingsIcons
