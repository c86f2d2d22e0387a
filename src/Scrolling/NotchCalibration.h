#pragma once

#include <QImage>

#include <optional>

// How many wheel notches make one scroll step. A notch scrolls a different distance in every
// toolkit (a few lines in Qt, 50 pixels in Tk, a share of the page in GTK), so the distance
// is measured from the frames the capture already has: each step aims at half the view's
// height and never goes past three quarters of it, so neighbouring frames keep overlapping.
class NotchCalibration {
public:
    // Never more notches than this in one step, whatever a tiny notch measured.
    static constexpr int maximumNotches = 64;

    // Notches for a view `viewHeight` pixels tall: one while nothing is measured.
    int notchesFor(int viewHeight) const;

    // `notches` moved the content `offset` pixels. A movement of 0 (the end of the content)
    // says nothing about a notch and is not recorded.
    void record(int notches, int offset);
    // No overlap was found after `notches`: the content moved at least `atLeast` pixels.
    void recordAtLeast(int notches, int atLeast);

    std::optional<double> pixelsPerNotch() const { return m_pixelsPerNotch; }

    // How far the content moved up from `previous` to `next`, in pixels, by the stitcher's
    // overlap search between the window's fixed rows; nothing when the frames differ in size
    // or no overlap is found.
    static std::optional<int> contentOffset(const QImage& previous, const QImage& next);

private:
    std::optional<double> m_pixelsPerNotch;
};
