#include "Core/Support/Half.h"
#include "UI/Canvas/DisplayTiles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin::ui;
using tavrin::core::TileCoord;
namespace Half = tavrin::core::Half;

namespace {

float mipValue(const TilePixels& t, int mip, int channel)
{
    return Half::toFloat(t.mips[std::size_t(mip - 1)][std::size_t(channel)]);
}

std::vector<TextureRef> textures(int n)
{
    DisplayDevice device(900);
    std::vector<TextureRef> out;
    for (int i = 0; i < n; ++i) out.push_back(device.makeTexture());
    return out;
}

} // namespace

TEST(TilePixels, OneWhitePixelAveragesDownTheWholeChain)
{
    TilePixels t;
    for (int c = 0; c < 4; ++c) t.data[std::size_t(c)] = Half::fromFloat(1.0f);
    t.buildMips();
    ASSERT_EQ(t.mips.size(), 8u);
    for (int c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(mipValue(t, 1, c), 0.25f);
        // 4^-8: carried in floats, so the tiny value is not lost to rounding on the way.
        EXPECT_FLOAT_EQ(mipValue(t, 8, c), std::ldexp(1.0f, -16));
    }
    const int sides[] = {128, 64, 32, 16, 8, 4, 2, 1};
    for (int j = 0; j < 8; ++j) EXPECT_EQ(t.mips[std::size_t(j)].size(), std::size_t(sides[j] * sides[j] * 4));
}

TEST(TilePixels, BuildsOnceAndTransparentStaysZero)
{
    TilePixels t;
    t.buildMips();
    for (const auto& mip : t.mips)
        for (auto v : mip) ASSERT_EQ(v, 0);
    t.data[0] = Half::fromFloat(1.0f);
    t.buildMips();  // a second call leaves the mips alone
    EXPECT_EQ(t.mips[0][0], 0);
}

TEST(TileTexturePool, RetireWithNothingOutstandingGoesStraightToFree)
{
    TileTexturePool pool;
    pool.retire(textures(3));
    const auto s = pool.snapshot();
    EXPECT_EQ(s.free.size(), 3u);
    EXPECT_TRUE(s.retired.empty());
}

TEST(TileTexturePool, RetiringSixtyKeepsFortyEightAndReleasesTheOldest)
{
    TileTexturePool pool;
    auto list = textures(60);
    const TextureRef newest = list.back(), thirteenth = list[12];
    pool.retire(list);
    const auto s = pool.snapshot();
    ASSERT_EQ(s.free.size(), 48u);
    EXPECT_EQ(s.free.front(), thirteenth);
    EXPECT_EQ(s.free.back(), newest);
    EXPECT_EQ(pool.releasedCount(), 12);
    EXPECT_EQ(pool.take(), newest);  // most recently freed first
}

TEST(TileTexturePool, RetiredWaitUntilTheirFrameCompletesEvenOutOfOrder)
{
    TileTexturePool pool;
    const auto first = pool.commit();
    pool.retire(textures(2));
    const auto second = pool.commit();
    pool.retire(textures(1));
    EXPECT_TRUE(pool.snapshot().free.empty());
    EXPECT_EQ(pool.snapshot().retired.size(), 3u);
    // The later frame reports first: everything up to it is free.
    pool.completed(second);
    EXPECT_EQ(pool.snapshot().free.size(), 3u);
    pool.completed(first);
    EXPECT_EQ(pool.snapshot().completedSerial, second);
    EXPECT_TRUE(pool.snapshot().retired.empty());
}

TEST(PrepareTextures, EmptyUploadCommitsNothingAndFailedTexturesAreLeftOut)
{
    DisplayDevice device(901, true, 1);
    TileTexturePool pool;
    EXPECT_TRUE(prepareTextures({}, device, &pool).items.empty());
    EXPECT_EQ(pool.snapshot().issuedSerial, 0u);

    auto white = std::make_shared<TilePixels>();
    for (std::size_t i = 0; i < white->data.size(); ++i) white->data[i] = Half::fromFloat(1.0f);
    white->buildMips();
    // The device can make one texture only: the second tile stays out.
    const PreparedTextures p = prepareTextures({{TileCoord(0, 0), white}, {TileCoord(1, 0), white}}, device, &pool);
    ASSERT_EQ(p.items.size(), 1u);
    EXPECT_EQ(p.items[0].first, TileCoord(0, 0));
    EXPECT_EQ(p.items[0].second->levels[0].pixel(10, 10), qRgba(255, 255, 255, 255));
    EXPECT_EQ(p.items[0].second->levels[8].pixel(0, 0), qRgba(255, 255, 255, 255));
}

TEST(TileTexture, LevelForPicksTheSmallestMipCoveringTheScreen)
{
    DisplayDevice device(902);
    TextureRef t = device.makeTexture();
    EXPECT_EQ(t->levelFor(256).width(), 256);
    EXPECT_EQ(t->levelFor(300).width(), 256);
    EXPECT_EQ(t->levelFor(100).width(), 128);
    EXPECT_EQ(t->levelFor(0.5).width(), 1);
}

TEST(TexturePatch, AlignedGrowsToSixteenAndStaysInTheTile)
{
    struct Case {
        QRect area, aligned;
    };
    const Case cases[] = {
        {QRect(5, 5, 10, 10), QRect(0, 0, 16, 16)},
        {QRect(15, 17, 2, 1), QRect(0, 16, 32, 16)},
        {QRect(250, 3, 6, 1), QRect(240, 0, 16, 16)},
        {QRect(32, 48, 32, 16), QRect(32, 48, 32, 16)},
        {QRect(0, 0, 256, 256), QRect(0, 0, 256, 256)},
    };
    for (const Case& c : cases) EXPECT_EQ(TexturePatch::aligned(c.area), c.aligned) << c.area.x() << "," << c.area.y();
}

// A stroke updates its tiles by patches; the picture they give must be the one
// a whole upload of the same pixels gives, on every mip, or zooming out would
// show something else than the document holds.
TEST(TexturePatch, PatchedTextureEqualsTheWholeUploadOfTheChangedTile)
{
    DisplayDevice device(903);
    // A tile with a gradient in every channel, so every mip value differs.
    auto before = std::make_shared<TilePixels>();
    for (int y = 0; y < kDisplayTileSide; ++y)
        for (int x = 0; x < kDisplayTileSide; ++x) {
            const float a = 0.25f + 0.75f * float(x + y) / 510.0f;
            const float v[4] = {a * float(x) / 255.0f, a * float(y) / 255.0f, a * 0.3f, a};
            for (int c = 0; c < 4; ++c)
                before->data[(std::size_t(y) * kDisplayTileSide + std::size_t(x)) * 4 + std::size_t(c)] =
                    Half::fromFloat(v[c]);
        }
    before->buildMips();
    const QRect areas[] = {QRect(32, 48, 48, 32), QRect(240, 0, 16, 16), QRect(0, 224, 256, 32),
                           QRect(0, 0, 256, 256)};
    for (const QRect& area : areas) {
        SCOPED_TRACE(area.x() * 1000 + area.y());
        // The same tile with a translucent dab painted inside the area.
        auto after = std::make_shared<TilePixels>();
        after->data = before->data;
        const QPoint centre = area.center();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (std::hypot(x - centre.x(), y - centre.y()) < 9)
                    for (int c = 0; c < 4; ++c) {
                        const std::size_t i = (std::size_t(y) * kDisplayTileSide + std::size_t(x)) * 4;
                        auto& h = after->data[i + std::size_t(c)];
                        h = Half::fromFloat(Half::toFloat(h) * 0.4f + (c == 0 || c == 3 ? 0.6f : 0.0f));
                    }
        const TextureRef old = prepareTextures({{TileCoord(0, 0), before}}, device, nullptr).items.at(0).second;
        auto whole = std::make_shared<TilePixels>();
        whole->data = after->data;
        const TextureRef expected = prepareTextures({{TileCoord(0, 0), whole}}, device, nullptr).items.at(0).second;

        const TexturePatch patch = TexturePatch::make(*after, area);
        TextureRef patched = device.makeTexture();
        patched->copyFrom(*old);
        patch.apply(*patched);
        for (int m = 0; m < kDisplayMipCount; ++m)
            EXPECT_EQ(patched->levels[std::size_t(m)], expected->levels[std::size_t(m)]) << "mip " << m;
        EXPECT_EQ(patched->coarse, expected->coarse);
        EXPECT_NE(old->levels[0], expected->levels[0]) << "the dab changed something";
    }
}
