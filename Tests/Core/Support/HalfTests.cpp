#include "Core/Support/Half.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace tavrin::core;

namespace {
std::uint32_t bitsOf(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
float floatOf(std::uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
} // namespace

TEST(Half, FromFloatRoundsToNearestTiesToEven)
{
    struct Case {
        float value;
        std::uint16_t half;
    };
    const Case cases[] = {
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {1.0f + 0x1p-11f, 0x3C00},        // halfway, even below
        {1.0f + 3 * 0x1p-11f, 0x3C02},    // halfway, even above
        {1.0f + 0x1p-11f + 0x1p-20f, 0x3C01},
        {65504.0f, 0x7BFF},
        {65519.0f, 0x7BFF},
        {65520.0f, 0x7C00},               // rounds past the largest half
        {-1e9f, 0xFC00},
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {0x1p-24f, 0x0001},               // smallest subnormal
        {0x1p-25f, 0x0000},               // halfway to it, even is zero
        {3 * 0x1p-25f, 0x0002},           // halfway between 1 and 2 steps
        {0x1p-14f - 0x1p-25f, 0x0400},    // rounds up into the normals
        {0x1p-14f, 0x0400},
        {1e-10f, 0x0000},
        {-1e-10f, 0x8000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Half::fromFloat(c.value), c.half) << c.value;
        std::uint16_t bulk = 0;
        Half::fromFloat(&c.value, &bulk, 1);
        EXPECT_EQ(bulk, c.half) << c.value;
        Half::portable::fromFloat(&c.value, &bulk, 1);
        EXPECT_EQ(bulk, c.half) << c.value;
    }
}

TEST(Half, EveryHalfConvertsExactlyAndBack)
{
    std::vector<std::uint16_t> halves(65536);
    for (std::size_t i = 0; i < halves.size(); ++i) halves[i] = std::uint16_t(i);
    std::vector<float> hardware(halves.size()), portable(halves.size());
    Half::toFloat(halves.data(), hardware.data(), halves.size());
    Half::portable::toFloat(halves.data(), portable.data(), halves.size());
    for (std::size_t i = 0; i < halves.size(); ++i) {
        ASSERT_EQ(bitsOf(hardware[i]), bitsOf(portable[i])) << std::hex << i;
        ASSERT_EQ(bitsOf(Half::toFloat(std::uint16_t(i))), bitsOf(portable[i])) << std::hex << i;
        const bool isNaN = (i & 0x7FFF) > 0x7C00;
        if (!isNaN) {
            ASSERT_EQ(Half::fromFloat(portable[i]), i) << std::hex << i;
        } else {
            ASSERT_TRUE(std::isnan(portable[i]));
            ASSERT_GT(Half::fromFloat(portable[i]) & 0x7FFF, 0x7C00) << std::hex << i;
        }
    }
    EXPECT_EQ(Half::toFloat(0x0001), 0x1p-24f);
    EXPECT_EQ(Half::toFloat(0x7BFF), 65504.0f);
    EXPECT_EQ(Half::toFloat(0xFC00), -std::numeric_limits<float>::infinity());
}

TEST(Half, HardwareAndPortablePathsAgreeOnEveryLength)
{
    // Random bit patterns reach every class of float: NaNs, infinities,
    // subnormals, values that overflow a half and ties.
    std::mt19937 random(7);
    std::vector<float> floats(1 << 20);
    for (float& f : floats) f = floatOf(random());
    for (std::size_t i = 0; i < 4096; ++i) floats[i] = float(i) * 0x1p-26f; // ties near the subnormals
    for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 31u, 33u, 1u << 20}) {
        std::vector<std::uint16_t> hardware(length + 1, 0xAAAA), portable(length + 1, 0xAAAA);
        Half::fromFloat(floats.data(), hardware.data(), length);
        Half::portable::fromFloat(floats.data(), portable.data(), length);
        ASSERT_EQ(hardware, portable) << length;
        EXPECT_EQ(hardware[length], 0xAAAA) << "wrote past the end at length " << length;
        std::vector<float> back(length + 1, 42.0f);
        Half::toFloat(hardware.data(), back.data(), length);
        EXPECT_EQ(back[length], 42.0f) << "wrote past the end at length " << length;
    }
}
