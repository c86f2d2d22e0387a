/*
 * Checks CaseTable on a small enum. row finds the row whose key matches a case, whatever the row's
 * position, and throws std::logic_error for a case the table lacks. caseWhere maps a predicate
 * back to the key of a matching row, or nullopt. coversEachOnce, evaluated at compile time,
 * accepts only a table holding each listed case exactly once.
 */
#include "base/CaseTable.h"

#include <gtest/gtest.h>

namespace {

enum class Fruit { apple, pear, plum };
// The full list of cases that the tables are checked against.
constexpr std::array<Fruit, 3> allFruits { Fruit::apple, Fruit::pear, Fruit::plum };

struct FruitRow {
    Fruit key;
    int stones;
};

// Listed out of declaration order: a lookup by position would give the pear the plum's row.
constexpr std::array<FruitRow, 3> fruitRows { { { Fruit::apple, 5 }, { Fruit::plum, 1 }, { Fruit::pear, 8 } } };

} // namespace

TEST(CaseTable, FindsEachRowByItsCaseWhateverTheOrder)
{
    // Run as a static_assert, so a table that loses or repeats a case fails the build rather than
    // the run.
    static_assert(CaseTable::coversEachOnce(fruitRows, allFruits));
    EXPECT_EQ(CaseTable::row(fruitRows, Fruit::apple).stones, 5);
    EXPECT_EQ(CaseTable::row(fruitRows, Fruit::pear).stones, 8);
    EXPECT_EQ(CaseTable::row(fruitRows, Fruit::plum).stones, 1);
}

TEST(CaseTable, ReadsACaseBackFromItsRowOrSaysNone)
{
    const auto withStones = [](int stones) {
        return CaseTable::caseWhere(fruitRows, [stones](const FruitRow& row) { return row.stones == stones; });
    };
    EXPECT_EQ(withStones(8), Fruit::pear);
    EXPECT_EQ(withStones(1), Fruit::plum);
    // No row holds 3 stones, so there is no case to return.
    EXPECT_EQ(withStones(3), std::nullopt);
}

TEST(CaseTable, RejectsAMissingOrRepeatedCase)
{
    constexpr std::array<FruitRow, 3> repeated { { { Fruit::apple, 5 }, { Fruit::apple, 1 }, { Fruit::pear, 8 } } };
    constexpr std::array<FruitRow, 2> missing { { { Fruit::apple, 5 }, { Fruit::pear, 8 } } };
    constexpr std::array<FruitRow, 4> extra { { { Fruit::apple, 5 }, { Fruit::pear, 8 }, { Fruit::plum, 1 },
        { Fruit::plum, 2 } } };
    static_assert(!CaseTable::coversEachOnce(repeated, allFruits));
    static_assert(!CaseTable::coversEachOnce(missing, allFruits));
    // Four rows for three cases are refused even though every case appears.
    static_assert(!CaseTable::coversEachOnce(extra, allFruits));
    EXPECT_THROW(CaseTable::row(missing, Fruit::plum), std::logic_error);
}
