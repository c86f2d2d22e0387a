#pragma once

#include "Editor/Annotation.h"

#include <QHash>
#include <QList>
#include <QUuid>

// The numbers on step markers: the number the next marker gets, and numbers given afresh in the
// order a reader meets the markers.
namespace StepNumbering {

// Markers whose middles lie within this many pixels of each other vertically form one row.
inline constexpr double rowTolerance = 20;

// Counts the markers, not their numbers: one more than there are.
qint64 next(const QList<Annotation>& annotations);
// Reading order: higher rows first (y grows upwards), then left to right.
bool readsBefore(const Annotation& a, const Annotation& b);
// Each marker's number in reading order, from 1; markers the order does not tell apart keep their
// drawing order. Empty when there are fewer than two markers, as there is nothing to reorder.
QHash<QUuid, qint64> readingOrderNumbers(const QList<Annotation>& annotations);

} // namespace StepNumbering
