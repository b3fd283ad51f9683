// The four step-only layer commands: registered without menu places, never
// enabled, refusing to run outside an action, and replayed on the step's
// working document.
#include "Features/Layers/Commands/StepOnlyCommands.h"

#include "Features/Layers/Actions/RecordedLayerSelection.h"
#include "Features/Layers/Actions/RecordedLayerSteps.h"
#include "Features/Layers/LayersPackage.h"
#include "Features/Layers/Model/LayerMetadata.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Extensibility/Contributions.h"
#include "Core/Extensibility/NullCommandContext.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::layers;
using namespace tavrin::core;
using namespace tavrin::core::tests;
using IDs = std::vector<LayerID>;

namespace {

const std::vector<std::string> stepOnlyIDs{"layers.setLocks", "layers.setLabelColor", "layers.moveToIndex",
                                           "layers.selectLayers"};

std::string stepOnlyMessage(const std::exception_ptr& error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

/// A registry with the layers package, and a document of a background, a
/// group holding "inner", and "top".
struct StepOnly : ::testing::Test {
    FeatureRegistry registry;
    LayerNode background = pixelLayer("Background");
    LayerNode inner = pixelLayer("inner");
    LayerNode group = LayerNode(LayerID::make(), "group", LayerKind::group({inner}, true));
    LayerNode top = pixelLayer("top");
    DocumentState state = document({8, 8}, {background, group, top});

    StepOnly() { LayersPackage::registerIn(registry); }

    /// Replays the command on the document; the step's working value afterwards.
    std::pair<std::exception_ptr, DocumentState> replay(const std::string& id, std::optional<OpaqueContent> parameters,
                                                        RecordedTarget target = RecordedTarget::activeLayer())
    {
        ActionStepContext step(state, nullptr, std::move(parameters), std::move(target), &registry, nullptr, nullptr,
                               nullptr, nullptr, nullptr);
        const std::exception_ptr error = runCatching(registry.command(id)->replay(step));
        return {error, step.state};
    }
    template <class T>
    static OpaqueContent parametersOf(const std::string& id, const T& record)
    {
        return OpaqueContent::encoding(id, 1, record);
    }
};

} // namespace

TEST_F(StepOnly, TheCommandsAreRegisteredWithoutMenuPlacesAndRefuseToRunOutsideAnAction)
{
    tavrin::tests::NullCommandContext context;
    for (const std::string& id : stepOnlyIDs) {
        const CommandDescriptor* command = registry.command(id);
        ASSERT_NE(command, nullptr) << id;
        EXPECT_TRUE(command->isRecordable()) << id;
        EXPECT_FALSE(command->enabled(context)) << id;
        EXPECT_FALSE(command->shortcut) << id;
        for (const MenuItemPlacement& placement : registry.placements()) EXPECT_NE(placement.commandID, id);
        const std::exception_ptr error = runCatching(command->perform(context));
        EXPECT_TRUE(isEditError(error, EditError::Kind::unsupported)) << id;
        EXPECT_EQ(stepOnlyMessage(error).rfind("Not supported: ", 0), 0u) << stepOnlyMessage(error);
    }
    EXPECT_EQ(registry.command("layers.setLocks")->title.resolved(), "Set Layer Locks");
}

TEST_F(StepOnly, ALockSetReplacesTheLayersLocksWhole)
{
    state.setActiveLayer(top.id);
    state.update(top.id, [](LayerNode& n) { n.locks = LayerLocks::pixels | LayerLocks::position; });
    const std::vector<std::pair<std::uint8_t, LayerLocks>> cases{{0, LayerLocks()}, {8, LayerLocks::all},
                                                                 {5, LayerLocks::transparency | LayerLocks::position}};
    for (const auto& [raw, expected] : cases) {
        const auto [error, after] = replay(
            "layers.setLocks",
            parametersOf("layers.setLocks", LayerMetadataCommands::RecordedLayerLocks{LayerLocks(raw)}));
        ASSERT_EQ(error, nullptr) << stepOnlyMessage(error);
        EXPECT_EQ(after.findNode(top.id)->locks, expected) << int(raw);
    }
    const auto [error, after] =
        replay("layers.setLocks", OpaqueContent("layers.setLocks", 1, R"({"locks": 300})"));
    EXPECT_NE(error, nullptr);
    EXPECT_EQ(after.findNode(top.id)->locks, (LayerLocks::pixels | LayerLocks::position));
    EXPECT_EQ(stepOnlyMessage(replay("layers.setLocks", std::nullopt).first), "Not supported: step without parameters");
}

TEST_F(StepOnly, ALabelReplayedOnAGroupLabelsTheGroupItself)
{
    const auto [error, after] =
        replay("layers.setLabelColor",
               parametersOf("layers.setLabelColor", LayerMetadataCommands::RecordedLabelColor{LayerLabelColor::green}),
               RecordedTarget::layerNamed("group"));
    ASSERT_EQ(error, nullptr) << stepOnlyMessage(error);
    EXPECT_EQ(LayerMetadata::labelColor(after.findNode(group.id)), LayerLabelColor::green);
    EXPECT_EQ(LayerMetadata::labelColor(after.findNode(inner.id)), LayerLabelColor::none);
    EXPECT_NE(replay("layers.setLabelColor", OpaqueContent("x", 1, R"({"color": "purple"})")).first, nullptr);
}

TEST_F(StepOnly, MovingToAnIndexClampsAndAnUnmovedLayerSucceeds)
{
    const std::vector<std::pair<std::int64_t, std::vector<std::string>>> cases{
        {1000, {"group", "top", "Background"}}, {-1, {"Background", "group", "top"}}, {0, {"Background", "group", "top"}}};
    for (const auto& [index, expected] : cases) {
        const auto [error, after] = replay("layers.moveToIndex",
                                           parametersOf("layers.moveToIndex", RecordedLayerIndex{index}),
                                           RecordedTarget::layerNamed("Background"));
        ASSERT_EQ(error, nullptr) << stepOnlyMessage(error);
        std::vector<std::string> names;
        for (const LayerNode& node : after.layers) names.push_back(node.name);
        EXPECT_EQ(names, expected) << index;
    }
    EXPECT_EQ(stepOnlyMessage(replay("layers.moveToIndex", std::nullopt).first),
              "Not supported: this step does not say which position the layer should go to");
}

TEST_F(StepOnly, SelectingLayersByModeAndKeepingTheSelectionWhenTargetsAreGone)
{
    state.setActiveLayer(top.id);
    const auto selecting = [&](RecordedLayerSelection::Mode mode, std::vector<RecordedTarget> targets) {
        return replay("layers.selectLayers",
                      parametersOf("layers.layerSelection", RecordedLayerSelection{mode, std::move(targets)}));
    };
    const auto [all, allState] = selecting(RecordedLayerSelection::Mode::all, {});
    ASSERT_EQ(all, nullptr) << stepOnlyMessage(all);
    EXPECT_EQ(allState.selectedLayerIDs, (IDs{group.id, inner.id, top.id}));

    const auto [none, noneState] = selecting(RecordedLayerSelection::Mode::deselect, {});
    ASSERT_EQ(none, nullptr);
    EXPECT_FALSE(noneState.activeLayerID);
    EXPECT_TRUE(noneState.selectedLayerIDs.empty());

    const auto [gone, goneState] =
        selecting(RecordedLayerSelection::Mode::replace, {RecordedTarget::layerNamed("deleted")});
    EXPECT_NE(gone, nullptr);
    EXPECT_EQ(goneState.selectedLayerIDs, IDs{top.id});
    EXPECT_EQ(goneState.activeLayerID, top.id);
    EXPECT_EQ(stepOnlyMessage(replay("layers.selectLayers", std::nullopt).first),
              "Not supported: step without parameters");
    EXPECT_NE(replay("layers.selectLayers", OpaqueContent("x", 1, R"({"mode": "every", "targets": []})")).first,
              nullptr);
}
