// The layer commands as the menu runs them: the shared enabled rule, the
// recording a command hands its session and always withdraws, the dynamic
// delete title, and the replays of the commands without a dialog.
#include "Features/Layers/Actions/RecordedLayerDialog.h"
#include "Features/Layers/Actions/RecordedLayerSteps.h"
#include "Features/Layers/Commands/LayerCommands.h"
#include "Features/Layers/LayersPackage.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Jobs/Jobs.h"
#include "Core/Model/ColorState.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/UserDefaults.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::layers;
using namespace tavrin::core;
using namespace tavrin::core::tests;

namespace
{

class LayerCommandsOpening : public DocumentOpening
{
public:
    Task<std::shared_ptr<DocumentSession>> newDocument(CanvasInfo, std::optional<RGBAColor>,
                                                       std::optional<std::string>) override
    {
        throw EditError::unsupported("session");
    }
    Task<void> open(std::vector<std::filesystem::path>) override { co_return; }
    Task<void> newDocument(std::shared_ptr<const ImportedDocument>, std::string) override { co_return; }
};

class LayerCommandsContext : public CommandContext
{
public:
    LayerCommandsContext(FeatureRegistry& registry, SettingsStore& settings)
        : registry_(&registry), settings_(&settings)
    {
    }
    DocumentEditing* document() override { return session; }
    FeatureRegistry& registry() override { return *registry_; }
    ColorState& colors() override { return colors_; }
    ViewportModel* viewport() override { return nullptr; }
    SettingsStore& settings() override { return *settings_; }
    JobCenter& jobs() override { return jobs_; }
    DocumentOpening& documents() override { return opening_; }
    void presentSheet(const ViewRequest&) override { ++sheets; }
    std::shared_ptr<PanelWindowHandle> presentPanel(const std::string&, const LocalizedString&,
                                                    const ViewRequest&) override
    {
        return nullptr;
    }
    void presentWindow(const std::string&, const LocalizedString&, const ViewRequest&) override {}
    void showHUD(const LocalizedString&) override {}
    void announce(const std::string&) override {}
    void setPreview(const std::optional<LayerPreview>&, const LayerID&) override {}
    void openSettings(const std::optional<std::string>&) override {}
    void activateTool(const std::string&) override {}
    Task<void> perform(std::string commandID) override { co_await registry_->perform(commandID, *this); }

    DocumentEditing* session = nullptr;
    int sheets = 0;

private:
    FeatureRegistry* registry_;
    SettingsStore* settings_;
    ColorState colors_;
    JobCenter jobs_;
    LayerCommandsOpening opening_;
};

/// The layers package registered and a window over a document of `layers`.
struct LayerCommandsRig {
    std::unique_ptr<UserDefaults> defaults = UserDefaults::temporary();
    SettingsStore settings{*defaults};
    FeatureRegistry registry;
    std::shared_ptr<DocumentSession> session;
    LayerCommandsContext context{registry, settings};

    explicit LayerCommandsRig(DocumentState state)
    {
        LayersPackage::registerIn(registry);
        session = makeSession(std::move(state));
        context.session = session.get();
    }
    bool enabled(const std::string& id) { return registry.isEnabled(id, context); }
    std::exception_ptr run(const std::string& id) { return runCatching(registry.perform(id, context)); }
    std::optional<std::string> title(const std::string& id) { return registry.command(id)->dynamicTitle(context); }
    const HistoryEntry& last() const { return session->history().entries()[session->history().current()]; }
    const DocumentState& state() const { return session->state(); }
};

Selection layerCommandsSelection() { return Selection(maskGrid(PixelRect(0, 0, 4, 4), 1), PixelRect(0, 0, 4, 4)); }

/// Replays `id` on `state` as the action player does; answers the error.
std::exception_ptr layerCommandsReplay(FeatureRegistry& registry, const std::string& id, DocumentState& state,
                                       std::optional<OpaqueContent> parameters = std::nullopt,
                                       RecordedTarget target = RecordedTarget::activeLayer())
{
    EditContext edit(state, {}, {}, {}, {});
    ActionStepContext step(state, &edit, std::move(parameters), std::move(target), &registry, nullptr, nullptr, nullptr,
                           nullptr, nullptr);
    const std::exception_ptr error = runCatching(registry.command(id)->replay(step));
    state = step.state;
    return error;
}

} // namespace

TEST(LayerCommands, NothingIsEnabledWithoutADocument)
{
    LayerCommandsRig rig(document({8, 8}, {pixelLayer("a"), pixelLayer("b")}));
    rig.context.session = nullptr;
    for (const std::string id :
         {"layers.new", "layers.newNoDialog", "layers.newGroup", "layers.newGroupNoDialog", "layers.viaCopy",
          "layers.viaCut", "layers.duplicate", "layers.delete", "layers.deleteHidden", "layers.properties.dialog",
          "layers.rename"}) {
        EXPECT_FALSE(rig.enabled(id)) << id;
        EXPECT_EQ(rig.run(id), nullptr) << id;
    }
    EXPECT_EQ(rig.context.sheets, 0);
}

TEST(LayerCommands, ANewLayerCommitsOneStepThatRecordsTheCommand)
{
    LayerCommandsRig rig(document({8, 8}, {pixelLayer("a")}));
    ASSERT_TRUE(rig.enabled("layers.newNoDialog"));
    ASSERT_EQ(rig.run("layers.newNoDialog"), nullptr);
    EXPECT_EQ(rig.last().title, "New Layer");
    ASSERT_TRUE(rig.last().command);
    EXPECT_EQ(rig.last().command->commandID, "layers.newNoDialog");
    EXPECT_EQ(rig.last().command->target, RecordedTarget::activeLayer());
    EXPECT_EQ(rig.session->nextRecording(), nullptr);
}

TEST(LayerCommands, AFailingRecordableCommandLeavesNothingPending)
{
    DocumentState state = document({8, 8}, {pixelLayer("only")});
    state.setActiveLayer(state.layers[0].id);
    LayerCommandsRig rig(std::move(state));
    // Run directly: the menu would not offer it, the delete being disabled.
    const std::exception_ptr error = runCatching(rig.registry.command("layers.delete")->perform(rig.context));
    EXPECT_TRUE(isEditError(error, EditError::Kind::unsupported));
    EXPECT_EQ(rig.session->nextRecording(), nullptr);
    EXPECT_EQ(rig.state().layers.size(), 1u);
}

TEST(LayerCommands, TheDeleteTitleCountsTopLevelTargets)
{
    const LayerNode inner = pixelLayer("inner");
    const LayerNode group(LayerID::make(), "g", LayerKind::group({inner}, true));
    const LayerNode top = pixelLayer("top");
    struct Case {
        std::vector<LayerID> selected;
        std::optional<std::string> title;
    };
    const std::vector<Case> cases{
        {{top.id, group.id}, "Delete Layers"}, {{inner.id, group.id}, std::nullopt}, {{top.id}, std::nullopt}};
    for (const Case& c : cases) {
        DocumentState state = document({8, 8}, {group, top});
        state.selectedLayerIDs = c.selected;
        state.activeLayerID = c.selected.back();
        LayerCommandsRig rig(std::move(state));
        EXPECT_EQ(rig.title("layers.delete"), c.title);
    }
}

TEST(LayerCommands, ViaCopyAndViaCutFollowTheActiveLayerAndTheSelection)
{
    const LayerNode group(LayerID::make(), "g", LayerKind::group({pixelLayer("x")}, true));
    LayerNode locked = pixelLayer("locked");
    locked.locks = LayerLocks::transparency;
    const LayerNode plain = pixelLayer("plain");
    struct Case {
        LayerID active;
        bool selection;
        bool copy;
        bool cut;
    };
    const std::vector<Case> cases{{group.id, false, true, false},
                                  {group.id, true, false, false},
                                  {locked.id, true, true, false},
                                  {plain.id, true, true, true},
                                  {plain.id, false, true, false}};
    for (const Case& c : cases) {
        DocumentState state = document({8, 8}, {group, locked, plain});
        state.setActiveLayer(c.active);
        if (c.selection) state.selection = layerCommandsSelection();
        EXPECT_EQ(LayerCommands::canCopyToLayer(state), c.copy);
        EXPECT_EQ(LayerCommands::canCutToLayer(state), c.cut);
    }
}

TEST(LayerCommands, ReplayedNewLayerTakesTheNextNumberOfTheWholeTree)
{
    const LayerNode seven = pixelLayer("Layer 7");
    const LayerNode group(LayerID::make(), "g", LayerKind::group({seven}, true));
    LayerCommandsRig rig(document({8, 8}, {}));
    DocumentState state = document({8, 8}, {pixelLayer("Layer 2"), group});
    ASSERT_EQ(layerCommandsReplay(rig.registry, "layers.newNoDialog", state), nullptr);
    EXPECT_EQ(state.findNode(*state.activeLayerID)->name, "Layer 8");

    ASSERT_EQ(layerCommandsReplay(rig.registry, "layers.newGroupNoDialog", state,
                                  OpaqueContent::encoding("layers.groupName", 2, RecordedGroupName{" \n", {}})),
              nullptr);
    EXPECT_EQ(state.findNode(*state.activeLayerID)->name, "Group 1");
}

TEST(LayerCommands, ReplayedDeletesActOnTheTargetsAtReplayTime)
{
    LayerCommandsRig rig(document({8, 8}, {}));
    const LayerNode a = pixelLayer("a");
    const LayerNode b = pixelLayer("b");
    DocumentState state = document({8, 8}, {a, b});
    state.setActiveLayer(b.id);
    ASSERT_EQ(layerCommandsReplay(rig.registry, "layers.delete", state), nullptr);
    ASSERT_EQ(state.layers.size(), 1u);
    EXPECT_EQ(state.layers[0].id, a.id);
    EXPECT_TRUE(
        isEditError(layerCommandsReplay(rig.registry, "layers.deleteHidden", state), EditError::Kind::unsupported));
}

TEST(LayerCommands, DialogCommandsOpenTheSheetOnlyWithWhatTheyActOn)
{
    DocumentState state = document({8, 8}, {pixelLayer("a")});
    state.activeLayerID.reset();
    state.selectedLayerIDs.clear();
    LayerCommandsRig rig(std::move(state));
    for (const std::string id : {"layers.new", "layers.newGroup"}) {
        ASSERT_TRUE(rig.enabled(id)) << id;
        ASSERT_EQ(rig.run(id), nullptr) << id;
    }
    EXPECT_EQ(rig.context.sheets, 2);
    // No active layer: properties and rename are off and open nothing when run.
    for (const std::string id : {"layers.properties.dialog", "layers.rename", "layers.duplicate"}) {
        EXPECT_FALSE(rig.enabled(id)) << id;
        ASSERT_EQ(runCatching(rig.registry.command(id)->perform(rig.context)), nullptr) << id;
    }
    EXPECT_EQ(rig.context.sheets, 3) << "duplicate without targets opens the dialog with an empty name";
    EXPECT_EQ(rig.session->history().entries().size(), 1u);
    EXPECT_EQ(rig.session->nextRecording(), nullptr);
    for (const std::string id : {"layers.new", "layers.newGroup", "layers.duplicate", "layers.properties.dialog",
                                 "layers.rename"})
        EXPECT_TRUE(rig.registry.command(id)->replay) << id;
}

TEST(LayerCommands, DuplicatingSeveralLayersRecordsAStepThatCopiesEveryTargetOnReplay)
{
    const LayerNode a = pixelLayer("a");
    const LayerNode b = pixelLayer("b");
    DocumentState state = document({8, 8}, {a, b});
    state.selectedLayerIDs = {a.id, b.id};
    state.activeLayerID = b.id;
    LayerCommandsRig rig(state);
    ASSERT_TRUE(rig.enabled("layers.duplicate"));
    ASSERT_EQ(rig.run("layers.duplicate"), nullptr);
    EXPECT_EQ(rig.context.sheets, 0);
    EXPECT_EQ(rig.state().layers.size(), 4u);
    EXPECT_EQ(rig.last().title, "Duplicate Layer");
    ASSERT_TRUE(rig.last().command);
    const RecordedCommand recorded = *rig.last().command;
    EXPECT_EQ(recorded.commandID, "layers.duplicate");
    EXPECT_EQ(recorded.target, RecordedTarget::document());
    EXPECT_EQ(recorded.parameters->decode<RecordedLayerDialog>().name, "");
    EXPECT_EQ(rig.session->nextRecording(), nullptr);

    DocumentState other = state;
    ASSERT_EQ(layerCommandsReplay(rig.registry, "layers.duplicate", other, recorded.parameters, recorded.target),
              nullptr);
    ASSERT_EQ(other.layers.size(), 4u);
    EXPECT_EQ(other.layers[1].name, "a copy");
    EXPECT_EQ(other.layers[3].name, "b copy");
}

TEST(LayerCommands, DialogStepsReplayFromTheirPayloadAndNeedOne)
{
    LayerCommandsRig rig(document({8, 8}, {}));
    const LayerNode a = pixelLayer("a");
    DocumentState state = document({8, 8}, {a});
    state.setActiveLayer(a.id);
    const std::exception_ptr missing = layerCommandsReplay(rig.registry, "layers.new", state);
    try {
        std::rethrow_exception(missing);
    } catch (const EditError& error) {
        EXPECT_STREQ(error.what(), "Not supported: step without parameters");
    } catch (...) {
        ADD_FAILURE() << "another error";
    }
    EXPECT_EQ(state.layers.size(), 1u);

    RecordedLayerDialog step;
    step.name = "";
    step.clipped = true;
    ASSERT_EQ(layerCommandsReplay(rig.registry, "layers.new", state,
                                  OpaqueContent::encoding("layers.new", 1, step)),
              nullptr);
    ASSERT_EQ(state.layers.size(), 2u);
    EXPECT_EQ(state.layers[1].name, "Layer 1") << "an empty recorded name takes the next number";
    EXPECT_TRUE(state.layers[1].isClipped);

    step.name = "z";
    EXPECT_TRUE(isEditError(layerCommandsReplay(rig.registry, "layers.rename", state,
                                                OpaqueContent::encoding("layers.rename", 1, step),
                                                RecordedTarget::layerNamed("nobody")),
                            EditError::Kind::layerNamedNotFound));
    ASSERT_EQ(layerCommandsReplay(rig.registry, "layers.rename", state,
                                  OpaqueContent::encoding("layers.rename", 1, step), RecordedTarget::layerNamed("a")),
              nullptr);
    EXPECT_EQ(state.layers[0].name, "z");
}
