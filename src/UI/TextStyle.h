#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include <optional>

// The named text styles and colours our small windows are described in (title, headline,
// callout, caption…), mapped onto the desktop's own font and palette: sizes are relative to
// the application font, so they follow the user's font settings.
namespace TextStyle {

enum class Style { title2, headline, body, callout, caption, caption2 };

// The style's font; `weight` overrides the style's own weight when given.
QFont font(Style style, std::optional<QFont::Weight> weight = std::nullopt);

// Text that ranks below the main text: the window text, faded towards the background.
QColor secondary(const QPalette& palette);
// The user's highlight colour.
QColor accent(const QPalette& palette);
// Green and orange that stay readable as text on the palette's window colour.
QColor green(const QPalette& palette);
QColor orange(const QPalette& palette);

} // namespace TextStyle
