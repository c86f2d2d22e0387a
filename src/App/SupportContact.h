#pragma once

#include <QString>

// Where users write to the developer: the about window's link and the menu's email command
// both use this address.
namespace SupportContact {

inline const QString address = QStringLiteral("support@norvane.com");

} // namespace SupportContact
