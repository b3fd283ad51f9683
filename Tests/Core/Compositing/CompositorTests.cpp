#include "Core/Compositing/Compositor.h"

#include "Core/Imaging/BlendMath.h"
#include "Core/Storage/TilePyramid.h"
#include "Core/Extensibility/TestEffects.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <random>

namespace tavrin::core {
namespace {

using tests::FunctionAdjustment;
using tests::GainParameters;
using tests::TestEffect;

RGBABuffer randomBuffer(const PixelRect& rect, unsigned seed, float minAlpha = 0)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    RGBABuffer b{rect, std::vector<Float4>(std::size_t(rect.width * rect.height))};
    for (Float4& p : b.pixels) {
        const float a = minAlpha + (1 - minAlpha) * unit(random);
        p = {unit(random) * a, unit(random) * a, unit(random) * a, a};
    }
    return b;
}

RGBABuffer solidBuffer(const PixelRect& rect, const Float4& value)
{
    return {rect, std::vector<Float4>(std::size_t(rect.width * rect.height), value)};
}

TileGrid colorGrid(const RGBABuffer& b) { return TileGrid(TileFormat::rgba16Float).writing(b); }
TileGrid maskGrid(const PixelRect& rect, float value)
{
    return TileGrid::mask(0).writing(MaskBuffer{rect, std::vector<float>(std::size_t(rect.width * rect.height), value)});
}

LayerNode pixelLayer(LayerBlendMode mode = LayerBlendMode::normal, float opacity = 1)
{
    LayerNode n(LayerID::make(), "layer", LayerKind::pixel());
    n.blendMode = mode;
    n.opacity = opacity;
    return n;
}

LayerNode groupOf(std::vector<LayerNode> children, LayerBlendMode mode, float opacity = 1)
{
    LayerNode n(LayerID::make(), "group", LayerKind::group(std::move(children), true));
    n.blendMode = mode;
    n.opacity = opacity;
    return n;
}

// A document whose pixels all lie inside `canvas`; its layers are given bottom first.
struct Doc {
    PixelSize size{300, 280};
    std::vector<LayerNode> layers;
    std::unordered_map<LayerID, LayerPixels> pixels;

    CompositeInputs inputs() const
    {
        return CompositeInputs(DocumentState(CanvasInfo(size, {}, 72), layers, pixels));
    }
};

const PixelRect kCanvas(0, 0, 300, 280);

// A pixel layer, a multiply layer and a screen layer: blending them straight
// into the backdrop differs from blending them in isolation first.
std::vector<std::pair<LayerNode, RGBABuffer>> threeLayers()
{
    return {{pixelLayer(), randomBuffer(kCanvas, 1, 0.3f)},
            {pixelLayer(LayerBlendMode::multiply, 0.8f), randomBuffer(kCanvas, 2)},
            {pixelLayer(LayerBlendMode::screen), randomBuffer(kCanvas, 3)}};
}

TEST(Compositor, PassThroughGroupAtFullOpacityEqualsItsChildrenInline)
{
    auto layers = threeLayers();
    Doc inline_, grouped;
    for (auto& [node, buffer] : layers) {
        inline_.pixels[node.id] = {colorGrid(buffer), std::nullopt};
        inline_.layers.push_back(node);
    }
    grouped.pixels = inline_.pixels;
    grouped.layers = {layers[0].first, groupOf({layers[1].first, layers[2].first}, LayerBlendMode::passThrough)};
    const auto expected = Compositor::composite(inline_.inputs(), CompositeSource::visible(), kCanvas);
    const auto got = Compositor::composite(grouped.inputs(), CompositeSource::visible(), kCanvas);
    EXPECT_EQ(got.pixels, expected.pixels);
}

TEST(Compositor, PassThroughGroupAtHalfOpacityIsCompositedAsIsolatedNormalGroup)
{
    auto layers = threeLayers();
    Doc passThrough;
    for (auto& [node, buffer] : layers) passThrough.pixels[node.id] = {colorGrid(buffer), std::nullopt};
    Doc isolated = passThrough;
    passThrough.layers = {layers[0].first,
                          groupOf({layers[1].first, layers[2].first}, LayerBlendMode::passThrough, 0.5f)};
    isolated.layers = {layers[0].first, groupOf({layers[1].first, layers[2].first}, LayerBlendMode::normal, 0.5f)};
    const auto got = Compositor::composite(passThrough.inputs(), CompositeSource::visible(), kCanvas);
    const auto expected = Compositor::composite(isolated.inputs(), CompositeSource::visible(), kCanvas);
    EXPECT_EQ(got.pixels, expected.pixels);

    // And the isolated group really differs from the children inline.
    Doc inline_ = passThrough;
    inline_.layers = {layers[0].first, layers[1].first, layers[2].first};
    const auto flat = Compositor::composite(inline_.inputs(), CompositeSource::visible(), kCanvas);
    EXPECT_NE(got.pixels, flat.pixels);
}

TEST(Compositor, ClippedLayerShowsThroughBaseAlphaWhateverTheBaseOpacity)
{
    const PixelRect rect(0, 0, 8, 8);
    for (const float baseOpacity : {1.0f, 0.3f, 0.0f}) {
        Doc doc;
        doc.size = {8, 8};
        LayerNode base = pixelLayer(LayerBlendMode::normal, baseOpacity);
        LayerNode clipped = pixelLayer();
        clipped.isClipped = true;
        doc.pixels[base.id] = {colorGrid(solidBuffer(rect, {0, 0, 0.5f, 0.5f})), std::nullopt};
        doc.pixels[clipped.id] = {colorGrid(solidBuffer(rect, {1, 0, 0, 1})), std::nullopt};
        doc.layers = {base, clipped};
        const auto got = Compositor::composite(doc.inputs(), CompositeSource::visible(), rect);
        const BlendMath::Pixel4 afterBase =
            BlendMath::composite({0, 0, 0.5f, 0.5f}, {0, 0, 0, 0}, baseOpacity, LayerBlendMode::normal, 0, 0);
        const BlendMath::Pixel4 expected =
            BlendMath::composite({1, 0, 0, 1}, afterBase, 0.5f, LayerBlendMode::normal, 0, 0);
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(got.pixels[0][k], expected[k]) << baseOpacity;
    }
}

TEST(Compositor, BottomClippedLayerIsOrdinaryAndClippedToEmptyLayerIsSkipped)
{
    const PixelRect rect(0, 0, 4, 4);
    Doc doc;
    doc.size = {4, 4};
    LayerNode bottom = pixelLayer();
    bottom.isClipped = true;
    LayerNode empty = pixelLayer();
    LayerNode clipped = pixelLayer();
    clipped.isClipped = true;
    doc.pixels[bottom.id] = {colorGrid(solidBuffer(rect, {0, 0.5f, 0, 0.5f})), std::nullopt};
    doc.pixels[empty.id] = LayerPixels::emptyColor();
    doc.pixels[clipped.id] = {colorGrid(solidBuffer(rect, {1, 0, 0, 1})), std::nullopt};
    doc.layers = {bottom, empty, clipped};
    for (const bool skips : {false, true}) {
        auto inputs = doc.inputs();
        inputs.skipsEmptyLayers = skips;
        const auto got = Compositor::composite(inputs, CompositeSource::visible(), rect);
        EXPECT_EQ(got.pixels[5], (Float4{0, 0.5f, 0, 0.5f})) << skips;
    }
}

TEST(Compositor, HiddenPreviewLeavesOutTheLayerAndItsClippedLayers)
{
    const PixelRect rect(0, 0, 4, 4);
    Doc doc;
    doc.size = {4, 4};
    LayerNode base = pixelLayer();
    LayerNode clipped = pixelLayer();
    clipped.isClipped = true;
    doc.pixels[base.id] = {colorGrid(solidBuffer(rect, {0, 0, 1, 1})), std::nullopt};
    doc.pixels[clipped.id] = {colorGrid(solidBuffer(rect, {1, 0, 0, 1})), std::nullopt};
    doc.layers = {base, clipped};
    auto inputs = doc.inputs();
    inputs.previews.emplace(base.id, LayerPreview::hidden());
    const auto got = Compositor::composite(inputs, CompositeSource::visible(), rect);
    for (const Float4& p : got.pixels) EXPECT_EQ(p, (Float4{0, 0, 0, 0}));
}

TEST(Compositor, SourcesWithoutGridsGiveNeutralPixels)
{
    Doc doc;
    const LayerNode layer = pixelLayer();
    doc.layers = {layer};
    doc.pixels[layer.id] = LayerPixels::emptyColor();
    const auto inputs = doc.inputs();
    const PixelRect rect(10, 20, 5, 3);
    struct Case {
        CompositeSource source;
        Float4 pixel;
    };
    for (const Case& c : {Case{CompositeSource::layerMask(layer.id), {1, 1, 1, 1}},
                          Case{CompositeSource::layerMask(LayerID::make()), {1, 1, 1, 1}},
                          Case{CompositeSource::selection(), {0, 0, 0, 1}},
                          Case{CompositeSource::layer(LayerID::make()), {0, 0, 0, 0}},
                          Case{CompositeSource::visible(), {0, 0, 0, 0}}}) {
        const auto got = Compositor::composite(inputs, c.source, rect);
        ASSERT_EQ(got.pixels.size(), 15u);
        for (const Float4& p : got.pixels) EXPECT_EQ(p, c.pixel) << int(c.source.kind());
    }
    const auto empty = Compositor::composite(inputs, CompositeSource::visible(), PixelRect(0, 0, 0, 10));
    EXPECT_TRUE(empty.pixels.empty());
}

TEST(Compositor, MaskDensityScalesWeights)
{
    const PixelRect rect(0, 0, 4, 4);
    Doc doc;
    doc.size = {4, 4};
    LayerNode layer = pixelLayer();
    layer.mask = LayerMaskInfo{true, true, 0.25f};
    doc.pixels[layer.id] = {colorGrid(solidBuffer(rect, {1, 1, 1, 1})), maskGrid(rect, 0)};
    doc.layers = {layer};
    const auto weights = Compositor::maskWeights(layer, rect, doc.inputs());
    ASSERT_TRUE(weights);
    for (float v : weights->values) EXPECT_FLOAT_EQ(v, 0.75f);

    // A disabled mask masks nothing; so does a white mask without tiles.
    layer.mask->isEnabled = false;
    EXPECT_FALSE(Compositor::maskWeights(layer, rect, doc.inputs()));
    layer.mask = LayerMaskInfo{};
    doc.pixels[layer.id].mask = TileGrid::mask(1);
    EXPECT_FALSE(Compositor::maskWeights(layer, rect, doc.inputs()));
}

std::array<float, 3> invert(std::array<float, 3> c, const GainParameters&) { return {1 - c[0], 1 - c[1], 1 - c[2]}; }

TEST(Compositor, AdjustmentWithHalfMaskMovesPixelsHalfwayAndKeepsTransparencyAndAlpha)
{
    const auto type = std::make_shared<FunctionAdjustment>("test.compositor.invert", invert);
    const PixelRect rect(0, 0, 16, 16);
    Doc doc;
    doc.size = {16, 16};
    LayerNode layer = pixelLayer();
    RGBABuffer pixels = solidBuffer(rect, {0.2f, 0.4f, 0.6f, 1});
    for (int i = 0; i < 16; ++i) pixels.pixels[std::size_t(i)] = {0, 0, 0, 0};         // top row transparent
    for (int i = 16; i < 32; ++i) pixels.pixels[std::size_t(i)] = {0.1f, 0.2f, 0.3f, 0.5f}; // half alpha
    doc.pixels[layer.id] = {colorGrid(pixels), std::nullopt};
    GainParameters p;
    p.tag = "compositor-invert";
    LayerNode adjustment(LayerID::make(), "invert", LayerKind::adjustment(type->content(p)));
    adjustment.mask = LayerMaskInfo{};
    doc.pixels[adjustment.id] = {std::nullopt, maskGrid(rect, 0.5f)};
    doc.layers = {layer, adjustment};
    auto inputs = doc.inputs();
    inputs.resolver.types[type->descriptor().id] = type;
    const auto got = Compositor::composite(inputs, CompositeSource::visible(), rect);
    EXPECT_EQ(got.pixels[0], (Float4{0, 0, 0, 0}));
    const Float4 opaque = got.pixels[40];
    EXPECT_NEAR(opaque[0], 0.5f, 2e-3f); // 0.2 halfway to 0.8
    EXPECT_NEAR(opaque[1], 0.5f, 2e-3f);
    EXPECT_NEAR(opaque[2], 0.5f, 2e-3f);
    EXPECT_EQ(opaque[3], 1);
    const Float4 half = got.pixels[20]; // colour 0.2, 0.4, 0.6 at alpha 0.5
    EXPECT_NEAR(half[0], 0.25f, 2e-3f);
    EXPECT_NEAR(half[1], 0.25f, 2e-3f);
    EXPECT_NEAR(half[2], 0.25f, 2e-3f);
    EXPECT_EQ(half[3], 0.5f);

    // An unregistered adjustment changes nothing.
    inputs.resolver.types.clear();
    const auto plain = Compositor::composite(inputs, CompositeSource::visible(), rect);
    EXPECT_NEAR(plain.pixels[40][0], 0.2f, 1e-3f);
}

Doc variedDocument(PixelSize size)
{
    Doc doc;
    doc.size = size;
    const PixelRect all(size);
    const LayerBlendMode modes[] = {LayerBlendMode::normal, LayerBlendMode::multiply, LayerBlendMode::overlay,
                                    LayerBlendMode::dissolve, LayerBlendMode::colorDodge, LayerBlendMode::hue};
    for (unsigned i = 0; i < 6; ++i) {
        LayerNode node = pixelLayer(modes[i], 0.4f + 0.1f * float(i));
        node.isClipped = i == 3;
        const PixelRect part = i % 2 ? all : PixelRect(40 * i, 30, 200, 300);
        doc.pixels[node.id] = {colorGrid(randomBuffer(part, 10 + i)), std::nullopt};
        if (i == 4) {
            node.mask = LayerMaskInfo{true, true, 0.7f};
            doc.pixels[node.id].mask = maskGrid(PixelRect(0, 0, 300, 120), 0.3f);
        }
        doc.layers.push_back(node);
    }
    return doc;
}

TEST(Compositor, ParallelCompositeEqualsSerialBitForBit)
{
    const Doc doc = variedDocument({700, 600});
    const auto inputs = doc.inputs();
    const PixelRect rect(13, 7, 650, 580);
    const auto parallel = Compositor::composite(inputs, CompositeSource::visible(), rect);
    const auto serial = Compositor::composite(inputs, CompositeSource::visible(), rect, Threading::single);
    EXPECT_EQ(parallel.pixels, serial.pixels);
    // A piece composited alone equals the same piece of the whole.
    const PixelRect piece(300, 250, 40, 30);
    const auto alone = Compositor::composite(inputs, CompositeSource::visible(), piece);
    for (std::int64_t y = 0; y < piece.height; ++y)
        for (std::int64_t x = 0; x < piece.width; ++x)
            ASSERT_EQ(alone.pixels[std::size_t(y * piece.width + x)],
                      parallel.pixels[std::size_t((piece.y + y - rect.y) * rect.width + piece.x + x - rect.x)]);
}

TEST(Compositor, ReducedLevelMatchesThePyramidReduction)
{
    Doc doc;
    doc.size = {1024, 768};
    const LayerNode layer = pixelLayer();
    const TileGrid grid = colorGrid(randomBuffer(PixelRect(0, 0, 1024, 768), 5));
    doc.pixels[layer.id] = {grid, std::nullopt};
    doc.layers = {layer};
    auto inputs = doc.inputs();
    for (const int level : {1, 2, 3}) {
        inputs.level = level;
        const PixelRect rect(3, 5, (1024 >> level) - 7, (768 >> level) - 9);
        const auto got = Compositor::composite(inputs, CompositeSource::visible(), rect);
        const auto expected = readRGBA(grid, rect, level, TilePyramidCache::shared());
        EXPECT_EQ(got.pixels, expected.pixels) << level;
    }
}

TEST(Compositor, BelowCacheHitsWhileFocusLayerChangesAndMissesWhenPrefixChanges)
{
    Doc doc = variedDocument({512, 512});
    const PixelRect rect(256, 0, 256, 256);
    auto cache = CompositeBelowCache::make(defaultCompositeCacheBudget);
    auto cached = [&](const Doc& d) {
        auto inputs = d.inputs();
        inputs.belowCache = cache;
        inputs.focusLayer = d.layers[4].id;
        return Compositor::composite(inputs, CompositeSource::visible(), rect);
    };
    const auto plain = Compositor::composite(doc.inputs(), CompositeSource::visible(), rect);
    EXPECT_EQ(cached(doc).pixels, plain.pixels);
    EXPECT_EQ(cache->stats().misses, 1);
    doc.layers[4].opacity = 0.2f; // the focus layer changes: the prefix is reused
    EXPECT_EQ(cached(doc).pixels, Compositor::composite(doc.inputs(), CompositeSource::visible(), rect).pixels);
    EXPECT_EQ(cache->stats().hits, 1);
    doc.layers[1].name = "renamed"; // any property of a prefix layer
    cached(doc);
    EXPECT_EQ(cache->stats().misses, 2);
    doc.pixels[doc.layers[0].id].color = colorGrid(randomBuffer(PixelRect(300, 10, 3, 3), 99)); // a painted tile
    cached(doc);
    EXPECT_EQ(cache->stats().misses, 3);
    cached(doc);
    EXPECT_EQ(cache->stats().hits, 2);
}

TEST(Compositor, StyledLayerOpacityChangeHitsEffectCacheAndPaintingMisses)
{
    const auto effect = std::make_shared<TestEffect>("test.compositor.shadow", LayerEffectPlacement::below, 0);
    const PixelRect rect(0, 0, 64, 64);
    Doc doc;
    doc.size = {64, 64};
    LayerNode layer = pixelLayer();
    GainParameters p;
    p.margin = 3;
    layer.effects = std::vector<OpaqueContent>{effect->content(p)};
    doc.pixels[layer.id] = {colorGrid(randomBuffer(PixelRect(10, 10, 30, 30), 4)), std::nullopt};
    doc.layers = {layer};
    auto cache = LayerEffectCache::make(defaultCompositeCacheBudget);
    auto run = [&] {
        auto inputs = doc.inputs();
        inputs.effectResolver.types[effect->descriptor().id] = effect;
        inputs.effectCache = cache;
        return Compositor::composite(inputs, CompositeSource::visible(), rect);
    };
    const auto first = run();
    EXPECT_EQ(cache->stats().misses, 1);
    doc.layers[0].opacity = 0.5f;
    doc.layers[0].blendMode = LayerBlendMode::screen;
    run();
    EXPECT_EQ(cache->stats().hits, 1);
    doc.pixels[layer.id].color = doc.pixels[layer.id].color->writing(solidBuffer(PixelRect(12, 12, 2, 2), {1, 1, 1, 1}));
    run();
    EXPECT_EQ(cache->stats().misses, 2);

    // The multiply shadow below darkens where the layer's alpha is; at fill 0
    // only the effect shows.
    doc.layers[0].opacity = 1;
    doc.layers[0].blendMode = LayerBlendMode::normal;
    doc.layers[0].fillOpacity = 0;
    const auto onlyEffect = run();
    EXPECT_EQ(onlyEffect.pixels[0], (Float4{0, 0, 0, 0}));
    EXPECT_GT(onlyEffect.pixels[20 * 64 + 20][3], 0);
}

// A styled layer is drawn as these steps say, one after another over whole
// buffers: each effect below blended onto the backdrop with the layer's
// opacity in its own mode; then the masked content at the fill opacity and
// the effects above (merged in normal mode) over it, on transparent, blended
// as one unit with the layer's opacity and mode. The compositor may fuse the
// steps but must give their bits.
TEST(Compositor, StyledLayerGivesTheBitsOfItsStepsOneAfterAnother)
{
    const auto multiplyBelow = std::make_shared<TestEffect>("test.compositor.below", LayerEffectPlacement::below, 0);
    const auto screenBelow = std::make_shared<TestEffect>("test.compositor.glow", LayerEffectPlacement::below, 1,
                                                          LayerBlendMode::screen);
    const auto above = std::make_shared<TestEffect>("test.compositor.above", LayerEffectPlacement::above, 2,
                                                    LayerBlendMode::normal);
    const PixelRect rect(0, 0, 45, 37);
    const struct {
        const char* name;
        float opacity, fill;
        LayerBlendMode mode;
        std::optional<float> mask;
        bool withAbove;
    } cases[] = {
        {"plain", 1, 1, LayerBlendMode::normal, std::nullopt, true},
        {"faded screen over a mask", 0.7f, 0.4f, LayerBlendMode::screen, 0.6f, true},
        {"no fill, multiply", 1, 0, LayerBlendMode::multiply, std::nullopt, true},
        {"effects below only, dissolve", 0.8f, 1, LayerBlendMode::dissolve, 0.3f, false},
        {"hidden by opacity", 0, 1, LayerBlendMode::normal, std::nullopt, true},
    };
    for (const auto& c : cases) {
        Doc doc;
        doc.size = {45, 37};
        const LayerNode background = pixelLayer();
        doc.pixels[background.id] = {colorGrid(randomBuffer(rect, 11, 0.5f)), std::nullopt};
        LayerNode layer = pixelLayer(c.mode, c.opacity);
        layer.fillOpacity = c.fill;
        GainParameters p;
        p.margin = 2;
        std::vector<OpaqueContent> effects{multiplyBelow->content(p), screenBelow->content(p)};
        if (c.withAbove) effects.push_back(above->content(p));
        layer.effects = effects;
        doc.pixels[layer.id] = {colorGrid(randomBuffer(PixelRect(5, 4, 30, 25), 12)), std::nullopt};
        if (c.mask) {
            layer.mask = LayerMaskInfo{};
            doc.pixels[layer.id].mask = maskGrid(rect, *c.mask);
        }
        doc.layers = {background, layer};
        auto inputs = doc.inputs();
        for (const auto& type : {multiplyBelow, screenBelow, above})
            inputs.effectResolver.types[type->descriptor().id] = type;
        const RGBABuffer drawn = Compositor::composite(inputs, CompositeSource::visible(), rect);

        Doc backdrop = doc;
        backdrop.layers = {background};
        RGBABuffer expected = Compositor::composite(backdrop.inputs(), CompositeSource::visible(), rect);
        RGBABuffer masked = *Compositor::layerContent(layer, rect, inputs);
        if (const auto w = Compositor::maskWeights(layer, rect, inputs))
            for (std::size_t i = 0; i < masked.pixels.size(); ++i)
                for (float& v : masked.pixels[i]) v *= w->values[i];
        // The test effects draw the layer's alpha as grey.
        RGBABuffer alpha = masked;
        for (Float4& v : alpha.pixels) v = {v[3], v[3], v[3], v[3]};
        if (c.opacity > 0) {
            Compositor::blend(alpha, expected, nullptr, c.opacity, LayerBlendMode::multiply);
            Compositor::blend(alpha, expected, nullptr, c.opacity, LayerBlendMode::screen);
        }
        RGBABuffer body = solidBuffer(rect, {0, 0, 0, 0});
        if (c.fill > 0) Compositor::blend(masked, body, nullptr, c.fill, LayerBlendMode::normal);
        if (c.withAbove) {
            RGBABuffer merged = solidBuffer(rect, {0, 0, 0, 0});
            Compositor::blend(alpha, merged, nullptr, 1, LayerBlendMode::normal);
            Compositor::blend(merged, body, nullptr, 1, LayerBlendMode::normal);
        }
        if (c.opacity > 0) Compositor::blend(body, expected, nullptr, c.opacity, c.mode);

        ASSERT_EQ(drawn.pixels.size(), expected.pixels.size()) << c.name;
        for (std::size_t i = 0; i < drawn.pixels.size(); ++i)
            for (std::size_t k = 0; k < 4; ++k)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(drawn.pixels[i][k]),
                          std::bit_cast<std::uint32_t>(expected.pixels[i][k]))
                    << c.name << ", pixel " << i << ", channel " << k;
    }
}

TEST(Compositor, QuickMaskAndMaskOverlays)
{
    const PixelRect rect(0, 0, 4, 4);
    Doc doc;
    doc.size = {4, 4};
    LayerNode layer = pixelLayer();
    doc.pixels[layer.id] = {TileGrid(TileFormat::rgba16Float), maskGrid(rect, 0)};
    doc.layers = {layer};
    auto inputs = doc.inputs();
    inputs.previews.emplace(layer.id, LayerPreview::maskOverlay(false));
    EXPECT_EQ(Compositor::composite(inputs, CompositeSource::visible(), rect).pixels[0], (Float4{0.5f, 0, 0, 0.5f}));
    inputs.previews.clear();

    inputs.quickMask = QuickMaskOverlay{{1, 0, 0, 1}, 0.5f, true};
    EXPECT_EQ(Compositor::composite(inputs, CompositeSource::visible(), rect).pixels[0], (Float4{0, 0, 0, 0}));
    inputs.quickMask->showsMaskedAreas = false;
    EXPECT_EQ(Compositor::composite(inputs, CompositeSource::visible(), rect).pixels[0], (Float4{0.5f, 0, 0, 0.5f}));
    inputs.quickMask->opacity = 0;
    EXPECT_EQ(Compositor::composite(inputs, CompositeSource::visible(), rect).pixels[0], (Float4{0, 0, 0, 0}));
}

// ------------------------------------------------------------ caches

CompositeBelowCache::Signature signatureNamed(const std::string& name)
{
    CompositeBelowCache::Signature s;
    s.nodes.push_back(LayerNode(LayerID(), name, LayerKind::pixel()));
    return s;
}

RGBABuffer pixelsBuffer(std::int64_t count) { return solidBuffer(PixelRect(0, 0, count, 1), {1, 1, 1, 1}); }

TEST(CompositeBelowCache, EvictsOldestDownToFourFifthsOfTheBudget)
{
    auto cache = CompositeBelowCache::make(100);
    const CompositeBelowCache::Key a{0, PixelRect(0, 0, 6, 1)}, b{0, PixelRect(0, 0, 2, 1)};
    cache->store(a, signatureNamed("a"), pixelsBuffer(6));
    EXPECT_EQ(cache->stats().bytes, 96);
    EXPECT_TRUE(cache->lookup(a, signatureNamed("a")));
    cache->store(b, signatureNamed("b"), pixelsBuffer(2));
    EXPECT_EQ(cache->stats().bytes, 32);
    EXPECT_FALSE(cache->lookup(a, signatureNamed("a")));
    EXPECT_TRUE(cache->lookup(b, signatureNamed("b")));

    // Replacing keeps the byte count the sum of what stays; too large an entry
    // is evicted by its own store.
    cache->store(b, signatureNamed("b2"), pixelsBuffer(3));
    EXPECT_EQ(cache->stats().bytes, 48);
    cache->store(a, signatureNamed("a"), pixelsBuffer(7));
    EXPECT_EQ(cache->stats().bytes, 0);
    EXPECT_EQ(cache->stats().entries, 0u);
}

TEST(CompositeBelowCache, DifferentSignatureMissesAndPurgeKeepsCounters)
{
    auto cache = CompositeBelowCache::make(1 << 20);
    const CompositeBelowCache::Key key{1, PixelRect(0, 0, 2, 2)};
    cache->store(key, signatureNamed("a"), pixelsBuffer(4));
    EXPECT_FALSE(cache->lookup(key, signatureNamed("other")));
    EXPECT_TRUE(cache->lookup(key, signatureNamed("a")));
    CompositeBelowCache::purgeAll();
    const auto stats = cache->stats();
    EXPECT_EQ(stats.entries, 0u);
    EXPECT_EQ(stats.bytes, 0);
    EXPECT_EQ(stats.hits, 1);
    EXPECT_EQ(stats.misses, 1);
}

TEST(CompositeBelowCache, PrefixWithPreviewOrRegisteredEffectIsNeverCached)
{
    Doc doc = variedDocument({300, 300});
    const PixelRect rect(0, 0, 256, 256);
    std::vector<LayerNode> prefix(doc.layers.begin(), doc.layers.begin() + 3);
    auto inputs = doc.inputs();
    EXPECT_TRUE(CompositeBelowCache::signature(prefix, rect, inputs));
    inputs.previews.emplace(prefix[1].id, LayerPreview::hidden());
    EXPECT_FALSE(CompositeBelowCache::signature(prefix, rect, inputs));

    const auto effect = std::make_shared<TestEffect>("test.compositor.glow", LayerEffectPlacement::above, 0);
    auto styled = doc.inputs();
    styled.effectResolver.types[effect->descriptor().id] = effect;
    prefix[2].effects = std::vector<OpaqueContent>{effect->content({})};
    EXPECT_FALSE(CompositeBelowCache::signature(prefix, rect, styled));

    // The prefix never splits a clipping run: layer 3 is clipped to layer 2.
    EXPECT_EQ(CompositeBelowCache::prefixEnd(doc.layers, doc.layers[3].id, inputs), 2u);
    EXPECT_FALSE(CompositeBelowCache::prefixEnd(doc.layers, LayerID::make(), inputs));
}

} // namespace
} // namespace tavrin::core
