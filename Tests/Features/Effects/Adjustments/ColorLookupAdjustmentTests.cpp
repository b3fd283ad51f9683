#include "Features/Effects/Adjustments/ColorLookupAdjustment.h"

#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace tavrin::effects {
namespace {

std::vector<float> identityLookupSamples(std::int64_t size, float scale = 1)
{
    std::vector<float> s;
    const float step = float(size - 1);
    for (std::int64_t b = 0; b < size; ++b)
        for (std::int64_t g = 0; g < size; ++g)
            for (std::int64_t r = 0; r < size; ++r) {
                s.push_back(float(r) / step * scale);
                s.push_back(float(g) / step * scale);
                s.push_back(float(b) / step * scale);
            }
    return s;
}

TEST(ColorLookupTable, RefusesBadSizesCountsAndNumbers)
{
    EXPECT_FALSE(ColorLookupTable::make(1, std::vector<float>(3, 0.0f)));
    EXPECT_FALSE(ColorLookupTable::make(66, identityLookupSamples(66)));
    EXPECT_TRUE(ColorLookupTable::make(65, identityLookupSamples(65)));
    EXPECT_FALSE(ColorLookupTable::make(2, std::vector<float>(23, 0.0f)));
    auto withNaN = identityLookupSamples(2);
    withNaN[5] = NAN;
    EXPECT_FALSE(ColorLookupTable::make(2, withNaN));
    EXPECT_FALSE(ColorLookupTable::make(2, std::string(95, '\0')));
    EXPECT_TRUE(ColorLookupTable::make(2, std::string(96, '\0')));
}

TEST(ColorLookupTable, EncodingRoundTripsBitForBit)
{
    auto samples = identityLookupSamples(3);
    samples[4] = -0.0f;
    samples[7] = 1.0e-40f; // subnormal
    samples[10] = 1.7f;
    const auto table = ColorLookupTable::make(3, samples);
    ASSERT_TRUE(table);
    const std::string bytes = table->encoded();
    ASSERT_EQ(bytes.size(), 27u * 12);
    EXPECT_EQ(std::uint8_t(bytes[27]), 0x3F) << "little-endian 1.0f starts 00 00 80 3F";
    const auto back = ColorLookupTable::make(3, bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::memcmp(back->samples().data(), samples.data(), samples.size() * 4), 0);
}

TEST(ColorLookupTable, LookupInterpolatesAndLatticesFit)
{
    const auto table = ColorLookupTable::make(2, identityLookupSamples(2));
    ASSERT_TRUE(table);
    const auto v = table->lookup({0.25f, 2.0f, NAN});
    EXPECT_FLOAT_EQ(v[0], 0.25f);
    EXPECT_FLOAT_EQ(v[1], 1.0f);
    EXPECT_FLOAT_EQ(v[2], 0.0f);

    struct Case {
        std::int64_t size;
        float scale;
        std::int64_t lattice;
    };
    for (const Case c : {Case{33, 1.2f, 65}, Case{25, 1.2f, 49}, Case{10, 1.2f, 64}, Case{33, 1.0f, 33}}) {
        const auto t = ColorLookupTable::make(c.size, identityLookupSamples(c.size, c.scale));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->appLattice(), c.lattice) << c.size;
        EXPECT_EQ(t->fitsAppLattice(), c.scale <= 1) << c.size;
    }
    EXPECT_EQ(table->latticeDeviation(), 0);
    auto squared = identityLookupSamples(3);
    for (float& v : squared) v *= v;
    const auto curved = ColorLookupTable::make(3, squared);
    EXPECT_EQ(curved->latticeDeviation(5), 0) << "every grid point on a lattice point";
    // Near 0.5 the table gives 0.246 and a 2-point lattice 0.492.
    EXPECT_NEAR(curved->latticeDeviation(2), 0.24609375 * 255, 1e-3);
}

TEST(ColorLookupAdjustment, StoredRecordsAndTransfer)
{
    EXPECT_ANY_THROW(core::json::parse(R"({"tableName":"x","size":0})").get<ColorLookupParameters>());
    const auto empty = core::json::parse(R"({"tableName":"","size":0,"samples":""})").get<ColorLookupParameters>();
    const ColorLookupAdjustment adjustment;
    EXPECT_EQ(adjustment.transfer(empty)({0.2f, 0.4f, 0.6f}), (ColorCube::RGB{0.2f, 0.4f, 0.6f}));
    EXPECT_EQ(adjustment.latticeSize(empty), 65);

    auto inverted = identityLookupSamples(33);
    for (float& s : inverted) s = 1 - s;
    ColorLookupParameters p{"Invert", 33, ColorLookupTable::make(33, inverted)->encoded()};
    const core::Json j = p;
    EXPECT_EQ(j.get<ColorLookupParameters>(), p);
    EXPECT_EQ(adjustment.latticeSize(p), 33);
    const auto out = adjustment.transfer(p)({0.25f, 0.5f, 1.0f});
    EXPECT_NEAR(out[0], 0.75f, 1e-6);
    EXPECT_NEAR(out[2], 0.0f, 1e-6);
    p.samples.pop_back();
    EXPECT_EQ(adjustment.transfer(p)({0.25f, 0.5f, 1.0f})[0], 0.25f) << "a damaged table is the identity";
}

} // namespace
} // namespace tavrin::effects
