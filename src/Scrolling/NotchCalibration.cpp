/*
 * Keeps one measured pixels-per-notch figure and turns it into a step size. record replaces the
 * figure with an exact measurement, while recordAtLeast can only raise it. notchesFor reads
 * whatever figure is current.
 */
#include "Scrolling/NotchCalibration.h"

#include "Scrolling/FrameMatcher.h"

#include <algorithm>
#include <cmath>

int NotchCalibration::notchesFor(int viewHeight) const
{
    if (!m_pixelsPerNotch || *m_pixelsPerNotch <= 0 || viewHeight <= 0)
        return 1;
    const double notch = *m_pixelsPerNotch;
    const double target = viewHeight * 0.5;
    const double limit = viewHeight * 0.75;
    // Example: at 40 px per notch in a 600 px view, the target of 300 rounds to 8 notches and the
    // limit of 450 allows 11, so the result is 8.
    const int closest = int(std::lround(target / notch));
    // A notch taller than the limit still has to be sent: it is the smallest step there is.
    const int allowed = std::max(1, int(std::floor(limit / notch)));
    return std::clamp(closest, 1, std::min(allowed, maximumNotches));
}

void NotchCalibration::record(int notches, int offset)
{
    if (notches <= 0 || offset <= 0)
        return;
    m_pixelsPerNotch = double(offset) / notches;
}

void NotchCalibration::recordAtLeast(int notches, int atLeast)
{
    if (notches <= 0 || atLeast <= 0)
        return;
    // Only ever raises the figure: a missed overlap proves a minimum distance per notch, never an
    // exact one.
    const double lowerBound = double(atLeast) / notches;
    if (!m_pixelsPerNotch || *m_pixelsPerNotch < lowerBound)
        m_pixelsPerNotch = lowerBound;
}

std::optional<int> NotchCalibration::contentOffset(const QImage& previous, const QImage& next)
{
    return FrameMatcher::contentOffset(previous, next);
}
