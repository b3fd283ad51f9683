#include "Core/Storage/Tiles.h"
#include "Core/Support/Error.h"
#include "Core/Support/Half.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace tavrin::core;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

float tilesHalfRounded(float v) { return Half::toFloat(Half::fromFloat(v)); }

/// A buffer whose pixels all differ, so no tile it touches comes out uniform.
RGBABuffer tilesVariedBuffer(const PixelRect& rect, float scale = 1.0f / 1024)
{
    RGBABuffer b{rect, std::vector<Float4>(std::size_t(rect.width * rect.height))};
    for (std::int64_t y = 0; y < rect.height; ++y)
        for (std::int64_t x = 0; x < rect.width; ++x)
            b.pixels[std::size_t(y * rect.width + x)] = {float(x) * scale, float(y) * scale, 0.5f, 1.0f};
    return b;
}

RGBABuffer tilesUniformBuffer(const PixelRect& rect, const Float4& v)
{
    return {rect, std::vector<Float4>(std::size_t(rect.width * rect.height), v)};
}

std::shared_ptr<const Tile> tilesTileAt(const TileGrid& grid, TileCoord c)
{
    const auto ref = grid[c];
    return ref && ref->isTile() ? ref->sharedTile() : nullptr;
}

std::vector<std::byte> rawMask(std::initializer_list<float> leading)
{
    std::vector<std::uint16_t> halves(256 * 256, 0);
    std::size_t i = 0;
    for (float v : leading) halves[i++] = Half::fromFloat(v);
    std::vector<std::byte> raw(halves.size() * 2);
    std::memcpy(raw.data(), halves.data(), raw.size());
    return raw;
}

} // namespace

TEST(TileGrid, EmptyGridReadsItsFillEverywhere)
{
    const TileGrid clear(TileFormat::rgba16Float);
    EXPECT_EQ(clear.pixel(-1000, -5), (Float4{0, 0, 0, 0}));
    const RGBABuffer read = clear.readRGBA(PixelRect(-300, -300, 600, 600));
    ASSERT_EQ(read.pixels.size(), 360000u);
    for (const Float4& p : read.pixels) ASSERT_EQ(p, (Float4{0, 0, 0, 0}));

    const TileGrid red(TileFormat::rgba16Float, {1, 0, 0, 1});
    EXPECT_EQ(red.pixel(-257, 9000), (Float4{1, 0, 0, 1}));
    EXPECT_EQ(red.value(3, 3), 1.0f);
    EXPECT_TRUE(red.readRGBA(PixelRect(0, 0, 0, 10)).pixels.empty());
    EXPECT_TRUE(red.readMask(PixelRect(0, 0, -4, -4)).values.empty());
}

TEST(TileGrid, ReadsFollowTheRuleOfEachFormat)
{
    // A mask grid with a tile, a solid and the fill; a colour grid the same.
    MaskBuffer m{PixelRect(0, 0, 2, 1), {0.25f, 0.75f}};
    const TileGrid mask = TileGrid::mask(0.5f).writing(m).writing(MaskBuffer{TileCoord(1, 0).rect(), std::vector<float>(65536, 0.125f)});
    ASSERT_TRUE(mask[TileCoord(0, 0)]->isTile());
    ASSERT_TRUE(mask[TileCoord(1, 0)]->isSolid());

    EXPECT_EQ(mask.pixel(1, 0), (Float4{0.75f, 0.75f, 0.75f, 0.75f}));
    EXPECT_EQ(mask.pixel(300, 0), (Float4{0.125f, 0.125f, 0.125f, 0.125f}));
    EXPECT_EQ(mask.pixel(600, 0), (Float4{0.5f, 0.5f, 0.5f, 0.5f}));
    const PixelRect row(1, 0, 600, 1);
    const RGBABuffer asRGBA = mask.readRGBA(row);
    const MaskBuffer asMask = mask.readMask(row);
    std::vector<std::uint16_t> halves(600 * 4);
    mask.copyHalfRGBA(row, halves.data(), 600 * 8);
    for (std::size_t i : {0u, 1u, 298u, 599u}) {
        const float v = asMask.values[i];
        EXPECT_EQ(asRGBA.pixels[i], (Float4{v, v, v, v})) << i;
        EXPECT_EQ(Half::toFloat(halves[i * 4]), v);
        EXPECT_EQ(Half::toFloat(halves[i * 4 + 2]), v);
        EXPECT_EQ(halves[i * 4 + 3], 0x3C00) << "mask alpha is 1 when copied as halves";
    }
    EXPECT_EQ(asMask.values[0], 0.75f);
    EXPECT_EQ(asMask.values[1], 0.5f);
    EXPECT_EQ(asMask.values[299], 0.125f);
    EXPECT_EQ(asMask.values[599], 0.5f);

    RGBABuffer c{PixelRect(0, 0, 2, 1), {{0.1f, 0.2f, 0.3f, 0.4f}, {0, 0, 0, 0.6f}}};
    const TileGrid colour = TileGrid(TileFormat::rgba16Float, {0, 0, 0, 0.9f}).writing(c);
    const MaskBuffer alphas = colour.readMask(PixelRect(0, 0, 300, 1));
    EXPECT_EQ(alphas.values[0], tilesHalfRounded(0.4f));
    EXPECT_EQ(alphas.values[1], tilesHalfRounded(0.6f));
    EXPECT_EQ(alphas.values[2], tilesHalfRounded(0.9f)) << "the rest of the written tile holds the fill in halves";
    EXPECT_EQ(alphas.values[299], 0.9f);
    EXPECT_EQ(colour.value(0, 0), tilesHalfRounded(0.4f));
    EXPECT_EQ(colour.pixel(0, 0), (Float4{tilesHalfRounded(0.1f), tilesHalfRounded(0.2f), tilesHalfRounded(0.3f), tilesHalfRounded(0.4f)}));
}

TEST(TileGrid, CopyHalfRGBAHonoursRowStrideAndCopiesTileHalvesUnchanged)
{
    const TileGrid grid = TileGrid(TileFormat::rgba16Float, {0, 0, 1, 1}).writing(tilesVariedBuffer(PixelRect(250, 0, 10, 2)));
    const PixelRect rect(249, 0, 12, 2);
    const std::ptrdiff_t stride = 12 * 8 + 16;
    std::vector<unsigned char> bytes(std::size_t(stride) * 2, 0xEE);
    grid.copyHalfRGBA(rect, bytes.data(), stride);
    const RGBABuffer floats = grid.readRGBA(rect);
    for (std::int64_t y = 0; y < 2; ++y) {
        for (std::int64_t x = 0; x < 12; ++x) {
            std::uint16_t h[4];
            std::memcpy(h, bytes.data() + y * stride + x * 8, 8);
            for (int c = 0; c < 4; ++c) EXPECT_EQ(Half::toFloat(h[c]), floats.pixels[std::size_t(y * 12 + x)][std::size_t(c)]);
        }
        for (std::ptrdiff_t pad = 96; pad < stride; ++pad) EXPECT_EQ(bytes[std::size_t(y * stride + pad)], 0xEE);
    }
}

TEST(TileGrid, WriteSharesUntouchedTilesAndLeavesTheReceiverAlone)
{
    const TileGrid before = TileGrid(TileFormat::rgba16Float).writing(tilesVariedBuffer(PixelRect(0, 0, 512, 512)));
    ASSERT_EQ(before.textureTileCount(), 4);
    const RGBABuffer oldPixels = before.readRGBA(PixelRect(0, 0, 512, 512));

    // Touches (1, 0) partly and (2, 0), which had no entry.
    const RGBABuffer patch = tilesUniformBuffer(PixelRect(500, 10, 40, 5), {1, 0, 0, 1});
    const TileGrid after = before.writing(patch);

    for (TileCoord c : {TileCoord(0, 0), TileCoord(0, 1), TileCoord(1, 1)})
        EXPECT_EQ(tilesTileAt(after, c), tilesTileAt(before, c)) << "untouched tile (" << c.x << ", " << c.y << ") is shared";
    ASSERT_TRUE(tilesTileAt(after, {1, 0}));
    EXPECT_NE(tilesTileAt(after, {1, 0}), tilesTileAt(before, {1, 0}));
    EXPECT_NE(tilesTileAt(after, {1, 0})->id(), tilesTileAt(before, {1, 0})->id());
    EXPECT_TRUE(after[TileCoord(2, 0)]);
    EXPECT_FALSE(before[TileCoord(2, 0)]);

    const RGBABuffer stillOld = before.readRGBA(PixelRect(0, 0, 512, 512));
    EXPECT_EQ(stillOld.pixels, oldPixels.pixels);
    EXPECT_EQ(after.pixel(505, 12), (Float4{1, 0, 0, 1}));
    EXPECT_EQ(after.pixel(499, 12), before.pixel(499, 12)) << "pixels of the touched tile outside the write are kept";
    EXPECT_EQ(after.pixel(505, 15), before.pixel(505, 15));
    EXPECT_EQ(after.changedTiles(before), (TileCoordSet{{1, 0}, {2, 0}}));
}

TEST(TileGrid, WholeTileWriteReplacesTheTileWithoutItsOldPixels)
{
    // The old tile holds a NaN; a partial write would carry it over and keep
    // the tile from simplifying, a whole-tile write must not.
    TileGrid grid(TileFormat::rgba16Float);
    auto poisoned = std::make_shared<Tile>(TileID::make(), TileFormat::rgba16Float);
    poisoned->mutableData()[0] = 0x7E00;
    grid.setEntry({3, -2}, TileRef::tile(poisoned));

    const TileGrid partial = grid.writing(tilesUniformBuffer(PixelRect(768 + 1, -512, 255, 256), {0, 1, 0, 1}));
    EXPECT_TRUE(partial[TileCoord(3, -2)]->isTile());

    const TileGrid whole = grid.writing(tilesUniformBuffer(TileCoord(3, -2).rect(), {0, 1, 0, 1}));
    ASSERT_TRUE(whole[TileCoord(3, -2)]);
    EXPECT_TRUE(whole[TileCoord(3, -2)]->isSolid());
    EXPECT_EQ(whole[TileCoord(3, -2)]->solidValue(), (Float4{0, 1, 0, 1}));
    EXPECT_EQ(tilesTileAt(grid, {3, -2}), poisoned);
}

TEST(TileGrid, WrittenTileIsDroppedMadeSolidOrKeptByItsContent)
{
    struct Case {
        const char* name;
        TileGrid grid;
        RGBABuffer buffer;
        std::optional<TileRef::Kind> expected;
    };
    const Float4 grey{0.5f, 0.5f, 0.5f, 1};
    TileGrid greyWithPixel = TileGrid(TileFormat::rgba16Float, grey).writing(tilesUniformBuffer(PixelRect(0, 0, 1, 1), {1, 1, 1, 1}));
    const Case cases[] = {
        {"write of the fill", TileGrid(TileFormat::rgba16Float), tilesUniformBuffer(PixelRect(0, 0, 256, 256), {0, 0, 0, 0}), std::nullopt},
        {"write that restores the fill", greyWithPixel, tilesUniformBuffer(PixelRect(0, 0, 1, 1), grey), std::nullopt},
        {"fill not exact in halves", TileGrid(TileFormat::rgba16Float, {0.1f, 0, 0, 0}),
         tilesUniformBuffer(PixelRect(0, 0, 256, 256), {tilesHalfRounded(0.1f), 0, 0, 0}), std::nullopt},
        {"uniform other value", TileGrid(TileFormat::rgba16Float), tilesUniformBuffer(PixelRect(0, 0, 256, 256), grey), TileRef::Kind::solid},
        {"minus zeros over zero fill", TileGrid(TileFormat::rgba16Float), tilesUniformBuffer(PixelRect(0, 0, 256, 256), {-0.0f, 0, -0.0f, 0}), std::nullopt},
        {"one NaN", TileGrid(TileFormat::rgba16Float), tilesUniformBuffer(PixelRect(5, 5, 1, 1), {0, 0, kNaN, 0}), TileRef::Kind::tile},
        {"one pixel", TileGrid(TileFormat::rgba16Float), tilesUniformBuffer(PixelRect(5, 5, 1, 1), grey), TileRef::Kind::tile},
    };
    for (const Case& c : cases) {
        const TileGrid result = c.grid.writing(c.buffer);
        const auto entry = result[TileCoord(0, 0)];
        ASSERT_EQ(entry.has_value(), c.expected.has_value()) << c.name;
        if (entry) {
            EXPECT_EQ(entry->kind(), *c.expected) << c.name;
        }
    }
}

TEST(TileGrid, OnePixelWriteKeepsTheFillAroundIt)
{
    const TileGrid grid = TileGrid(TileFormat::rgba16Float, {0.25f, 0.5f, 0.75f, 1}).writing(tilesUniformBuffer(PixelRect(-3, 7, 1, 1), {1, 0, 0, 1}));
    ASSERT_TRUE(tilesTileAt(grid, {-1, 0}));
    const RGBABuffer all = grid.readRGBA(TileCoord(-1, 0).rect());
    std::size_t fillCount = 0;
    for (const Float4& p : all.pixels) fillCount += p == Float4{0.25f, 0.5f, 0.75f, 1};
    EXPECT_EQ(fillCount, 65535u);
    EXPECT_EQ(grid.pixel(-3, 7), (Float4{1, 0, 0, 1}));
}

TEST(TileGrid, WritesConvertBetweenBufferAndGridFormats)
{
    const RGBABuffer colour{PixelRect(0, 0, 2, 1), {{0.25f, 0.5f, 0.75f, 1}, {0.125f, 0, 0, 0.5f}}};
    const TileGrid mask = TileGrid::mask(0).writing(colour);
    EXPECT_EQ(mask.value(0, 0), 0.25f) << "a colour buffer stores its red lane in a mask";
    EXPECT_EQ(mask.value(1, 0), 0.125f);

    const MaskBuffer values{PixelRect(0, 0, 2, 1), {0.25f, 0.5f}};
    const TileGrid rgba = TileGrid(TileFormat::rgba16Float).writing(values);
    EXPECT_EQ(rgba.pixel(0, 0), (Float4{0.25f, 0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(rgba.pixel(1, 0), (Float4{0.5f, 0.5f, 0.5f, 0.5f}));

    EXPECT_EQ(TileGrid::mask(0).writing(values).value(1, 0), 0.5f);
}

TEST(TileGrid, BufferOfTheWrongLengthIsRefused)
{
    const TileGrid grid = TileGrid(TileFormat::rgba16Float).writing(tilesVariedBuffer(PixelRect(0, 0, 10, 10)));
    RGBABuffer shortBuffer = tilesVariedBuffer(PixelRect(0, 0, 10, 10));
    shortBuffer.pixels.pop_back();
    EXPECT_THROW(grid.writing(shortBuffer), Error);
    EXPECT_THROW(grid.tileRef(shortBuffer, {0, 0}), Error);
    EXPECT_THROW(grid.writing(MaskBuffer{PixelRect(0, 0, 3, 3), std::vector<float>(10)}), Error);
    EXPECT_THROW(grid.writing(MaskBuffer{PixelRect(0, 0, -3, -3), std::vector<float>(9)}), Error);
    // An empty rectangle with no values is an empty write.
    EXPECT_EQ(grid.writing(MaskBuffer{PixelRect(0, 0, -3, 3), {}}).changedTiles(grid).size(), 0u);
}

TEST(TileGrid, RectangleTooLargeForMemoryIsRefused)
{
    const TileGrid grid(TileFormat::rgba16Float);
    EXPECT_THROW(grid.readRGBA(PixelRect(0, 0, std::int64_t(1) << 40, std::int64_t(1) << 40)), Error);
    EXPECT_THROW(grid.readMask(PixelRect(0, 0, std::int64_t(1) << 62, 4)), Error);
    EXPECT_THROW(grid.readRGBA(PixelRect(0, 0, 1200000, 1200000)), Error);
}

TEST(TileGrid, SubscriptRefusesTilesOfTheOtherFormat)
{
    TileGrid grid(TileFormat::rgba16Float);
    grid.setEntry({0, 0}, TileRef::tile(std::make_shared<Tile>(TileID::make(), TileFormat::r16Float)));
    EXPECT_TRUE(grid.tiles().empty());
    grid.setEntry({0, 0}, TileRef::tile(nullptr));
    EXPECT_TRUE(grid.tiles().empty());
    grid.setEntry({0, 0}, TileRef::solid({1, 2, 3, 4}));
    grid.setEntry({1, 0}, TileRef::tile(std::make_shared<Tile>(TileID::make(), TileFormat::rgba16Float)));
    EXPECT_EQ(grid.tiles().size(), 2u);
    EXPECT_EQ(grid.textureTileCount(), 1);
    grid.setEntry({0, 0}, std::nullopt);
    EXPECT_FALSE(grid[TileCoord(0, 0)]);

    TileMap mixed;
    mixed.emplace(TileCoord(5, 5), TileRef::tile(std::make_shared<Tile>(TileID::make(), TileFormat::r16Float)));
    mixed.emplace(TileCoord(6, 5), TileRef::solid({0, 0, 0, 1}));
    grid.setTiles(mixed);
    EXPECT_EQ(grid.tiles().size(), 1u);
    grid.removeAllTiles();
    EXPECT_TRUE(grid.tiles().empty());
}

TEST(Tile, RawDataOfTheWrongSizeIsRefused)
{
    const std::int64_t liveBefore = TileAllocator::liveTileCount();
    const std::int64_t bytesBefore = TileAllocator::residentBytes();
    const std::vector<std::byte> raw(524288);
    for (std::size_t size : {0u, 131071u, 131073u}) EXPECT_FALSE(Tile::from(std::span(raw.data(), size), TileFormat::r16Float, TileID::make()));
    EXPECT_FALSE(Tile::from(raw, TileFormat::r16Float, TileID::make()));
    EXPECT_FALSE(Tile::from(std::span(raw.data(), 131072), TileFormat::rgba16Float, TileID::make()));
    EXPECT_EQ(TileAllocator::liveTileCount(), liveBefore);
    EXPECT_EQ(TileAllocator::residentBytes(), bytesBefore);

    const TileID id = TileID::make();
    const auto tile = Tile::from(raw, TileFormat::rgba16Float, id);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->id(), id);
    EXPECT_EQ(TileAllocator::liveTileCount(), liveBefore + 1);
    EXPECT_EQ(TileAllocator::residentBytes(), bytesBefore + 524288);
}

TEST(Tile, RawDataIsRepairedOnLoad)
{
    const auto mask = Tile::from(rawMask({1.5f, -0.2f, kNaN, 0.5f, kInf, -kInf, -0.0f}), TileFormat::r16Float, TileID::make());
    ASSERT_TRUE(mask);
    const float expected[] = {1, 0, 0, 0.5f, 1, 0, 0};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(Half::toFloat(mask->data()[i]), expected[i]) << i;

    std::vector<std::uint16_t> halves(256 * 256 * 4, 0);
    halves[0] = Half::fromFloat(kNaN);
    halves[1] = Half::fromFloat(kInf);
    halves[2] = Half::fromFloat(-kInf);
    halves[3] = Half::fromFloat(-3.0f);
    halves[4] = Half::fromFloat(2.0f);
    const auto colour = Tile::from(std::as_bytes(std::span(halves)), TileFormat::rgba16Float, TileID::make());
    ASSERT_TRUE(colour);
    EXPECT_EQ(Half::toFloat(colour->data()[0]), 0.0f);
    EXPECT_EQ(Half::toFloat(colour->data()[1]), 65504.0f);
    EXPECT_EQ(Half::toFloat(colour->data()[2]), -65504.0f);
    EXPECT_EQ(Half::toFloat(colour->data()[3]), -3.0f) << "colour values are not clamped to 0 … 1";
    EXPECT_EQ(Half::toFloat(colour->data()[4]), 2.0f);
}

TEST(Tile, AllocatorCountsLivingTiles)
{
    const std::int64_t liveBefore = TileAllocator::liveTileCount();
    const std::int64_t bytesBefore = TileAllocator::residentBytes();
    {
        const TileGrid grid = TileGrid::mask(0).writing(MaskBuffer{PixelRect(0, 0, 2, 1), {0.5f, 0.25f}});
        EXPECT_EQ(TileAllocator::liveTileCount(), liveBefore + 1);
        EXPECT_EQ(TileAllocator::residentBytes(), bytesBefore + 131072);
        // A tile that simplifies away is released at once.
        const TileGrid solid = grid.writing(MaskBuffer{TileCoord(4, 4).rect(), std::vector<float>(65536, 1)});
        EXPECT_EQ(TileAllocator::liveTileCount(), liveBefore + 1);
    }
    EXPECT_EQ(TileAllocator::liveTileCount(), liveBefore);
    EXPECT_EQ(TileAllocator::residentBytes(), bytesBefore);
}

TEST(TileGrid, FillRawAndSimplifiedFollowTheFill)
{
    auto tile = std::make_shared<Tile>(TileID::make(), TileFormat::rgba16Float);
    TileGrid::fillRaw(tile->mutableData(), {0.1f, 0.2f, 0.3f, 1}, TileFormat::rgba16Float);
    EXPECT_EQ(Half::toFloat(tile->data()[65535 * 4 + 1]), tilesHalfRounded(0.2f));
    EXPECT_FALSE(TileGrid::simplified(tile, {0.1f, 0.2f, 0.3f, 1})) << "the fill is compared after rounding to halves";
    const auto solid = TileGrid::simplified(tile, {0, 0, 0, 0});
    ASSERT_TRUE(solid && solid->isSolid());
    EXPECT_EQ(solid->solidValue(), (Float4{tilesHalfRounded(0.1f), tilesHalfRounded(0.2f), tilesHalfRounded(0.3f), 1}));

    auto mask = std::make_shared<Tile>(TileID::make(), TileFormat::r16Float);
    TileGrid::fillRaw(mask->mutableData(), {0.75f, 9, 9, 9}, TileFormat::r16Float);
    const auto maskSolid = TileGrid::simplified(mask, {0, 0.75f, 0, 0});
    ASSERT_TRUE(maskSolid && maskSolid->isSolid());
    EXPECT_EQ(maskSolid->solidValue(), (Float4{0.75f, 0, 0, 0}));
    EXPECT_FALSE(TileGrid::simplified(mask, {0.75f, 5, 5, 5})) << "a mask compares lane 0 only";

    mask->mutableData()[65535] = Half::fromFloat(-0.0f);
    TileGrid::fillRaw(mask->mutableData(), {0, 0, 0, 0}, TileFormat::r16Float);
    mask->mutableData()[12345] = 0x8000;
    EXPECT_FALSE(TileGrid::simplified(mask, {0, 0, 0, 0}));
    mask->mutableData()[0] = 0x7E00;
    const auto nan = TileGrid::simplified(mask, {0, 0, 0, 0});
    EXPECT_TRUE(nan && nan->isTile()) << "a NaN in the first pixel is never uniform";
}

TEST(TileFormat, CodesAsABareNumber)
{
    EXPECT_EQ(Json(TileFormat::rgba16Float).dump(), "0");
    EXPECT_EQ(Json(TileFormat::r16Float).dump(), "1");
    EXPECT_EQ(json::parse("1").get<TileFormat>(), TileFormat::r16Float);
    for (const char* bad : {"2", "-1", "1.5", "true", "\"0\"", "256"})
        EXPECT_THROW(json::parse(bad).get<TileFormat>(), DecodingError) << bad;
}
