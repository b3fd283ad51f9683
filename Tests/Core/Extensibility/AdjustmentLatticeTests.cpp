#include "Core/Extensibility/AdjustmentLattice.h"

#include <gtest/gtest.h>

namespace tavrin::core {
namespace {

TEST(AdjustmentLattice, FitsWhenEveryTableNodeIsALatticeNode)
{
    struct Case {
        std::int64_t table, lattice;
        bool fits;
    };
    const Case cases[] = {
        {17, 65, true}, {33, 65, true}, {2, 65, true}, {65, 65, true}, {5, 9, true},
        {10, 65, false}, {1, 65, false}, {1, 2, false}, {1, 1, false}, {0, 65, false}, {-3, 65, false},
        {17, 1, false}, {3, 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdjustmentLattice::fits(c.table, c.lattice), c.fits) << c.table << " in " << c.lattice;
}

TEST(AdjustmentLattice, BestFitIsTheTableSizeWithinBoundsElseStandard)
{
    struct Case {
        std::int64_t table, best;
    };
    const Case cases[] = {{33, 33}, {2, 2}, {65, 65}, {10, 10}, {1, 65}, {100, 65}, {0, 65}, {-5, 65}, {66, 65}};
    for (const Case& c : cases) EXPECT_EQ(AdjustmentLattice::bestFit(c.table), c.best) << c.table;
}

} // namespace
} // namespace tavrin::core
