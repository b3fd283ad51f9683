#include "Core/Color/ColorDifference.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin::core;
namespace CD = tavrin::core::ColorDifference;

TEST(ColorDifference, DeltaE2000MatchesSharmaTestData)
{
    struct Pair {
        CD::Triple a, b;
        double expected;
    } pairs[] = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {{50, 3.1571, -77.2803}, {50, 0, -82.7485}, 2.8615},
        {{50, 2.8361, -74.0200}, {50, 0, -82.7485}, 3.4412},
        {{50, -1.3802, -84.2814}, {50, 0, -82.7485}, 1.0000},
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, 2.49, -0.001}, {50, -2.49, 0.0009}, 7.1792},
        {{50, 2.49, -0.001}, {50, -2.49, 0.0011}, 7.2195},
        {{50, -0.001, 2.49}, {50, 0.0009, -2.49}, 4.8045},
        {{50, -0.001, 2.49}, {50, 0.0011, -2.49}, 4.7461},
        {{50, 2.5, 0}, {50, 0, -2.5}, 4.3065},
        {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {{50, 2.5, 0}, {56, -27, -3}, 31.9030},
        {{50, 2.5, 0}, {50, 3.2972, 0}, 1.0000},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
        {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
        {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
    };
    for (const auto& p : pairs) {
        EXPECT_NEAR(CD::deltaE2000(p.a, p.b), p.expected, 5.1e-5) << p.a[0] << "," << p.a[1] << "," << p.a[2];
        EXPECT_NEAR(CD::deltaE2000(p.b, p.a), p.expected, 5.1e-5);
    }
}

TEST(ColorDifference, IdenticalValuesAndGraysAndCIE76)
{
    CD::Triple lab{41, -12.5, 33};
    EXPECT_EQ(CD::deltaE76(lab, lab), 0);
    EXPECT_EQ(CD::deltaE2000(lab, lab), 0);
    EXPECT_DOUBLE_EQ(CD::deltaE76({50, 0, 0}, {53, 4, 0}), 5);
    // Greys: only the lightness term, SL = 1 + 0.015·(L̄−50)²/√(20+(L̄−50)²).
    double l50 = 25.0 * 25.0;
    EXPECT_NEAR(CD::deltaE2000({70, 0, 0}, {80, 0, 0}), 10.0 / (1 + 0.015 * l50 / std::sqrt(20 + l50)), 1e-12);
}

TEST(ColorDifference, LabOfWhiteAndOfColours)
{
    const auto& white = CD::pcsWhite();
    EXPECT_NEAR(white[0], 0.9642, 2e-3);
    EXPECT_NEAR(white[1], 1.0, 2e-3);
    EXPECT_NEAR(white[2], 0.8249, 2e-3);
    auto labWhite = CD::lab(white, white);
    EXPECT_NEAR(labWhite[0], 100, 1e-9);
    EXPECT_NEAR(labWhite[1], 0, 1e-9);
    EXPECT_NEAR(labWhite[2], 0, 1e-9);

    // sRGB red is about Lab (54.29, 80.80, 69.89) against D50.
    auto red = CD::lab(SpaceColor::sRGB(1, 0, 0, 1));
    ASSERT_TRUE(red);
    EXPECT_NEAR((*red)[0], 54.29, 0.2);
    EXPECT_NEAR((*red)[1], 80.80, 0.5);
    EXPECT_NEAR((*red)[2], 69.89, 0.5);

    // The same colour described in two spaces is (almost) no difference.
    auto p3 = SpaceColor::make(ColorSpace::named(ColorSpace::Name::displayP3), {0.9175, 0.2003, 0.1386}, 1);
    auto d = CD::deltaE2000(SpaceColor::sRGB(1, 0, 0, 1), *p3);
    ASSERT_TRUE(d);
    EXPECT_LT(*d, 0.05);
}

TEST(ColorDifference, WrongComponentCountGivesNone)
{
    auto srgb = ColorSpace::named(ColorSpace::Name::sRGB);
    EXPECT_FALSE(CD::xyz({0.1, 0.2, 0.3, 0.4}, srgb));
    EXPECT_FALSE(CD::lab({0.1, 0.2}, srgb));
    EXPECT_FALSE(CD::xyz({0.1, 0.2, 0.3}, ColorSpace()));
    EXPECT_TRUE(CD::lab({0.1, 0.2, 0.3}, srgb));
}
