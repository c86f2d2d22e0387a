#pragma once

#include <QColor>
#include <QFrame>

#include <optional>

// The thin line that separates the sections of our windows: sunken in the style's colours, or,
// given a colour, a plain line in it.
QFrame* divider(
    QWidget* parent, Qt::Orientation orientation = Qt::Horizontal, std::optional<QColor> color = std::nullopt);
