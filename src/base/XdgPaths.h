#pragma once

#include <QString>

// Base folders of the XDG base-directory conventions.
namespace XdgPaths {

// $XDG_CONFIG_HOME, or ~/.config when it is unset or not absolute.
QString configHome();

} // namespace XdgPaths
