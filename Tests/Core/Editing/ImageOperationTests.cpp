#include "Core/Editing/EditContext.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Extensibility/TestEffects.h"
#include "Core/Support/CoreErrors.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <mutex>

namespace tavrin::core {
namespace {

using namespace tests;

struct BlurParameters {
    double sigma = 2;
    bool operator==(const BlurParameters&) const = default;
};

class BlurFilter : public TypedImageFilter<BlurParameters> {
public:
    const FilterDescriptor& descriptor() const override { return descriptor_; }
    std::int64_t margin(const BlurParameters& p, double scale) const override
    {
        return GaussianBlur::radius(p.sigma * scale);
    }
    Image apply(const Image& image, const BlurParameters& p, const FilterRenderContext&) const override
    {
        return image.gaussianBlurred(p.sigma);
    }

private:
    FilterDescriptor descriptor_{"test.blur", {}, FilterCategory::blur, 0, true};
};

/// Records the extents of the inputs it was handed and answers a fixed image.
struct RecordingOperation {
    std::shared_ptr<std::vector<RectF>> inputs = std::make_shared<std::vector<RectF>>();
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    std::function<Image(const Image&)> answer = [](const Image& input) { return input; };

    EditContext::ImageOperation operation() const
    {
        return [inputs = inputs, lock = lock, answer = answer](const Image& input, const FilterRenderContext&) {
            std::lock_guard guard(*lock);
            inputs->push_back(input.extent());
            return answer(input);
        };
    }
};

EditContext::MarginFunction margin(std::int64_t m)
{
    return [m](double) { return m; };
}

struct OneLayer {
    LayerNode layer = pixelLayer();
    DocumentState state;
    explicit OneLayer(PixelSize size, std::optional<TileGrid> color)
        : state(document(size, {layer}, {std::move(color)}))
    {
    }
    TileGrid color() const { return *state.pixels.at(layer.id).color; }
};

TEST(ImageOperation_Chunks, BlurMarginTenOverA4096CanvasRunsFourChunks)
{
    OneLayer doc({4096, 4096}, TileGrid(TileFormat::rgba16Float));
    RecordingContext ctx(doc.state);
    RecordingOperation op;
    runSync(ctx->applyImageOperation(doc.layer.id, doc.state, margin(10), op.operation()));
    ASSERT_EQ(op.inputs->size(), 4u);
    const RectF expected[] = {{-10, 2038, 2068, 2068}, {2038, 2038, 2068, 2068}, {-10, -10, 2068, 2068},
                              {2038, -10, 2068, 2068}};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ((*op.inputs)[i], expected[i]) << i;
    EXPECT_EQ(*ctx.asked, std::vector<std::int64_t>{4096LL * 4096 * 8});
}

Task<void> applyInTask(EditContext* ctx, DocumentState* state, LayerID layer, EditContext::ImageOperation op)
{
    co_await ctx->applyImageOperation(layer, *state, margin(0), std::move(op));
}

TEST(ImageOperation_Chunks, CancellingDuringTheSecondChunkLeavesTheLayer)
{
    const TileGrid before = colorGrid(PixelRect(0, 0, 4096, 300), {0.2f, 0.3f, 0.4f, 1});
    OneLayer doc({4096, 4096}, before);
    RecordingContext ctx(doc.state);
    auto handle = std::make_shared<std::optional<TaskHandle>>();
    RecordingOperation op;
    op.answer = [handle, calls = std::make_shared<int>(0)](const Image&) {
        if (++*calls == 2) handle->value().cancel();
        return Image::solid({1, 0, 0, 1});
    };
    DocumentState working = doc.state;
    *handle = startOnMain(applyInTask(ctx.context.get(), &working, doc.layer.id, op.operation()));
    while (!handle->value().isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(handle->value().error());
    EXPECT_THROW(std::rethrow_exception(handle->value().error()), CancellationError);
    EXPECT_EQ(op.inputs->size(), 2u);
    EXPECT_TRUE(working.pixels.at(doc.layer.id).color->changedTiles(before).empty());
}

TEST(ImageOperation_Target, HiddenLayerIsAllowedAndTheFilterRuns)
{
    OneLayer doc({32, 32}, colorGrid(PixelRect(0, 0, 32, 32), {0, 0, 0, 1}));
    doc.state.update(doc.layer.id, [](LayerNode& n) { n.isVisible = false; });
    // One white pixel in the middle spreads under the blur.
    doc.state.pixels[doc.layer.id].color = doc.color().writing(solidRGBA(PixelRect(16, 16, 1, 1), {1, 1, 1, 1}));
    RecordingContext ctx(doc.state);
    runSync(ctx->applyFilter(std::make_shared<const BlurFilter>(), BlurParameters{1}, doc.layer.id, doc.state));
    EXPECT_GT(doc.color().pixel(17, 16)[0], 0.05f);
    EXPECT_LT(doc.color().pixel(16, 16)[0], 0.5f);
}

TEST(ImageOperation_Target, UncoveredOutputBecomesTransparentInsideTheSelectionOnly)
{
    OneLayer doc({64, 64}, colorGrid(PixelRect(0, 0, 64, 64), {0, 1, 0, 1}));
    const PixelRect selected(10, 10, 20, 20);
    doc.state.selection = Selection(maskGrid(selected, 1), selected);
    RecordingContext ctx(doc.state);
    RecordingOperation op;
    op.answer = [](const Image&) { return Image::empty(); };
    runSync(ctx->applyImageOperation(doc.layer.id, doc.state, margin(0), op.operation()));
    expectPixel(doc.color().pixel(15, 15), {0, 0, 0, 0});
    expectPixel(doc.color().pixel(5, 5), {0, 1, 0, 1});
    EXPECT_EQ(*ctx.asked, std::vector<std::int64_t>{20 * 20 * 8});
}

TEST(ImageOperation_Target, SelectionOutsideTheCanvasIsEmpty)
{
    OneLayer doc({64, 64}, std::nullopt);
    const PixelRect outside(100, 100, 5, 5);
    doc.state.selection = Selection(maskGrid(outside, 1), outside);
    RecordingContext ctx(doc.state);
    RecordingOperation op;
    EXPECT_THROW(runSync(ctx->applyImageOperation(doc.layer.id, doc.state, margin(0), op.operation())), EditError);
    EXPECT_TRUE(op.inputs->empty());
}

TEST(ImageOperation_Target, MaskTargetTakesTheRedChannel)
{
    OneLayer doc({16, 16}, colorGrid(PixelRect(0, 0, 16, 16), {1, 1, 1, 1}));
    doc.state.pixels[doc.layer.id].mask = maskGrid(PixelRect(0, 0, 16, 16), 1);
    doc.state.activeLayerID = doc.layer.id;
    doc.state.activeEditTarget = LayerEditTarget::mask;
    RecordingContext ctx(doc.state);
    RecordingOperation op;
    op.answer = [](const Image&) { return Image::solid({0.25f, 0.9f, 0.9f, 1}); };
    runSync(ctx->applyImageOperation(doc.layer.id, doc.state, margin(0), op.operation()));
    EXPECT_NEAR(doc.state.pixels[doc.layer.id].mask->value(3, 3), 0.25f, 1e-3f);
    expectPixel(doc.color().pixel(3, 3), {1, 1, 1, 1});
    EXPECT_EQ(*ctx.asked, std::vector<std::int64_t>{16 * 16 * 2});
}

TEST(ImageOperation_Target, TransparencyLockKeepsTheOldAlpha)
{
    OneLayer doc({16, 16}, colorGrid(PixelRect(0, 0, 16, 16), {0.5f, 0.5f, 0.5f, 0.5f}));
    doc.state.update(doc.layer.id, [](LayerNode& n) { n.locks = LayerLocks::transparency; });
    RecordingContext ctx(doc.state);
    RecordingOperation op;
    op.answer = [](const Image&) { return Image::empty(); };
    runSync(ctx->applyImageOperation(doc.layer.id, doc.state, margin(0), op.operation()));
    expectPixel(doc.color().pixel(3, 3), {0, 0, 0, 0.5f});
}

TEST(ImageOperation_Target, LayerWithoutPixelsEntryKeepsTheResult)
{
    OneLayer doc({16, 16}, std::nullopt);
    doc.state.pixels.erase(doc.layer.id);
    RecordingContext ctx(doc.state);
    RecordingOperation op;
    op.answer = [](const Image&) { return Image::solid({0, 0, 1, 1}); };
    runSync(ctx->applyImageOperation(doc.layer.id, doc.state, margin(0), op.operation()));
    ASSERT_TRUE(doc.state.pixels.contains(doc.layer.id));
    expectPixel(doc.color().pixel(15, 15), {0, 0, 1, 1});
}

TEST(ImageOperation_QuickMask, FiltersTheSelectionMaskAndIgnoresTheLayer)
{
    OneLayer doc({32, 32}, colorGrid(PixelRect(0, 0, 32, 32), {1, 0, 0, 1}));
    doc.state.isQuickMaskActive = true;
    RecordingContext ctx(doc.state);
    RecordingOperation op;
    op.answer = [](const Image&) { return Image::solid({0.5f, 0, 0, 1}).cropped(RectF{0, 0, 32, 16}); };
    runSync(ctx->applyImageOperation(LayerID::make(), doc.state, margin(0), op.operation()));
    ASSERT_TRUE(doc.state.selection);
    // Engine rows 0 … 15 are the bottom half of the document.
    EXPECT_NEAR(doc.state.selection->mask.value(4, 20), 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(doc.state.selection->mask.value(4, 4), 0);
    EXPECT_EQ(doc.state.selection->bounds, PixelRect(0, 16, 32, 16));
    expectPixel(doc.color().pixel(4, 20), {1, 0, 0, 1});
    EXPECT_EQ(*ctx.asked, std::vector<std::int64_t>{32 * 32 * 2});
}

TEST(ImageOperation_QuickMask, AnEmptiedMaskStaysAsASelectionWithZeroBounds)
{
    OneLayer doc({32, 32}, std::nullopt);
    doc.state.isQuickMaskActive = true;
    doc.state.selection = Selection(maskGrid(PixelRect(0, 0, 8, 8), 1), PixelRect(0, 0, 8, 8));
    RecordingContext ctx(doc.state);
    RecordingOperation op;
    op.answer = [](const Image&) { return Image::empty(); };
    runSync(ctx->applyImageOperation(doc.layer.id, doc.state, margin(0), op.operation()));
    ASSERT_TRUE(doc.state.selection);
    EXPECT_EQ(doc.state.selection->bounds, PixelRect(0, 0, 0, 0));
}

TEST(ImageOperation_Adjustment, UnknownAndUndecodableFailBeforePixelWork)
{
    OneLayer doc({16, 16}, colorGrid(PixelRect(0, 0, 16, 16), {0.5f, 0.5f, 0.5f, 1}));
    auto gain = std::make_shared<FunctionAdjustment>("test.gain", [](std::array<float, 3> c, const GainParameters& p) {
        return std::array<float, 3>{c[0] * p.gain, c[1] * p.gain, c[2] * p.gain};
    });
    AdjustmentResolver resolver;
    resolver.types["test.gain"] = gain;
    RecordingContext ctx(doc.state, resolver);
    try {
        runSync(ctx->applyAdjustment("test.missing", "{}", doc.layer.id, doc.state));
        ADD_FAILURE();
    } catch (const EditError& e) {
        EXPECT_EQ(e, EditError::missingAdjustment("test.missing"));
    }
    EXPECT_ANY_THROW(runSync(ctx->applyAdjustment("test.gain", "not json", doc.layer.id, doc.state)));
    EXPECT_TRUE(ctx.asked->empty());

    runSync(ctx->applyAdjustment("test.gain", R"({"gain":1.5,"lattice":65,"margin":0,"tag":""})", doc.layer.id,
                                 doc.state));
    expectPixel(doc.color().pixel(2, 2), {0.75f, 0.75f, 0.75f, 1});
}

} // namespace
} // namespace tavrin::core
