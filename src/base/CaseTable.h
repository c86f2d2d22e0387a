#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>

// Tables of rows keyed by an enum case, looked up by the case itself rather than by its position,
// so reordering an enum cannot hand one case another's row. `coversEachOnce` is meant for a
// static_assert beside each table: every case has exactly one row.
namespace CaseTable {

template <typename Row, std::size_t RowCount, typename Case, std::size_t CaseCount>
constexpr bool coversEachOnce(const std::array<Row, RowCount>& rows, const std::array<Case, CaseCount>& cases)
{
    if (RowCount != CaseCount)
        return false;
    for (const Case value : cases) {
        std::size_t found = 0;
        for (const Row& row : rows)
            found += row.key == value ? 1 : 0;
        if (found != 1)
            return false;
    }
    return true;
}

template <typename Row, std::size_t RowCount, typename Case>
constexpr const Row& row(const std::array<Row, RowCount>& rows, Case value)
{
    for (const Row& candidate : rows) {
        if (candidate.key == value)
            return candidate;
    }
    // Unreachable for a table that passed coversEachOnce.
    throw std::logic_error("case without a row");
}

// The case of the first row that matches: reads a case back from what stands for it (a stored
// name), and tells "none" apart so the caller decides what an unknown name means.
template <typename Row, std::size_t RowCount, typename Matches>
constexpr auto caseWhere(const std::array<Row, RowCount>& rows, Matches matches) -> std::optional<decltype(Row::key)>
{
    for (const Row& candidate : rows) {
        if (matches(candidate))
            return candidate.key;
    }
    return std::nullopt;
}

} // namespace CaseTable
