// The per-document memory of the layers panel: the mask view's previews and
// modes, and one memory per open document, gone with its document.
#include "Features/Layers/Model/LayerPanelMemory.h"

#include "Core/Editing/SessionTestSupport.h"
#include "Core/Extensibility/NullCommandContext.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::layers;
using core::LayerID;

namespace {

/// Records every preview change: the layer and the grey flag, none for a removal.
struct PreviewRecorder : tavrin::tests::NullCommandContext {
    struct Change {
        LayerID layer;
        std::optional<bool> grayscale;
        bool operator==(const Change&) const = default;
    };
    std::vector<Change> changes;

    void setPreview(const std::optional<core::LayerPreview>& preview, const LayerID& layer) override
    {
        if (preview) {
            EXPECT_EQ(preview->kind(), core::LayerPreview::Kind::maskOverlay);
            changes.push_back({layer, preview->grayscale()});
        } else {
            changes.push_back({layer, std::nullopt});
        }
    }
};

std::shared_ptr<core::DocumentSession> memorySession()
{
    return core::tests::makeSession(core::tests::document({8, 8}, {core::tests::pixelLayer()}));
}

} // namespace

TEST(LayerPanelMemory, ANewMemoryShowsNoMaskAndKeepsNothing)
{
    auto session = memorySession();
    const auto memory = LayerPanelMemory::of(*session);
    EXPECT_FALSE(memory->isShowingMask(std::nullopt));
    EXPECT_FALSE(memory->isShowingMask(LayerID::make()));
    EXPECT_TRUE(memory->maskViewGrayscale);
    EXPECT_TRUE(memory->expandedStyles.empty());
    EXPECT_FALSE(memory->soloLayer);
    EXPECT_FALSE(memory->soloVisibility);
    EXPECT_FALSE(LayerPanelMemory::expandsAllStyleLists());
}

TEST(LayerPanelMemory, ShowingAnotherLayersMaskRemovesTheFirstPreviewBeforeSettingTheNext)
{
    auto session = memorySession();
    const auto memory = LayerPanelMemory::of(*session);
    PreviewRecorder context;
    const LayerID a = LayerID::make(), b = LayerID::make();
    memory->showMask(a, true, context);
    memory->showMask(b, true, context);
    using Change = PreviewRecorder::Change;
    EXPECT_EQ(context.changes, (std::vector<Change>{{a, true}, {a, std::nullopt}, {b, true}}));
    EXPECT_FALSE(memory->isShowingMask(a));
    EXPECT_TRUE(memory->isShowingMask(b));

    // The same layer in the other mode: the new preview replaces the old one.
    context.changes.clear();
    memory->showMask(b, false, context);
    EXPECT_EQ(context.changes, (std::vector<Change>{{b, false}}));
}

TEST(LayerPanelMemory, TogglingSwitchesGreyToOverlayAndThenOffBackToGrey)
{
    auto session = memorySession();
    const auto memory = LayerPanelMemory::of(*session);
    PreviewRecorder context;
    const LayerID layer = LayerID::make();
    memory->toggleMaskView(layer, true, context);
    EXPECT_TRUE(memory->isShowingMask(layer));
    EXPECT_TRUE(memory->maskViewGrayscale);

    memory->toggleMaskView(layer, false, context);
    EXPECT_TRUE(memory->isShowingMask(layer));
    EXPECT_FALSE(memory->maskViewGrayscale);

    memory->toggleMaskView(layer, false, context);
    EXPECT_FALSE(memory->isShowingMask(layer));
    EXPECT_FALSE(memory->maskViewLayer);
    EXPECT_TRUE(memory->maskViewGrayscale);
    using Change = PreviewRecorder::Change;
    EXPECT_EQ(context.changes, (std::vector<Change>{{layer, true}, {layer, false}, {layer, std::nullopt}}));
}

TEST(LayerPanelMemory, SwitchingOffWhileNothingIsShownOnlyStoresTheMode)
{
    auto session = memorySession();
    const auto memory = LayerPanelMemory::of(*session);
    PreviewRecorder context;
    memory->showMask(std::nullopt, false, context);
    EXPECT_TRUE(context.changes.empty());
    EXPECT_FALSE(memory->maskViewGrayscale);
}

TEST(LayerPanelMemory, EachOpenDocumentHasItsOwnMemoryAndAGoneDocumentsMemoryGoesWithIt)
{
    auto first = memorySession();
    auto second = memorySession();
    auto memory = LayerPanelMemory::of(*first);
    EXPECT_EQ(LayerPanelMemory::of(*first), memory);
    PreviewRecorder context;
    const LayerID layer = LayerID::make();
    memory->toggleMaskView(layer, true, context);
    memory->soloLayer = layer;
    memory->expandedStyles.insert(layer);

    const auto other = LayerPanelMemory::of(*second);
    EXPECT_NE(other, memory);
    EXPECT_FALSE(other->isShowingMask(layer));
    EXPECT_FALSE(other->soloLayer);
    EXPECT_TRUE(other->expandedStyles.empty());

    // Once the document goes, its memory goes at the next look-up, and a
    // document opened afterwards starts empty.
    const std::weak_ptr<LayerPanelMemory> kept = memory;
    memory.reset();
    const std::weak_ptr<core::DocumentSession> gone = first;
    first.reset();
    ASSERT_TRUE(gone.expired());
    auto later = memorySession();
    const auto fresh = LayerPanelMemory::of(*later);
    EXPECT_TRUE(kept.expired()) << "the memory of a closed document was kept";
    EXPECT_FALSE(fresh->soloLayer);
    EXPECT_FALSE(fresh->maskViewLayer);
    EXPECT_TRUE(fresh->expandedStyles.empty());
}
