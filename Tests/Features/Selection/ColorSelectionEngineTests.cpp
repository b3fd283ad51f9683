// Colour Range, Grow and Similar on real documents with the real colour
// engine: what each selects, that each is one undo step or none, the sample
// the colour range sheet picks from and its preview match.
#include "Features/Selection/Editing/ColorSelectionEngine.h"

#include "Core/Imaging/Image.h"
#include "Features/Selection/Editing/SelectionServices.h"
#include "Features/Selection/Model/SelectionOptions.h"
#include "Features/Selection/Model/SelectionPayloads.h"

#include "SelectionRig.h"

#include <gtest/gtest.h>

namespace tavrin::selection {
namespace {

using core::PixelRect;
using testing::SelectionRig;

const core::RGBAColor patchRed(0.9f, 0.1f, 0.1f, 1);

/// 60 × 40, white, with red patches: A (10, 10, 10, 10), B (40, 10, 10, 10)
/// apart from it, and C (20, 20, 5, 5) touching A only at a corner.
struct PatchDocument {
    SelectionRig rig;
    static inline const PixelRect patchA{10, 10, 10, 10};
    static inline const PixelRect patchB{40, 10, 10, 10};
    static inline const PixelRect patchC{20, 20, 5, 5};

    PatchDocument()
    {
        const core::PixelSize size{60, 40};
        core::TileGrid pixels = core::TileGrid::filled(core::RGBAColor::white, PixelRect(size));
        for (const PixelRect& r : {patchA, patchB, patchC})
            pixels = pixels.writing(core::RGBABuffer{
                r, core::PixelBuffer<core::Float4>(std::size_t(r.width * r.height), patchRed.premultiplied())});
        core::LayerNode node(rig.layer, "Layer", core::LayerKind::pixel());
        core::LayerPixelMap map;
        map[rig.layer] = {pixels, std::nullopt};
        core::DocumentState state(core::CanvasInfo(size, {}, 72), {node}, map, std::nullopt, rig.layer);
        rig.session = core::DocumentSession::make(state, nullptr, nullptr, nullptr, "Patches",
                                                  &testing::selectionRigPool());
        rig.context.session = rig.session.get();
    }

    /// Selects `rects` with `coverage`, as one edit.
    void select(std::vector<PixelRect> rects, float coverage = 1)
    {
        core::TileGrid mask = core::TileGrid::mask(0);
        for (const PixelRect& r : rects)
            mask = mask.writing(core::MaskBuffer{r, std::vector<float>(std::size_t(r.width * r.height), coverage)});
        rig.edit([mask](core::DocumentState& s, core::EditContext& e) -> core::Task<void> {
            co_await e.setSelection(mask, core::SelectionMode::replace, s);
        });
    }
};

TEST(ColorSelectionEngine, GrowAddsConnectedAreasAndSimilarAnyOnTheCanvas)
{
    struct Case {
        const char* command;
        PixelRect expected;
        const char* title;
    };
    const Case cases[] = {{"selection.grow", PatchDocument::patchA, "Grow"},
                          {"selection.similar", PixelRect(10, 10, 40, 15), "Similar"}};
    for (const Case& c : cases) {
        PatchDocument doc;
        doc.select({PixelRect(12, 12, 3, 3)});
        const std::size_t before = doc.rig.entryCount();
        doc.rig.run(c.command);
        ASSERT_EQ(doc.rig.entryCount(), before + 1) << c.command;
        EXPECT_EQ(doc.rig.lastEntry().title, c.title);
        EXPECT_EQ(doc.rig.bounds(), c.expected) << c.command;
        EXPECT_EQ(doc.rig.coverage(19, 19), 1) << c.command;
        EXPECT_EQ(doc.rig.coverage(20, 20), c.expected.contains(20, 20) ? 1 : 0) << c.command; // corner only
        EXPECT_EQ(doc.rig.coverage(30, 5), 0) << c.command;                                          // white
        ASSERT_FALSE(doc.rig.context.announcements.empty());
    }
}

TEST(ColorSelectionEngine, GrowFullySelectsTheSeedsAndLeavesWeakSelectionsAlone)
{
    PatchDocument doc;
    doc.select({PixelRect(12, 12, 3, 3)}, 0.6f);
    doc.rig.run("selection.grow");
    EXPECT_EQ(doc.rig.bounds(), PatchDocument::patchA);
    EXPECT_EQ(doc.rig.coverage(13, 13), 1); // at or above one half: a seed, fully selected

    PatchDocument weak;
    weak.select({PixelRect(12, 12, 3, 3)}, 0.4f);
    const std::size_t before = weak.rig.entryCount();
    for (const bool contiguous : {true, false}) {
        EXPECT_EQ(core::runSync(ColorSelectionEngine::grow(contiguous, 32, *weak.rig.session)),
                  SelectionChange::unchanged());
    }
    EXPECT_EQ(weak.rig.entryCount(), before);
}

TEST(ColorSelectionEngine, NothingToAddOrNoSelectionLeavesNoHistoryEntry)
{
    PatchDocument doc;
    const std::size_t empty = doc.rig.entryCount();
    EXPECT_EQ(core::runSync(ColorSelectionEngine::grow(true, 32, *doc.rig.session)), SelectionChange::unchanged());
    EXPECT_EQ(doc.rig.entryCount(), empty);

    doc.select({PatchDocument::patchA, PatchDocument::patchB, PatchDocument::patchC});
    const std::size_t before = doc.rig.entryCount();
    for (const bool contiguous : {true, false})
        EXPECT_EQ(core::runSync(ColorSelectionEngine::grow(contiguous, 32, *doc.rig.session)),
                  SelectionChange::unchanged())
            << contiguous;
    EXPECT_EQ(doc.rig.entryCount(), before);
}

ColorSample patchSample(core::PointF at, MaskColor color = patchRed.premultiplied())
{
    return {QUuid::createUuid(), color, at};
}

TEST(ColorSelectionEngine, ColorRangeSelectsTheSampledColoursInTheOptionsMode)
{
    PatchDocument doc;
    ColorRangeParameters exclusionsOnly;
    exclusionsOnly.exclusions = {patchSample({15, 15})};
    const std::size_t empty = doc.rig.entryCount();
    EXPECT_EQ(core::runSync(ColorSelectionEngine::colorRange(exclusionsOnly, *doc.rig.session)),
              SelectionChange::unchanged());
    EXPECT_EQ(doc.rig.entryCount(), empty);

    ColorRangeParameters red;
    red.samples = {patchSample({15, 15})};
    const SelectionChange made = core::runSync(ColorSelectionEngine::colorRange(red, *doc.rig.session));
    EXPECT_EQ(made, SelectionChange::changed(PixelRect(10, 10, 40, 15)));
    EXPECT_EQ(doc.rig.lastEntry().title, "Color Range");
    EXPECT_EQ(doc.rig.lastEntry().symbol, "eyedropper");

    // Inverted and added: everything that is not red joins the existing selection.
    doc.select({PixelRect(12, 12, 3, 3)});
    red.options.invert = true;
    red.options.mode = SelectionModeOption::add;
    core::runSync(ColorSelectionEngine::colorRange(red, *doc.rig.session));
    EXPECT_EQ(doc.rig.coverage(13, 13), 1); // selected before
    EXPECT_EQ(doc.rig.coverage(16, 16), 0); // red
    EXPECT_EQ(doc.rig.coverage(0, 0), 1);   // white
    EXPECT_EQ(doc.rig.bounds(), PixelRect(0, 0, 60, 40));
}

TEST(ColorSelectionEngine, RecordedStepsPlayBackWithTheRealEngine)
{
    PatchDocument doc;
    doc.select({PixelRect(12, 12, 3, 3)});
    struct Case {
        core::RecordedCommand step;
        PixelRect expected;
    };
    ColorRangeParameters red;
    red.samples = {patchSample({0.25, 0.375})}; // fractions of the canvas
    const Case cases[] = {
        {core::RecordedCommand::encoding("selection.grow", 1, RecordedGrow{32}, core::RecordedTarget::selection()),
         PatchDocument::patchA},
        {core::RecordedCommand::encoding("selection.similar", 1, RecordedGrow{32}, core::RecordedTarget::selection()),
         PixelRect(10, 10, 40, 15)},
        {core::RecordedCommand::encoding("selection.colorRange", 1, red, core::RecordedTarget::selection()),
         PixelRect(10, 10, 40, 15)},
    };
    for (const Case& c : cases) {
        core::DocumentState working = doc.rig.state();
        core::EditContext edit(working, {}, {}, {});
        core::ActionStepContext step(working, &edit, c.step.parameters, c.step.target, &doc.rig.registry, nullptr,
                                     nullptr, doc.rig.session->renderer().get(), nullptr, nullptr);
        core::runSync(doc.rig.registry.command(c.step.commandID)->replay(step));
        ASSERT_TRUE(step.state.selection) << c.step.commandID;
        EXPECT_EQ(step.state.selection->bounds, c.expected) << c.step.commandID;
    }
}

TEST(ColorSelectionEngine, SampleSizesRoundAndStayAtLeastOnePixel)
{
    struct Case {
        core::PixelSize size;
        double scale;
        core::PixelSize expected;
    };
    const Case cases[] = {{{3000, 2000}, 1024.0 / 3000.0, {1024, 683}},
                          {{6000, 4000}, 0.08, {480, 320}},
                          {{1, 1}, 0.001, {1, 1}},
                          {{5, 3}, 0.5, {3, 2}}}; // 2.5 and 1.5 round away from zero
    for (const Case& c : cases) EXPECT_EQ(ColorSelectionEngine::size(c.size, c.scale), c.expected);
}

TEST(ColorSelectionEngine, TheSheetsSampleIsTheCompositeAtMostMaxSideLong)
{
    SelectionRig big({6000, 4000});
    const SampleImage sample = core::runSync(ColorSelectionEngine::sampleImage(*big.session, 480));
    EXPECT_EQ(sample.width, 480);
    EXPECT_EQ(sample.height, 320);
    EXPECT_DOUBLE_EQ(sample.scale, 0.08);
    ASSERT_EQ(sample.pixels.size(), 480u * 320u);
    EXPECT_NEAR(sample.pixels[480 * 160 + 240][0], 1, 1e-3); // white

    PatchDocument doc;
    const SampleImage whole = core::runSync(ColorSelectionEngine::sampleImage(*doc.rig.session, 480));
    EXPECT_EQ(whole.width, 60); // never enlarged
    EXPECT_EQ(whole.scale, 1);
    for (std::size_t i = 0; i < 4; ++i) // stored as half floats
        EXPECT_NEAR(whole.pixels[std::size_t(15 * 60 + 15)][i], patchRed.premultiplied()[i], 1e-3);
}

TEST(ColorSelectionEngine, PreviewMatchWorksInTheSamplesPixels)
{
    PatchDocument doc;
    const SampleImage sample = core::runSync(ColorSelectionEngine::sampleImage(*doc.rig.session, 30));
    ASSERT_EQ(sample.width, 30);
    ColorRangeParameters p;
    p.options.invert = true;
    EXPECT_EQ(ColorSelectionEngine::previewMatch(p, sample, {60, 40}), ColorMask(30 * 20, 0)); // no samples
    EXPECT_TRUE(ColorSelectionEngine::previewMatch(p, SampleImage{}, {60, 40}).empty());

    // Localized around a point of patch A (document pixels): patch B stays out.
    p.options.invert = false;
    p.options.localized = true;
    p.options.range = 10; // 7.2 document pixels, 3.6 sample pixels
    p.samples = {patchSample({15, 15}, sample.pixels[std::size_t(7 * 30 + 7)])};
    const ColorMask match = ColorSelectionEngine::previewMatch(p, sample, {60, 40});
    EXPECT_EQ(match[std::size_t(7 * 30 + 7)], 255);
    EXPECT_EQ(match[std::size_t(7 * 30 + 22)], 0); // patch B
    EXPECT_EQ(match[std::size_t(0)], 0);
}

TEST(ColorSelectionEngine, BandedThresholdEqualsTheWholeCanvasRender)
{
    const std::int64_t w = 37, h = 23;
    std::vector<float> floats;
    for (std::int64_t i = 0; i < w * h; ++i) {
        const float v = float((i * 7919) % 101) / 100.0f;
        floats.insert(floats.end(), {v, 1 - v, 0, 1});
    }
    const core::Image image = core::Image::fromPixels(floats, PixelRect(0, 0, w, h));
    ColorMask whole(std::size_t(w * h));
    for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = floats[i * 4] >= 0.5f ? 255 : 0;
    for (const std::int64_t budget : {w * 5, w, std::int64_t(1), ColorMaskEngine::bandBudget})
        EXPECT_EQ(ColorSelectionEngine::selectedPixels(image, w, h, budget), whole) << budget;
}

} // namespace
} // namespace tavrin::selection
