#include "Features/Effects/Styles/LayerStyles.h"

#include "Core/Compositing/Compositor.h"
#include "Core/Storage/Tiles.h"
#include "Features/Effects/EffectsPackage/EffectsPackage.h"
#include "Features/Effects/Styles/StyleCI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace tavrin::effects {
namespace {

using core::Image;
using core::PixelRect;

constexpr std::int64_t styleEdge = 40;
const PixelRect styleArea(0, 0, styleEdge, styleEdge);

/// The layer's coverage (all four channels) and colours for `alpha(x, y)` in
/// engine space, coloured (0.2, 0.6, 1.0).
struct StyleLayer {
    Image alpha;
    Image color;
};

StyleLayer styleLayer(const std::function<float(std::int64_t, std::int64_t)>& alphaAt)
{
    std::vector<float> a(std::size_t(styleEdge * styleEdge * 4)), c(a.size());
    for (std::int64_t row = 0; row < styleEdge; ++row)
        for (std::int64_t x = 0; x < styleEdge; ++x) {
            const float v = alphaAt(x, styleEdge - 1 - row);
            const std::size_t i = std::size_t((row * styleEdge + x) * 4);
            for (int k = 0; k < 4; ++k) a[i + std::size_t(k)] = v;
            c[i] = 0.2f * v, c[i + 1] = 0.6f * v, c[i + 2] = v, c[i + 3] = v;
        }
    return {Image::fromPixels(std::move(a), styleArea), Image::fromPixels(std::move(c), styleArea)};
}

/// An opaque 6 × 6 square with its centre at (20, 20).
StyleLayer styleSquare()
{
    return styleLayer([](std::int64_t x, std::int64_t y) { return x >= 17 && x < 23 && y >= 17 && y < 23 ? 1.0f : 0.0f; });
}

core::FilterRenderContext styleContext(double scale = 1)
{
    return core::FilterRenderContext(scale, 0, core::RectF{0, 0, double(styleEdge), double(styleEdge)},
                                     core::AffineTransform{1, 0, 0, -1, 0, double(styleEdge)});
}

template <class Style>
std::vector<float> drawn(const StyleLayer& layer, const typename Style::Parameters& p, double scale = 1)
{
    return Style().render(layer.alpha, layer.color, p, styleContext(scale)).render(styleArea);
}

float alphaSum(const std::vector<float>& pixels)
{
    float sum = 0;
    for (std::size_t i = 3; i < pixels.size(); i += 4) sum += pixels[i];
    return sum;
}

TEST(LayerStyles, MarginsFollowTheScaledLengths)
{
    DropShadowParameters shadow;
    shadow.angle = 0;
    DropShadowParameters hugeShadow;
    hugeShadow.size = 1e9;
    hugeShadow.distance = INFINITY;  // counts as 5
    DropShadowParameters wildShadow;
    wildShadow.size = 1e9;
    wildShadow.distance = 1e9;
    wildShadow.spread = NAN;
    OuterGlowParameters glow;
    OuterGlowParameters nanGlow;
    nanGlow.size = NAN;
    nanGlow.spread = 100;
    StrokeStyleParameters stroke;
    ColorOverlayParameters overlay;
    struct Case {
        const char* name;
        std::int64_t margin;
        std::int64_t expected;
    } cases[] = {
        {"shadow 5/5 at 1", DropShadowStyle().margin(shadow, 1), 11},
        {"shadow 5/5 at 0.5", DropShadowStyle().margin(shadow, 0.5), 6},
        {"shadow of size 1e9", DropShadowStyle().margin(hugeShadow, 1), 256},
        {"shadow at the limits", DropShadowStyle().margin(wildShadow, 1), 501},
        {"glow 8", OuterGlowStyle().margin(glow, 1), 9},
        {"glow of no size", OuterGlowStyle().margin(nanGlow, 1), 9},
        {"stroke 3 at 0.5", StrokeLayerStyle().margin(stroke, 0.5), 3},
        {"overlay", ColorOverlayStyle().margin(overlay, 1), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.margin, c.expected) << c.name;
}

TEST(LayerStyles, ShadowFallsAwayFromItsAngle)
{
    // Screen offsets (x right, y down) of the shadow's centre at distance 10.
    struct Case {
        double angle;
        double screenX, screenY;
    } cases[] = {{0, -10, 0}, {90, 0, 10}, {120, 5, 8.660254}, {NAN, 5, 8.660254}, {-90, 0, -10}};
    const StyleLayer square = styleSquare();
    for (const Case& c : cases) {
        DropShadowParameters p;
        p.size = 0;
        p.distance = 10;
        p.angle = c.angle;
        p.knocksOutLayer = false;
        const std::vector<float> v = drawn<DropShadowStyle>(square, p);
        double sum = 0, sx = 0, sy = 0;
        for (std::int64_t row = 0; row < styleEdge; ++row)
            for (std::int64_t x = 0; x < styleEdge; ++x) {
                const double a = v[std::size_t((row * styleEdge + x) * 4 + 3)];
                sum += a, sx += a * (double(x) + 0.5), sy += a * (double(row) + 0.5);
            }
        ASSERT_GT(sum, 0) << "angle " << c.angle;
        EXPECT_NEAR(sx / sum - 20, c.screenX, 1e-3) << "angle " << c.angle;
        EXPECT_NEAR(sy / sum - 20, c.screenY, 1e-3) << "angle " << c.angle;
        EXPECT_NEAR(sum, 36 * 0.75, 1e-3) << "moving keeps the shadow's amount";
    }
}

TEST(LayerStyles, ShadowKnockOutAndSpread)
{
    // A half-covered column beside an opaque block.
    const StyleLayer layer = styleLayer([](std::int64_t x, std::int64_t y) {
        if (y < 10 || y >= 30) return 0.0f;
        return x >= 10 && x < 20 ? 1.0f : x == 20 ? 0.5f : 0.0f;
    });
    DropShadowParameters still;
    still.size = 0;
    still.distance = 0;
    const std::vector<float> knocked = drawn<DropShadowStyle>(layer, still);
    EXPECT_EQ(knocked[std::size_t((20 * styleEdge + 15) * 4 + 3)], 0.0f) << "nothing under opaque pixels";
    EXPECT_NEAR(knocked[std::size_t((20 * styleEdge + 20) * 4 + 3)], 0.75f * 0.5f * 0.5f, 1e-6)
        << "a faint fringe under the half-covered pixels";

    DropShadowParameters spread;
    spread.size = 4;
    spread.spread = 100;
    spread.distance = 0;
    spread.knocksOutLayer = false;
    const std::vector<float> hard = drawn<DropShadowStyle>(styleSquare(), spread);
    // Grown by 4 without blur: full strength 4 pixels beside the square, nothing at 5.
    const std::int64_t row = 20;
    EXPECT_NEAR(hard[std::size_t((row * styleEdge + 23 + 3) * 4 + 3)], 0.75f, 1e-6);
    EXPECT_EQ(hard[std::size_t((row * styleEdge + 23 + 4) * 4 + 3)], 0.0f);
}

TEST(LayerStyles, ShadowInOnePassEqualsTheStepsOneAfterAnother)
{
    const StyleLayer soft = styleLayer([](std::int64_t x, std::int64_t y) {
        return float(std::clamp(9.5 - std::hypot(double(x) + 0.5 - 18, double(y) + 0.5 - 21), 0.0, 1.0));
    });
    struct Case {
        double angle, distance, size, spread, opacity;
        bool knockOut;
    } cases[] = {{120, 5, 5, 0, 75, true},   {33, 7.3, 3, 40, 60, false}, {0, 0, 4, 0, 100, true},
                 {-150, 250, 2, 0, 100, true}, {90, 2, 0, 0, 150, false}};
    for (const Case& c : cases) {
        DropShadowParameters p;
        p.angle = c.angle, p.distance = c.distance, p.size = c.size, p.spread = c.spread, p.opacity = c.opacity;
        p.knocksOutLayer = c.knockOut;
        p.color = {0.9f, 0.3f, 0.1f, 1};
        const DropShadowGeometry g = DropShadowStyle::geometry(p, 1);
        Image steps = StyleCI::expanded(soft.alpha, g.expand);
        if (g.sigma >= 0.05) steps = steps.gaussianBlurred(g.sigma).cropped(steps.extent());
        steps = StyleCI::translated(steps, g.dx, g.dy);
        steps = StyleCI::tinted(steps, p.color, LayerStyleMath::percentageFactor(p.opacity));
        if (c.knockOut) steps = StyleCI::ring(steps, soft.alpha);
        const PixelRect wide(-10, -10, styleEdge + 20, styleEdge + 20);
        const std::vector<float> expected = steps.render(wide);
        const std::vector<float> onePass =
            DropShadowStyle().render(soft.alpha, soft.color, p, styleContext()).render(wide);
        ASSERT_EQ(onePass.size(), expected.size());
        float worst = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::abs(onePass[i] - expected[i]));
        EXPECT_LT(worst, 1e-5f) << "angle " << c.angle << " distance " << c.distance;
    }
}

TEST(LayerStyles, StrengthAndColourRules)
{
    const StyleLayer square = styleSquare();
    DropShadowParameters opaqueBlack;
    DropShadowParameters clearBlack;
    clearBlack.color = {0, 0, 0, 0};
    EXPECT_EQ(drawn<DropShadowStyle>(square, clearBlack), drawn<DropShadowStyle>(square, opaqueBlack))
        << "the colour's alpha never counts";

    struct Case {
        double opacity;
        double expectedFactor;
    } cases[] = {{150, 1}, {100, 1}, {NAN, 1}, {50, 0.5}, {0, 0}, {-5, 0}};
    for (const Case& c : cases) {
        ColorOverlayParameters p;
        p.opacity = c.opacity;
        EXPECT_NEAR(alphaSum(drawn<ColorOverlayStyle>(square, p)), 36 * c.expectedFactor, 1e-4)
            << "overlay opacity " << c.opacity;
        OuterGlowParameters g;
        g.opacity = c.opacity;
        EXPECT_NEAR(alphaSum(drawn<OuterGlowStyle>(square, g)), 36 * c.expectedFactor, 0.05)
            << "glow opacity " << c.opacity;
    }
}

TEST(LayerStyles, StrokeBands)
{
    const StyleLayer square = styleSquare();
    const auto band = [&](const char* position, double size) {
        StrokeStyleParameters p;
        p.position = position;
        p.size = size;
        return alphaSum(drawn<StrokeLayerStyle>(square, p));
    };
    struct Case {
        const char* position;
        double size;
        float covered;
    } cases[] = {
        {"outside", 1, 8 * 8 - 36},          // the 3 × 3 neighbourhood grows 6 × 6 to 8 × 8
        {"inside", 1, 36 - 16},
        {"center", 2, 8 * 8 - 16},
        {"outside", 0.4, 0},
        {"center", 0.8, 0},                  // grows and shrinks by 0.4: nothing
        {"outside", -3, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(band(c.position, c.size), c.covered, 1e-4) << c.position << " " << c.size;

    StrokeStyleParameters outside, diagonal;
    diagonal.position = "diagonal";
    EXPECT_EQ(drawn<StrokeLayerStyle>(square, diagonal), drawn<StrokeLayerStyle>(square, outside));
    StrokeStyleParameters thin;
    thin.size = 1;
    EXPECT_EQ(alphaSum(drawn<StrokeLayerStyle>(square, thin, 0.4)), 0.0f) << "0.4 rendered pixels draw nothing";
}

TEST(LayerStyles, StrokeAndOverlayBlendWithTheLayersColours)
{
    const StyleLayer square = styleSquare();
    ColorOverlayParameters normal, linearBurn, multiply;
    linearBurn.blendMode = core::LayerBlendMode::linearBurn;
    multiply.blendMode = core::LayerBlendMode::multiply;
    multiply.color = {0.5f, 1, 1, 1};
    EXPECT_EQ(drawn<ColorOverlayStyle>(square, linearBurn), drawn<ColorOverlayStyle>(square, normal));
    const std::vector<float> v = drawn<ColorOverlayStyle>(square, multiply);
    const std::size_t centre = std::size_t((20 * styleEdge + 20) * 4);
    EXPECT_NEAR(v[centre], 0.1f, 1e-6);
    EXPECT_NEAR(v[centre + 1], 0.6f, 1e-6);
    EXPECT_NEAR(v[centre + 2], 1.0f, 1e-6);
    EXPECT_NEAR(v[centre + 3], 1.0f, 1e-6);
    EXPECT_EQ(v[0 + 3], 0.0f) << "nothing beside the layer";

    StrokeStyleParameters strokeNormal, strokeBurn;
    strokeBurn.blendMode = core::LayerBlendMode::linearBurn;
    EXPECT_EQ(drawn<StrokeLayerStyle>(square, strokeBurn), drawn<StrokeLayerStyle>(square, strokeNormal));
}

TEST(LayerStyles, StoredRecordsDrawThroughTheStoredParameters)
{
    const DropShadowStyle shadow;
    EXPECT_EQ(shadow.blendModeErased(shadow.content({})), core::LayerBlendMode::multiply);
    EXPECT_EQ(OuterGlowStyle().blendModeErased(OuterGlowStyle().content({})), core::LayerBlendMode::screen);
    StrokeStyleParameters screenStroke;
    screenStroke.blendMode = core::LayerBlendMode::screen;
    EXPECT_EQ(StrokeLayerStyle().blendModeErased(StrokeLayerStyle().content(screenStroke)),
              core::LayerBlendMode::normal) << "the stroke blends inside its image";
    const core::OpaqueContent newer{"effects.style.dropShadow", 4, "{}"};
    EXPECT_EQ(shadow.marginErased(newer, 1), 0);
    EXPECT_THROW(shadow.renderErased(styleSquare().alpha, styleSquare().color, newer, styleContext()),
                 std::exception);
}

// ------------------------------------------------------------ in the compositor

struct StyledDocument {
    core::PixelSize size{96, 80};
    core::LayerNode layer{core::LayerID::make(), "styled", core::LayerKind::pixel()};
    core::TileGrid backdrop = core::TileGrid(core::TileFormat::rgba16Float);
    core::LayerNode below{core::LayerID::make(), "below", core::LayerKind::pixel()};
    core::TileGrid pixels = core::TileGrid(core::TileFormat::rgba16Float);

    StyledDocument()
    {
        // An antialiased disc over an opaque grey backdrop.
        core::RGBABuffer disc{PixelRect(0, 0, 96, 80), std::vector<core::Float4>(96 * 80)};
        for (std::int64_t y = 0; y < 80; ++y)
            for (std::int64_t x = 0; x < 96; ++x) {
                const double d = std::hypot(double(x) + 0.5 - 45, double(y) + 0.5 - 38);
                const auto a = float(std::clamp(22.5 - d, 0.0, 1.0));
                disc.pixels[std::size_t(y * 96 + x)] = {0.3f * a, 0.7f * a, 0.2f * a, a};
            }
        pixels = pixels.writing(disc);
        backdrop = backdrop.writing(
            core::RGBABuffer{PixelRect(0, 0, 96, 80), std::vector<core::Float4>(96 * 80, {0.6f, 0.6f, 0.6f, 1})});
        layer.effects = std::vector<core::OpaqueContent>{DropShadowStyle().content({}), OuterGlowStyle().content({}),
                                                         StrokeLayerStyle().content({}),
                                                         ColorOverlayStyle().content({})};
    }

    core::CompositeInputs inputs(int level) const
    {
        std::unordered_map<core::LayerID, core::LayerPixels> stored;
        stored[below.id] = {backdrop, std::nullopt};
        stored[layer.id] = {pixels, std::nullopt};
        core::CompositeInputs in(core::DocumentState(core::CanvasInfo(size, {}, 72), {below, layer}, stored));
        in.level = level;
        for (const core::LayerEffectType& type : EffectsPackage::layerEffects())
            in.effectResolver.types[type->descriptor().id] = type;
        return in;
    }
};

TEST(LayerStyles, StyledLayerCompositesTheSameTileByTileAsWhole)
{
    const StyledDocument doc;
    for (const int level : {0, 1}) {
        const PixelRect whole(0, 0, 96 >> level, 80 >> level);
        const core::CompositeInputs inputs = doc.inputs(level);
        const core::RGBABuffer all = core::Compositor::composite(inputs, core::CompositeSource::visible(), whole);
        const std::int64_t cutX = 37 >> level, cutY = 41 >> level;
        const PixelRect tiles[] = {{0, 0, cutX, cutY},
                                   {cutX, 0, whole.width - cutX, cutY},
                                   {0, cutY, cutX, whole.height - cutY},
                                   {cutX, cutY, whole.width - cutX, whole.height - cutY}};
        for (const PixelRect& tile : tiles) {
            const core::RGBABuffer part = core::Compositor::composite(inputs, core::CompositeSource::visible(), tile);
            for (std::int64_t y = 0; y < tile.height; ++y)
                for (std::int64_t x = 0; x < tile.width; ++x)
                    ASSERT_EQ(part.pixels[std::size_t(y * tile.width + x)],
                              all.pixels[std::size_t((tile.y + y) * whole.width + tile.x + x)])
                        << "level " << level << " at " << tile.x + x << ", " << tile.y + y;
        }
        // The styles show: the overlay's red on the disc, the stroke's red ring
        // beside it, the darker shadow down and to the right beyond the ring.
        const auto at = [&](std::int64_t x, std::int64_t y) {
            return all.pixels[std::size_t((y >> level) * whole.width + (x >> level))];
        };
        EXPECT_NEAR(at(45, 38)[0], 0.85f, 0.02f) << "overlay at level " << level;
        EXPECT_NEAR(at(45 + 24, 38)[0], 0.9f, 0.1f) << "stroke at level " << level;
        EXPECT_LT(at(45 + 19, 38 + 19)[1], 0.6f) << "shadow at level " << level;
    }
}

} // namespace
} // namespace tavrin::effects
