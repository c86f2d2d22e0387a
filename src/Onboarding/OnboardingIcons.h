#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The walkthrough's symbols by their symbol names ("mic", "checkmark.circle.fill"…). Where the
// freedesktop icon naming scheme has a fitting name and the desktop's theme has it, the theme's
// icon is used; every symbol also has a drawing of ours in the given colour, so nothing is ever
// missing without a theme.
namespace OnboardingIcons {

bool isKnown(const QString& symbol);
// The freedesktop name the symbol maps to, or an empty string when ours is always used.
QString themeName(const QString& symbol);
QIcon icon(const QString& symbol, const QColor& color);
QIcon bundledIcon(const QString& symbol, const QColor& color);

} // namespace OnboardingIcons
