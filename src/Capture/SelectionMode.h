#pragma once

// What the selection overlay lets the user point at.
enum class SelectionMode {
    area, // drag a rectangle
    window, // pick a window
    areaOrWindow, // either
};
