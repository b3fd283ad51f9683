// Frame layers drawn through the edit context: real coded pictures, their
// orientation and colour space, rounded corners and the canvas edge.
#include "Core/Extensibility/FrameLayerHandler.h"
#include "Core/IO/SampleImages.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Editing/EditTestSupport.h"

#include <QColor>
#include <QColorSpace>
#include <QColorTransform>

using namespace tavrin::core;
using namespace tavrin::core::tests;

namespace {

/// A 20 × 10 picture stored sideways: red on its left half, blue on its right.
/// Orientation 6 turns it upright as 10 × 20, red above blue.
sample::Bytes sidewaysJpeg()
{
    sample::Bytes rgb;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            rgb.insert(rgb.end(), x < 10 ? std::initializer_list<std::uint8_t>{255, 0, 0}
                                         : std::initializer_list<std::uint8_t>{0, 0, 255});
    return sample::jpeg(20, 10, 3, rgb, {}, 6);
}

constexpr std::uint16_t kP3[3] = {51400, 26214, 13107};  // about (0.784, 0.4, 0.2)

sample::Bytes displayP3Png()
{
    const QByteArray icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    const sample::Bytes profile(icc.begin(), icc.end());
    std::vector<std::uint16_t> samples;
    for (int i = 0; i < 8 * 8; ++i) samples.insert(samples.end(), {kP3[0], kP3[1], kP3[2]});
    return sample::png(8, 8, 16, 2 /* PNG_COLOR_TYPE_RGB */, samples, profile);
}

struct Placed {
    DocumentState state;
    DocumentSource source;
    OpaqueContent payload;
};

Placed placed(const sample::Bytes& file, PixelRect rect, double radius, FrameTransform placement,
              PixelSize canvas = {200, 100})
{
    DocumentSource source = DocumentSource::make(file, "picture");
    DocumentState state = document(canvas);
    state.addSource(source);
    FrameContent frame;
    frame.rect = rect;
    frame.cornerRadius = radius;
    frame.sourceID = source.id;
    frame.sourceName = source.fileName;
    frame.placement = placement;
    return {state, source, frame.content()};
}

TileGrid rasterized(const Placed& p, bool refuse = false)
{
    RecordingContext ctx(p.state, {}, {}, refuse);
    return runSync(FrameLayerHandler::shared()->rasterize(p.payload, p.state.canvas, *ctx));
}

} // namespace

TEST(FrameLayerRaster, UprightJpegFillsARoundedFrame)
{
    // The upright 10 × 20 picture stretched over the 100 × 40 frame at (10, 10).
    const Placed p = placed(sidewaysJpeg(), {10, 10, 100, 40}, 500, FrameTransform(10, 0, 0, 2, 10, 10));
    EXPECT_EQ(p.source.pixelSize, (PixelSize{10, 20}));
    const TileGrid grid = rasterized(p);

    // Radius 500 is limited to half the short side (20): every corner is clear.
    for (auto [x, y] : {std::pair{10, 10}, {109, 10}, {10, 49}, {109, 49}, {13, 13}, {106, 46}})
        EXPECT_EQ(grid.pixel(x, y)[3], 0.0f) << x << "," << y;
    expectPixel(grid.pixel(60, 20), {1, 0, 0, 1}, 0.03f);  // upper half red
    expectPixel(grid.pixel(60, 40), {0, 0, 1, 1}, 0.03f);  // lower half blue
    // A corner radius of 20 leaves the middle of the edges drawn.
    EXPECT_GT(grid.pixel(60, 10)[3], 0.9f);
    EXPECT_GT(grid.pixel(10, 30)[3], 0.9f);
    // The corner's arc is smooth: pixels it crosses are partly covered.
    int partial = 0;
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x) partial += grid.pixel(x, y)[3] > 0.01f && grid.pixel(x, y)[3] < 0.99f;
    EXPECT_GT(partial, 10);
    // Nothing outside the frame.
    EXPECT_EQ(grid.pixel(9, 30)[3], 0.0f);
    EXPECT_EQ(grid.pixel(110, 30)[3], 0.0f);
}

TEST(FrameLayerRaster, DisplayP3PictureIsConvertedIntoTheDocumentSpace)
{
    const Placed p = placed(displayP3Png(), {0, 0, 100, 40}, 500, FrameTransform(12.5, 0, 0, 5, 0, 0));
    const TileGrid grid = rasterized(p);
    const QColor source = QColor::fromRgba64(kP3[0], kP3[1], kP3[2]);
    const QColor expected = QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(QColorSpace::SRgb).map(source);
    const Float4 centre = grid.pixel(50, 20);
    expectPixel(centre, {float(expected.redF()), float(expected.greenF()), float(expected.blueF()), 1}, 0.01f);
    // Not simply the P3 numbers taken as sRGB.
    EXPECT_GT(std::abs(centre[0] - kP3[0] / 65535.0f) + std::abs(centre[2] - kP3[2] / 65535.0f), 0.03f);
    EXPECT_EQ(grid.pixel(0, 0)[3], 0.0f);
    EXPECT_EQ(grid.pixel(99, 39)[3], 0.0f);
}

TEST(FrameLayerRaster, OnlyThePartOnTheCanvasIsDrawn)
{
    // Canvas 300 × 100; the frame reaches 50 pixels past the right edge.
    const Placed p = placed(sidewaysJpeg(), {250, 0, 100, 40}, 0, FrameTransform(10, 0, 0, 2, 250, 0), {300, 100});
    const TileGrid grid = rasterized(p);
    const auto bounds = grid.tightBounds();
    ASSERT_TRUE(bounds);
    EXPECT_EQ(*bounds, (PixelRect{250, 0, 50, 40}));

    const Placed away = placed(sidewaysJpeg(), {400, 0, 100, 40}, 0, FrameTransform(10, 0, 0, 2, 400, 0), {300, 100});
    EXPECT_EQ(rasterized(away).tiles().size(), 0u);
}

TEST(FrameLayerRaster, EmptyOrUnavailableFramesDrawNothing)
{
    Placed p = placed(sidewaysJpeg(), {0, 0, 100, 40}, 0, FrameTransform());
    // No source in the edit.
    p.state.sources.clear();
    EXPECT_EQ(rasterized(p).tiles().size(), 0u);
    // An empty frame.
    FrameContent empty;
    empty.rect = {0, 0, 100, 40};
    p.payload = empty.content();
    EXPECT_EQ(rasterized(p).tiles().size(), 0u);
}

TEST(FrameLayerRaster, MemoryRefusalAndNewerPayloadsThrow)
{
    Placed p = placed(sidewaysJpeg(), {0, 0, 100, 40}, 0, FrameTransform(10, 0, 0, 2, 0, 0));
    EXPECT_THROW(rasterized(p, true), EditError);

    p.payload.version = 2;
    try {
        rasterized(p);
        FAIL() << "a version-2 payload was drawn";
    } catch (const ContentError& error) {
        EXPECT_STREQ(error.what(), "The layer content has an unsupported version (2).");
    }
}

TEST(FrameLayerRaster, ScaledFrameLayerIsDrawnAnewThroughItsHandler)
{
    const Placed p = placed(sidewaysJpeg(), {10, 10, 100, 40}, 0, FrameTransform(10, 0, 0, 2, 10, 10), {400, 200});
    DocumentState state = p.state;
    const LayerNode frame(LayerID::make(), "Frame", LayerKind::content(p.payload));
    state.layers = {frame};
    state.pixels[frame.id] = LayerPixels{rasterized(p), std::nullopt};
    EditContext::HandlerMap handlers{{FrameContent::typeID, FrameLayerHandler::shared()}};
    RecordingContext ctx(state, {}, handlers);
    runSync(ctx->transformNode(frame, AffineTransform{2, 0, 0, 2, 0, 0}, Interpolation::bicubic, false, state));

    const FrameContent moved = FrameLayerHandler::decode(*state.findNode(frame.id)->kind.payload());
    EXPECT_EQ(moved.rect, (PixelRect{20, 20, 200, 80}));
    const TileGrid& grid = *state.pixels.at(frame.id).color;
    EXPECT_EQ(grid.tightBounds(), (PixelRect{20, 20, 200, 80}));
    expectPixel(grid.pixel(120, 30), {1, 0, 0, 1}, 0.03f);
    expectPixel(grid.pixel(120, 90), {0, 0, 1, 1}, 0.03f);
}

TEST(FrameLayerRaster, PartsOfLargePicturesLandWhereThePlacementPutsThem)
{
    // Left half red, right half blue.
    const auto halves = [](int width, int height) {
        std::vector<std::uint16_t> samples;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                samples.insert(samples.end(), {std::uint16_t(x < width / 2 ? 255 : 0), 0,
                                               std::uint16_t(x < width / 2 ? 0 : 255)});
        return sample::png(width, height, 8, 2, samples);
    };
    struct Case {
        const char* what;
        int width, height;
        FrameTransform placement;
    };
    const Case cases[] = {
        // Only picture columns 150…250 show: the colour boundary lies mid-frame.
        {"cropped", 400, 400, FrameTransform(1, 0, 0, 1, -140, -140)},
        // 1200 × 600 reduced twelve times into the frame.
        {"reduced", 1200, 600, FrameTransform(1.0 / 12, 0, 0, 1.0 / 12, 10, 10)},
        // Mirrored: blue comes first.
        {"mirrored", 1200, 600, FrameTransform(-1.0 / 12, 0, 0, 1.0 / 12, 110, 10)},
    };
    for (const Case& c : cases) {
        const Placed p = placed(halves(c.width, c.height), {10, 10, 100, 50}, 0, c.placement);
        const TileGrid grid = rasterized(p);
        const bool mirrored = c.placement.a < 0;
        expectPixel(grid.pixel(30, 35), mirrored ? Float4{0, 0, 1, 1} : Float4{1, 0, 0, 1}, 0.02f);
        expectPixel(grid.pixel(90, 35), mirrored ? Float4{1, 0, 0, 1} : Float4{0, 0, 1, 1}, 0.02f);
        EXPECT_EQ(grid.tightBounds(), (PixelRect{10, 10, 100, 50})) << c.what;
    }
}
