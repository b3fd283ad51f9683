#include "Core/Compositing/OffscreenRenderer.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>

using namespace tavrin::core;

namespace {

struct OffscreenDoc {
    DocumentState state;
    LayerID layer;
};

OffscreenDoc offscreenDocument(PixelSize size, const ColorProfile& profile = ColorProfile::sRGB())
{
    LayerNode node(LayerID::make(), "layer", LayerKind::pixel());
    node.mask = LayerMaskInfo{};
    std::unordered_map<LayerID, LayerPixels> pixels;
    RGBABuffer content{PixelRect(size), PixelBuffer<Float4>(std::size_t(size.width * size.height))};
    for (std::int64_t y = 0; y < size.height; ++y)
        for (std::int64_t x = 0; x < size.width; ++x) {
            const float a = 0.3f + 0.7f * float((x * 13 + y * 7) % 100) / 100.0f;
            content.pixels[std::size_t(y * size.width + x)] = {a * float(x % 256) / 255.0f, a * float(y % 256) / 255.0f, a * 0.5f, a};
        }
    pixels[node.id] = {TileGrid(TileFormat::rgba16Float).writing(content),
                       TileGrid::mask(1).writing(MaskBuffer{PixelRect(0, 0, 2, 1), {0.5f, 0.25f}})};
    const LayerID id = node.id;
    return {DocumentState(CanvasInfo(size, profile, 72), {std::move(node)}, std::move(pixels)), id};
}

OffscreenRenderer renderer() { return OffscreenRenderer(AdjustmentResolver{}, LayerEffectResolver{}); }

RGBABuffer one(const Float4& p) { return RGBABuffer{PixelRect(0, 0, 1, 1), {p}}; }

const ColorSpace srgb = ColorSpace::named(ColorSpace::Name::sRGB);
const ColorSpace extendedSRGB = ColorSpace::named(ColorSpace::Name::extendedSRGB);
const ColorSpace p3 = ColorSpace::named(ColorSpace::Name::displayP3);
const ColorSpace extendedP3 = ColorSpace::named(ColorSpace::Name::extendedDisplayP3);

} // namespace

TEST(Histogram, CountsStraightLevelsAndLuminance)
{
    const Histogram h = Histogram::of(one({0.5f, 0.25f, 0, 0.5f}), false);
    EXPECT_EQ(h.red[255], 1u);
    EXPECT_EQ(h.green[128], 1u);
    EXPECT_EQ(h.blue[0], 1u);
    EXPECT_EQ(h.luminance[152], 1u);
    EXPECT_EQ(h.pixelCount(), 1u);
    // Luminance is taken before clamping: 0.3 · 1.4 = 0.42 → 107.
    const Histogram bright = Histogram::of(one({0.7f, 0, 0, 0.5f}), true);
    EXPECT_EQ(bright.red[255], 1u);
    EXPECT_EQ(bright.luminance[107], 1u);
    EXPECT_TRUE(bright.isFromPreview);
    RGBABuffer clear{PixelRect(0, 0, 300, 300), PixelBuffer<Float4>(90000, Float4{1, 1, 1, 0})};
    clear.pixels[5] = {1, 1, 1, NAN};
    EXPECT_EQ(Histogram::of(clear, false).pixelCount(), 0u);
}

// Long buffers are counted eight pixels at a time; every pixel must land at
// the levels `level` gives it one by one, whatever its values.
TEST(Histogram, LongBuffersCountEveryPixelAtItsOwnLevels)
{
    const std::vector<float> values = {0.0f, -0.0f, 1e-30f, 0.5f / 255, 0.49f / 255, 1.5f / 255, 0.25f, 0.5f,
                                       127.5f / 255, 254.5f / 255, 0.999f, 1.0f, 1.3f, -0.2f, 1e30f, INFINITY,
                                       -INFINITY, NAN};
    const std::vector<float> alphas = {1.0f, 0.5f, 0.003f, 0.0f, -1.0f, NAN, 2.0f};
    RGBABuffer buffer{PixelRect(0, 0, 1, 1), {}};
    std::size_t k = 0;
    for (float a : alphas)
        for (std::size_t i = 0; i < values.size(); ++i, ++k)
            buffer.pixels.push_back({values[i] * (a == a ? a : 1.0f), values[(i + 5 + k) % values.size()],
                                     values[(i * 7 + k) % values.size()], a});
    for (int i = 0; i < 333; ++i) {
        const float a = 0.2f + 0.0024f * float(i);
        buffer.pixels.push_back({a * float(i % 256) / 255, a * float((i * 3) % 256) / 255, a * 0.5f, a});
    }
    buffer.rect = PixelRect(0, 0, std::int64_t(buffer.pixels.size()), 1);

    Histogram expected;
    for (const Float4& p : buffer.pixels) {
        if (!(p[3] > 0)) continue;
        const float R = p[0] / p[3], G = p[1] / p[3], B = p[2] / p[3];
        ++expected.red[std::size_t(Histogram::level(R))];
        ++expected.green[std::size_t(Histogram::level(G))];
        ++expected.blue[std::size_t(Histogram::level(B))];
        ++expected.luminance[std::size_t(Histogram::level(0.3f * R + 0.59f * G + 0.11f * B))];
    }
    EXPECT_EQ(Histogram::of(buffer, false), expected);
}

TEST(PixelExport, GrayImagesRoundAndClamp)
{
    const RGBABuffer reds{PixelRect(0, 0, 4, 1), {Float4{0.5f, 0, 0, 1}, Float4{1.7f, 0, 0, 1}, Float4{-0.2f, 0, 0, 1}, Float4{NAN, 0, 0, 1}}};
    const QImage grey = PixelExport::grayImage(reds);
    ASSERT_EQ(grey.format(), QImage::Format_Grayscale8);
    const uchar* line = grey.constScanLine(0);
    EXPECT_EQ(line[0], 128);
    EXPECT_EQ(line[1], 255);
    EXPECT_EQ(line[2], 0);
    EXPECT_EQ(line[3], 0);
}

TEST(PixelExport, ModesFollowTheSpacesAndDepth)
{
    using M = PixelExport::Mode;
    struct Case {
        ColorSpace from, to;
        int bits;
        std::optional<M> mode;
    };
    const ColorSpace grey = ColorSpace::fromICC([] {
        cmsToneCurve* g = cmsBuildGamma(nullptr, 2.2);
        cmsHPROFILE h = cmsCreateGrayProfile(cmsD50_xyY(), g);
        cmsFreeToneCurve(g);
        cmsUInt32Number size = 0;
        cmsSaveProfileToMem(h, nullptr, &size);
        ColorProfile::Bytes b(size);
        cmsSaveProfileToMem(h, b.data(), &size);
        cmsCloseProfile(h);
        return b;
    }());
    const Case cases[] = {
        {srgb, srgb, 8, M::exact},          {extendedSRGB, srgb, 8, M::quirk}, {extendedSRGB, srgb, 16, M::quirk},
        {extendedSRGB, srgb, 32, M::exact}, {srgb, p3, 8, M::validOnly},     {extendedSRGB, p3, 8, M::exact},
        {srgb, grey, 8, std::nullopt},      {srgb, srgb, 12, std::nullopt},  {srgb, extendedSRGB, 16, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PixelExport::mode(c.from, c.to, c.bits), c.mode) << c.bits;
    EXPECT_TRUE(PixelExport::make(2, 2, extendedSRGB, srgb, 32)->clampsFloat());
    EXPECT_FALSE(PixelExport::make(2, 2, srgb, srgb, 32)->clampsFloat());
    EXPECT_FALSE(PixelExport::make(2, 2, extendedSRGB, srgb, 8)->clampsFloat());
    EXPECT_EQ(PixelExport::make(0, 2, srgb, srgb, 8), nullptr);
}

TEST(PixelExport, CarefulPixelsAndBounds)
{
    auto e = PixelExport::make(4, 1, extendedSRGB, srgb, 8);
    ASSERT_EQ(e->exportMode(), PixelExport::Mode::quirk);
    std::size_t careful = 0;
    const RGBABuffer row{PixelRect(10, 5, 4, 1), {Float4{0.5f, 0.5f, 0.5f, 0}, Float4{0.2f, 0.4f, 0.6f, 1},
                                                  Float4{0.25f, 0.1f, 0.1f, 0.5f}, Float4{70000, 0, 0, 1}}};
    EXPECT_TRUE(e->write(row, PixelRect(10, 5, 4, 1), &careful).empty());
    EXPECT_EQ(careful, 2u);  // alpha 0.5 and the value beyond the half range
    // A buffer reaching outside the export is refused, not written.
    EXPECT_THROW(e->write(row, PixelRect(11, 5, 4, 1)), Error);
    const QImage image = e->finish({});
    ASSERT_EQ(image.format(), QImage::Format_RGBA8888_Premultiplied);
    const uchar* px = image.constScanLine(0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(px[k], 0);
    EXPECT_EQ(px[4], 51);
    EXPECT_EQ(px[7], 255);
    EXPECT_EQ(px[8], 64);   // 0.25 premultiplied at alpha 0.5
    EXPECT_EQ(px[11], 128);
    EXPECT_EQ(px[12], 255); // the infinite red clamped to the standard range
}

TEST(PixelExport, EightBitSRGBAgreesWithLittleCMS)
{
    std::vector<Float4> colours;
    for (int i = 0; i < 200; ++i) colours.push_back({float(i % 10) / 12 + 0.05f, float(i / 10 % 10) / 12 + 0.05f, float(i / 100) / 3 + 0.1f, 1});
    const RGBABuffer buffer{PixelRect(0, 0, 200, 1), PixelBuffer<Float4>(colours)};
    auto e = PixelExport::make(200, 1, extendedP3, srgb, 8);
    ASSERT_TRUE(e);
    e->write(buffer, buffer.rect);
    const QImage image = e->finish({});
    const auto p3Bytes = *p3.iccData();
    cmsHPROFILE from = cmsOpenProfileFromMem(p3Bytes.data(), cmsUInt32Number(p3Bytes.size()));
    cmsHPROFILE to = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGB_FLT, to, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(t, nullptr);
    int compared = 0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const float in[3] = {colours[i][0], colours[i][1], colours[i][2]};
        std::uint8_t expected[3];
        cmsDoTransform(t, in, expected, 1);
        if (std::min({expected[0], expected[1], expected[2]}) == 0 || std::max({expected[0], expected[1], expected[2]}) == 255)
            continue;  // out of the sRGB gamut: clamped differently
        ++compared;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(int(image.constScanLine(0)[i * 4 + std::size_t(k)]), int(expected[k]), 1) << i;
    }
    EXPECT_GT(compared, 50);
    cmsDeleteTransform(t);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
}

TEST(OffscreenRenderer, AccumulatorMapsEverySourcePixelOnce)
{
    const OffscreenRenderer::ScaledAccumulator a(PixelRect(0, 0, 5, 5), 0.4);
    EXPECT_EQ(a.columnMap(), (std::vector<std::int32_t>{0, 0, 1, 1, 1}));
    EXPECT_EQ(OffscreenRenderer::outputSide(5, 0.1), 1);
    EXPECT_EQ(OffscreenRenderer::outputSide(501, 0.5), 251);
    const MaskBuffer reduced = OffscreenRenderer::downscale(MaskBuffer{PixelRect(0, 0, 2, 2), {1, 0, 0, 1}}, 0.5);
    EXPECT_EQ(reduced.values, std::vector<float>{0.5f});
}

TEST(OffscreenRenderer, AccumulatorSumsInTileOrderWhicheverThreadAddsARow)
{
    // Tiles of the region and one reaching past it, at a scale whose output
    // pixels straddle tile borders, with values of both signs and very
    // different size: terms that cancel make the order of the sums show.
    const PixelRect region(3, 5, 301, 203);
    const double scale = 0.37;
    std::vector<RGBABuffer> tiles;
    std::uint32_t state = 1;
    for (std::int64_t y = 0; y < 256; y += 64)
        for (std::int64_t x = 0; x < 320; x += 64) {
            RGBABuffer tile{PixelRect(x, y, 64, 64), PixelBuffer<Float4>(64 * 64)};
            for (Float4& p : tile.pixels)
                for (float& v : p) {
                    state = state * 1664525u + 1013904223u;
                    const float sign = (state & 0x100) ? -1.0f : 1.0f;
                    v = sign * std::ldexp(float(state >> 9) / float(1 << 23), int(state % 80) - 40);
                }
            tiles.push_back(std::move(tile));
        }

    OffscreenRenderer::ScaledAccumulator batched(region, scale);
    batched.add(tiles);
    const RGBABuffer result = batched.result();

    // Pixel by pixel, tile after tile.
    const std::int64_t width = batched.outputWidth();
    std::vector<double> sums(result.pixels.size() * 4, 0.0);
    std::vector<std::int64_t> counts(result.pixels.size(), 0);
    for (const RGBABuffer& tile : tiles)
        for (std::int64_t y = std::max(tile.rect.y, region.y); y < std::min(tile.rect.maxY(), region.maxY()); ++y)
            for (std::int64_t x = std::max(tile.rect.x, region.x); x < std::min(tile.rect.maxX(), region.maxX()); ++x) {
                const std::size_t o = std::size_t(batched.rowMap()[std::size_t(y - region.y)] * width +
                                                  batched.columnMap()[std::size_t(x - region.x)]);
                const Float4& p = tile.pixels[std::size_t((y - tile.rect.y) * 64 + x - tile.rect.x)];
                for (std::size_t k = 0; k < 4; ++k) sums[o * 4 + k] += p[k];
                ++counts[o];
            }
    ASSERT_EQ(result.rect, PixelRect(0, 0, 111, 75));
    for (std::size_t i = 0; i < result.pixels.size(); ++i)
        for (std::size_t k = 0; k < 4; ++k)
            ASSERT_EQ(result.pixels[i][k], float(sums[i * 4 + k] / double(counts[i]))) << i << " " << k;
}

TEST(OffscreenRenderer, SizesFollowTheScale)
{
    const OffscreenDoc doc = offscreenDocument(PixelSize{600, 400});
    const OffscreenRenderer r = renderer();
    const PixelRect region(10, 20, 501, 301);
    const QImage half = runSync(r.composite(doc.state, CompositeSource::visible(), region, 0.5, srgb, 8));
    EXPECT_EQ(half.size(), QSize(251, 151));
    const QImage full = runSync(r.composite(doc.state, CompositeSource::visible(), region, 2, extendedSRGB, 32));
    EXPECT_EQ(full.size(), QSize(501, 301));
    EXPECT_EQ(full.format(), QImage::Format_RGBA32FPx4_Premultiplied);
    const QImage mask = runSync(r.composite(doc.state, CompositeSource::layerMask(doc.layer), region, 1, srgb, 16));
    EXPECT_EQ(mask.format(), QImage::Format_Grayscale8);
    // Two reduced renders agree bit for bit.
    const RGBABuffer a = OffscreenRenderer::renderScaled(CompositeInputs(doc.state), CompositeSource::visible(), region, 0.3);
    const RGBABuffer b = OffscreenRenderer::renderScaled(CompositeInputs(doc.state), CompositeSource::visible(), region, 0.3);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.rect, PixelRect(0, 0, 150, 90));
    // A reduction is the average of the full-resolution pixels.
    const RGBABuffer fullBuffer = OffscreenRenderer::renderScaled(CompositeInputs(doc.state), CompositeSource::visible(), region, 1);
    const RGBABuffer direct = OffscreenRenderer::downscale(fullBuffer, 0.3);
    for (std::size_t i = 0; i < a.pixels.size(); i += 37)
        for (std::size_t k = 0; k < 4; ++k) ASSERT_NEAR(a.pixels[i][k], direct.pixels[i][k], 1e-5f);
}

TEST(OffscreenRenderer, ThumbnailsAndHistograms)
{
    const OffscreenDoc big = offscreenDocument(PixelSize{4000, 3000});
    const OffscreenRenderer r = renderer();
    const QImage thumb = runSync(r.thumbnail(big.state, big.layer, 256, false));
    EXPECT_EQ(thumb.size(), QSize(256, 192));
    EXPECT_EQ(thumb.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(runSync(r.thumbnail(big.state, big.layer, 0, false)).size(), QSize(1, 1));
    EXPECT_EQ(runSync(r.thumbnail(big.state, big.layer, 64, true)).format(), QImage::Format_Grayscale8);
    const OffscreenDoc small = offscreenDocument(PixelSize{100, 80});
    EXPECT_EQ(runSync(r.thumbnail(small.state, small.layer, 256, false)).size(), QSize(100, 80));

    const Histogram whole = runSync(r.histogram(small.state, CompositeSource::visible(), std::nullopt, 1));
    EXPECT_EQ(whole.pixelCount(), 8000u);
    EXPECT_FALSE(whole.isFromPreview);
    EXPECT_TRUE(runSync(r.histogram(small.state, CompositeSource::visible(), std::nullopt, 0.5)).isFromPreview);
}
