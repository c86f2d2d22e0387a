#pragma once

#include <QtGlobal>

#include <compare>

// An exact media time: value / timescale seconds. Arithmetic between different
// timescales is carried out on a common timescale, so nothing is rounded.
struct MediaTime {
    qint64 value = 0;
    qint32 timescale = 0; // 0 marks an invalid time

    static constexpr MediaTime invalid() { return {}; }
    static constexpr MediaTime zero() { return { 0, 1 }; }
    static MediaTime fromSeconds(double seconds, qint32 timescale);

    constexpr bool isValid() const { return timescale > 0; }
    double seconds() const { return isValid() ? double(value) / double(timescale) : 0.0; }
    // The same instant on another timescale, rounded to the nearest tick.
    MediaTime convertedTo(qint32 newTimescale) const;

    friend MediaTime operator-(const MediaTime& a, const MediaTime& b);
    friend MediaTime operator+(const MediaTime& a, const MediaTime& b);
    friend bool operator==(const MediaTime& a, const MediaTime& b);
    friend std::strong_ordering operator<=>(const MediaTime& a, const MediaTime& b);
};
