#include "Editor/StepNumbering.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A stable merge sort. The reading order is not transitive when rows chain (each within 20 pixels
// of the next), which std::sort and std::stable_sort do not allow (their insertion steps may run
// past the range); merging only ever compares the heads of two runs, so any answer of the rule
// gives a valid order.
void mergeSort(std::vector<Annotation>& items, std::vector<Annotation>& scratch, std::size_t begin, std::size_t end)
{
    if (end - begin < 2)
        return;
    const std::size_t middle = begin + (end - begin) / 2;
    mergeSort(items, scratch, begin, middle);
    mergeSort(items, scratch, middle, end);
    std::size_t left = begin, right = middle, out = begin;
    while (left < middle && right < end)
        scratch[out++] = StepNumbering::readsBefore(items[right], items[left]) ? items[right++] : items[left++];
    while (left < middle)
        scratch[out++] = items[left++];
    while (right < end)
        scratch[out++] = items[right++];
    std::copy(scratch.begin() + std::ptrdiff_t(begin), scratch.begin() + std::ptrdiff_t(end),
        items.begin() + std::ptrdiff_t(begin));
}

bool isStep(const Annotation& a)
{
    return a.kind == AnnotationKind::step;
}

} // namespace

qint64 StepNumbering::next(const QList<Annotation>& annotations)
{
    return std::count_if(annotations.begin(), annotations.end(), isStep) + 1;
}

bool StepNumbering::readsBefore(const Annotation& a, const Annotation& b)
{
    const double ay = a.rect.center().y(), by = b.rect.center().y();
    if (std::abs(ay - by) > rowTolerance)
        return ay > by;
    return a.rect.x() < b.rect.x();
}

QHash<QUuid, qint64> StepNumbering::readingOrderNumbers(const QList<Annotation>& annotations)
{
    std::vector<Annotation> steps;
    std::copy_if(annotations.begin(), annotations.end(), std::back_inserter(steps), isStep);
    if (steps.size() < 2)
        return {};
    std::vector<Annotation> scratch(steps.size());
    mergeSort(steps, scratch, 0, steps.size());
    QHash<QUuid, qint64> numbers;
    for (std::size_t i = 0; i < steps.size(); ++i)
        numbers.insert(steps[i].id, qint64(i) + 1);
    return numbers;
}
