#include "Core/Painting/BrushRandom.h"
#include "Core/Painting/BrushStampCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin::core;

TEST(BrushRandom, StandardSequenceAndSeeding)
{
    // The published SplitMix64 outputs for a generator starting at 0.
    BrushRandom zero{0};
    EXPECT_EQ(zero.next(), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(zero.next(), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ(zero.next(), 0x06C45D188009454Full);

    EXPECT_EQ(BrushRandom::seeded(0).state, 0x0123456789ABCDEFull);
    for (std::uint64_t k : {1ull, 2ull, 77ull, 0xFFFFFFFFFFFFFFFFull}) {
        BrushRandom earlier = BrushRandom::seeded(k - 1);
        earlier.next();
        BrushRandom later = BrushRandom::seeded(k);
        EXPECT_EQ(later.next(), earlier.next()) << k;
    }
    BrushRandom a = BrushRandom::seeded(5), b = a;
    const float u = a.nextUnit();
    EXPECT_EQ(u, float(b.next() >> 40) / 16777216.0f);
    EXPECT_GE(u, 0.0f);
    EXPECT_LT(u, 1.0f);
}

TEST(BrushRandom, StrokeIdentifiersIncrease)
{
    const std::uint64_t first = nextStrokeID();
    EXPECT_GE(first, 1u);
    EXPECT_EQ(nextStrokeID(), first + 1);
}

TEST(BrushTipMask, MakeScalesLargeCoverageDown)
{
    std::vector<std::uint8_t> wide(4096 * 1024);
    for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = std::uint8_t((i % 4096) % 2 == 0 ? 200 : 100);
    const auto mask = BrushTipMask::make(4096, 1024, wide, "");
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->width(), 2048);
    EXPECT_EQ(mask->height(), 512);
    EXPECT_EQ(mask->originalWidth(), 4096);
    EXPECT_EQ(mask->originalHeight(), 1024);
    EXPECT_EQ(mask->coverage()[0], 150);  // the mean of a 2 × 2 block

    const auto tall = BrushTipMask::make(1, 5000, std::vector<std::uint8_t>(5000, 9), "");
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->width(), 1);
    EXPECT_EQ(tall->height(), 2048);

    EXPECT_FALSE(BrushTipMask::make(2, 2, std::vector<std::uint8_t>(3), ""));
    EXPECT_FALSE(BrushTipMask::make(0, 2, std::vector<std::uint8_t>(), ""));
    const auto small = BrushTipMask::make("", 2, 1, {1, 2}, 1, 9);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->originalWidth(), 2);
    EXPECT_EQ(small->originalHeight(), 9);
}

TEST(BrushTipMask, FlipsAndInkRatio)
{
    const auto mask = BrushTipMask::make("", 3, 2, {1, 2, 3, 0, 0, 6});
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->flipped(false, false).get(), mask.get());
    const auto x = mask->flipped(true, false);
    EXPECT_EQ(x->coverage(), (std::vector<std::uint8_t>{3, 2, 1, 6, 0, 0}));
    EXPECT_NE(x->id(), mask->id());
    EXPECT_EQ(mask->flipped(false, true)->coverage(), (std::vector<std::uint8_t>{0, 0, 6, 1, 2, 3}));
    const auto back = x->flipped(true, false);
    EXPECT_EQ(back->coverage(), mask->coverage());
    EXPECT_NE(back->id(), mask->id());
    EXPECT_NE(back->id(), x->id());
    EXPECT_DOUBLE_EQ(mask->inkRatio(), 4.0 / 6.0);
}

TEST(BrushTipMask, DecodingRefusesMasksThatBreakTheirSize)
{
    const auto mask = BrushTipMask::make("", 2, 2, {0, 1, 2, 3});
    Json coded = *mask;
    const std::vector<std::pair<const char*, Json>> broken = {
        {"width", 0}, {"width", 2049}, {"height", -1}, {"width", 3}, {"coverage", Json::array({1, 2, 3})},
        {"coverage", Json::array({0, 1, 2, 256})}};
    for (const auto& [key, value] : broken) {
        Json bad = coded;
        bad[key] = value;
        EXPECT_THROW(brushTipMaskFromJson(bad), DecodingError) << key << " " << value.dump();
    }
    EXPECT_EQ(brushTipMaskFromJson(coded)->coverage(), mask->coverage());
}

TEST(BrushStampCache, StampSizes)
{
    BrushStampCache cache;
    const auto rect = BrushTipMask::make("", 100, 50, std::vector<std::uint8_t>(5000, 255));
    const float inf = std::numeric_limits<float>::infinity();
    for (float d : {0.0f, -3.0f, std::nanf(""), inf}) {
        const auto s = cache.stamp(*rect, d);
        EXPECT_EQ(s->width, 1) << d;
        EXPECT_EQ(s->height, 1) << d;
    }
    const auto square = BrushTipMask::make("", 4, 4, std::vector<std::uint8_t>(16, 51));
    const auto big = cache.stamp(*square, 10000);
    EXPECT_EQ(big->width, 2048);
    EXPECT_EQ(big->height, 2048);
    const auto same = cache.stamp(*square, 4);
    for (float v : same->values) EXPECT_EQ(v, 51.0f / 255.0f);

    const auto corners = BrushTipMask::make("", 2, 2, {0, 255, 100, 50});
    const auto up = cache.stamp(*corners, 4);
    EXPECT_EQ(up->values[0], 0.0f);
    EXPECT_EQ(up->values[3], 1.0f);
    EXPECT_EQ(up->values[12], 100.0f / 255.0f);
    EXPECT_EQ(up->values[15], 50.0f / 255.0f);
    EXPECT_GT(up->values[1], 0.0f);
    EXPECT_LT(up->values[1], 1.0f);
}

TEST(BrushStampCache, HitsRefreshAndEvictionKeepsTheNewest)
{
    BrushStampCache cache;
    const auto a = BrushTipMask::make("", 8, 8, std::vector<std::uint8_t>(64, 7));
    const auto b = BrushTipMask::make("", 8, 8, std::vector<std::uint8_t>(64, 9));
    const auto first = cache.stamp(*a, 2048);  // 16 MiB each
    const std::int64_t bytes = cache.bytes();
    EXPECT_EQ(bytes, 2048ll * 2048 * 4);
    EXPECT_EQ(*cache.stamp(*a, 2048), *first);
    EXPECT_EQ(cache.bytes(), bytes);
    cache.stamp(*a, 2047);
    cache.stamp(*a, 2046);
    cache.stamp(*a, 2048);  // refreshes the first, so 2047 is now the oldest
    cache.stamp(*b, 2048);  // 64 MiB in total: still no eviction
    EXPECT_EQ(cache.count(), 4u);
    cache.stamp(*b, 2047);
    EXPECT_EQ(cache.count(), 4u);
    EXPECT_FALSE(cache.contains(a->id(), 2047, 2047));
    EXPECT_TRUE(cache.contains(a->id(), 2048, 2048));
    EXPECT_TRUE(cache.contains(b->id(), 2047, 2047));
    EXPECT_LE(cache.bytes(), BrushStampCache::budget);

    // A budget holding only the newest: everything else goes, the newest stays.
    BrushStampCache lone;
    const auto huge = BrushTipMask::make("", 2048, 2048, std::vector<std::uint8_t>(2048 * 2048, 1));
    for (int i = 0; i < 5; ++i) lone.stamp(*huge, float(2048 - i));
    EXPECT_TRUE(lone.contains(huge->id(), 2044, 2044));
    EXPECT_LE(lone.bytes(), BrushStampCache::budget);
}
