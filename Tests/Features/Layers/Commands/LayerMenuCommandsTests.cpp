// The Layer menu's structure, mask, style and fill commands, the layer
// context menu and Paste Into, as the menus run them and as played actions
// replay them.
#include "Features/Layers/Actions/RecordedLayerSteps.h"
#include "Features/Layers/Commands/LayerCommands.h"
#include "Features/Layers/Content/GradientFillModel.h"
#include "Features/Layers/Content/SolidFillModel.h"
#include "Features/Layers/LayersPackage.h"
#include "Features/Layers/Model/LayerPanelMemory.h"
#include "Features/Layers/Styles/LayerStyleClipboard.h"
#include "Features/Layers/Styles/LayerStyleOps.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Jobs/Jobs.h"
#include "Core/Model/ColorState.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/AutomationEnvironment.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"
#include "Core/Support/Pasteboard.h"
#include "Core/Support/UserDefaults.h"
#include "UI/Hosts/RegistryMenus.h"

#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::layers;
using namespace tavrin::core;
using namespace tavrin::core::tests;

namespace
{

class MenuCommandsOpening : public DocumentOpening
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

class MenuCommandsContext : public CommandContext
{
public:
    MenuCommandsContext(FeatureRegistry& registry, SettingsStore& settings) : registry_(&registry), settings_(&settings)
    {
    }
    DocumentEditing* document() override { return session; }
    FeatureRegistry& registry() override { return *registry_; }
    ColorState& colors() override { return colors_; }
    ViewportModel* viewport() override { return nullptr; }
    SettingsStore& settings() override { return *settings_; }
    JobCenter& jobs() override { return jobs_; }
    DocumentOpening& documents() override { return opening_; }
    void presentSheet(const ViewRequest&) override {}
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

private:
    FeatureRegistry* registry_;
    SettingsStore* settings_;
    ColorState colors_;
    JobCenter jobs_;
    MenuCommandsOpening opening_;
};

/// Counts what the document's recorder is handed.
class MenuCommandsRecorder : public SessionRecorder
{
public:
    bool isRecording() const override { return recording; }
    void recordCommand(std::shared_ptr<const RecordedCommand> command) override { commands.push_back(command); }
    void recordNotRecordable(const std::string&) override {}
    void recordStep(std::shared_ptr<const ActionStep>) override {}
    void recordSelectLayer(const DocumentState&, const LayerID&) override {}

    bool recording = false;
    std::vector<std::shared_ptr<const RecordedCommand>> commands;
};

/// The layers package and a window over a document of `state`.
struct MenuCommandsRig {
    std::unique_ptr<UserDefaults> defaults = UserDefaults::temporary();
    SettingsStore settings{*defaults};
    FeatureRegistry registry;
    std::shared_ptr<DocumentSession> session;
    MenuCommandsContext context{registry, settings};

    explicit MenuCommandsRig(DocumentState state)
    {
        LayersPackage::registerIn(registry);
        session = makeSession(std::move(state));
        context.session = session.get();
    }
    bool enabled(const std::string& id) { return registry.isEnabled(id, context); }
    std::exception_ptr run(const std::string& id) { return runCatching(registry.perform(id, context)); }
    /// Runs the command's perform even when the menu would not offer it.
    std::exception_ptr force(const std::string& id)
    {
        return runCatching(registry.command(id)->perform(context));
    }
    std::string title(const std::string& id) { return registry.command(id)->menuTitle(context); }
    std::size_t steps() const { return session->history().entries().size(); }
    const HistoryEntry& last() const { return session->history().entries()[session->history().current()]; }
    const DocumentState& state() const { return session->state(); }
};

/// Replays `id` on `state` as the action player does; answers the error.
std::exception_ptr menuCommandsReplay(FeatureRegistry& registry, const std::string& id, DocumentState& state,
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

std::string menuCommandsMessage(const std::exception_ptr& error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

LayerNode menuCommandsHidden(std::string name)
{
    LayerNode node = pixelLayer(std::move(name));
    node.isVisible = false;
    return node;
}

DocumentState menuCommandsSelecting(DocumentState state, std::vector<LayerID> ids)
{
    state.selectedLayerIDs = ids;
    state.activeLayerID = ids.back();
    return state;
}

OpaqueContent menuCommandsStyle(double offset)
{
    return OpaqueContent::encoding("example.offsetStyle", 1, Json{{"dx", offset}});
}

bool menuCommandsPlaced(const FeatureRegistry& registry, const std::string& id)
{
    for (const MenuItemPlacement& placement : registry.placements())
        if (placement.commandID == id) return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------- structure

TEST(LayerStructureCommands, TheShortcutsAreTheDesktopOnes)
{
    MenuCommandsRig rig(document({8, 8}, {pixelLayer("a")}));
    const std::vector<std::pair<std::string, std::string>> cases{
        {"layers.group", "Ctrl+G"},          {"layers.ungroup", "Ctrl+Shift+G"},
        {"layers.bringToFront", "Ctrl+Shift+]"}, {"layers.bringForward", "Ctrl+]"},
        {"layers.sendBackward", "Ctrl+["},   {"layers.sendToBack", "Ctrl+Shift+["},
        {"layers.lockAll", "Ctrl+/"},        {"layers.mergeDown", "Ctrl+E"},
        {"layers.mergeVisible", "Ctrl+Shift+E"}, {"layers.selectAll", "Ctrl+Alt+A"},
        {"layers.selectAbove", "Alt+]"},     {"layers.selectBelow", "Alt+["},
        {"layers.clippingMask", "Ctrl+Alt+G"}, {"layers.pasteInto", "Ctrl+Alt+Shift+V"}};
    for (const auto& [id, text] : cases) {
        const CommandDescriptor* command = rig.registry.command(id);
        ASSERT_TRUE(command && command->shortcut) << id;
        EXPECT_EQ(command->shortcut->displayText(), text) << id;
    }
}

TEST(LayerStructureCommands, GroupingTheActiveLayerIsOneRecordedStep)
{
    DocumentState state = document({8, 8}, {pixelLayer("a"), pixelLayer("b")});
    state.setActiveLayer(state.layers[1].id);
    MenuCommandsRig rig(std::move(state));
    ASSERT_EQ(rig.run("layers.group"), nullptr);
    EXPECT_EQ(rig.last().title, "Group Layers");
    ASSERT_TRUE(rig.last().command);
    EXPECT_EQ(rig.last().command->commandID, "layers.group");
    ASSERT_EQ(rig.state().layers.size(), 2u);
    EXPECT_TRUE(rig.state().layers[1].kind.isGroup());
}

TEST(LayerStructureCommands, HideLayersReadsShowLayersWhileEveryTargetIsHidden)
{
    struct Case {
        bool firstHidden, secondHidden;
        std::string title;
        bool visibleAfter;
    };
    const std::vector<Case> cases{{true, true, "Show Layers", true},
                                  {true, false, "Hide Layers", false},
                                  {false, false, "Hide Layers", false}};
    for (const Case& c : cases) {
        const LayerNode a = c.firstHidden ? menuCommandsHidden("a") : pixelLayer("a");
        const LayerNode b = c.secondHidden ? menuCommandsHidden("b") : pixelLayer("b");
        MenuCommandsRig rig(menuCommandsSelecting(document({8, 8}, {a, b, pixelLayer("c")}), {a.id, b.id}));
        EXPECT_EQ(rig.title("layers.toggleHidden"), c.title);
        ASSERT_EQ(rig.run("layers.toggleHidden"), nullptr);
        EXPECT_EQ(rig.state().layers[0].isVisible, c.visibleAfter);
        EXPECT_EQ(rig.state().layers[1].isVisible, c.visibleAfter);
        EXPECT_TRUE(rig.state().layers[2].isVisible) << "not a target";
        ASSERT_TRUE(rig.last().command);
        EXPECT_EQ(rig.last().command->parameters->decode<RecordedVisibility>().isVisible, c.visibleAfter);
    }
    MenuCommandsRig none(document({8, 8}, {}));
    EXPECT_FALSE(none.enabled("layers.toggleHidden"));
    EXPECT_EQ(none.title("layers.toggleHidden"), "Hide Layers");
}

TEST(LayerStructureCommands, ARecordedHideReplaysOnEveryTargetOrOnTheNamedLayer)
{
    const LayerNode a = pixelLayer("a");
    const LayerNode b = pixelLayer("b");
    const LayerNode c = pixelLayer("c");
    MenuCommandsRig rig(document({8, 8}, {pixelLayer("x")}));
    const OpaqueContent hide = OpaqueContent::encoding("layers.visibility", 1, RecordedVisibility{false});
    struct Case {
        RecordedTarget target;
        std::vector<bool> visible;
    };
    const std::vector<Case> cases{{RecordedTarget::activeLayer(), {false, false, true}},
                                  {RecordedTarget::document(), {false, false, true}},
                                  {RecordedTarget::layerNamed("c"), {true, true, false}}};
    for (const Case& k : cases) {
        DocumentState state = menuCommandsSelecting(document({8, 8}, {a, b, c}), {a.id, b.id});
        ASSERT_EQ(menuCommandsReplay(rig.registry, "layers.toggleHidden", state, hide, k.target), nullptr);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(state.layers[i].isVisible, k.visible[i]) << i;
        // The recorded value, not a toggle: a second replay changes nothing.
        ASSERT_EQ(menuCommandsReplay(rig.registry, "layers.toggleHidden", state, hide, k.target), nullptr);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(state.layers[i].isVisible, k.visible[i]) << i;
    }
}

TEST(LayerStructureCommands, MergeDownNamesWhatItMergesAndRefusesALockedLayerBelow)
{
    const LayerNode a = pixelLayer("a");
    const LayerNode b = pixelLayer("b");
    LayerNode locked = pixelLayer("locked");
    locked.locks = LayerLocks::pixels;
    const LayerNode group(LayerID::make(), "g", LayerKind::group({pixelLayer("inner")}, true));
    struct Case {
        DocumentState state;
        bool enabled;
        std::string title;
    };
    std::vector<Case> cases{
        {menuCommandsSelecting(document({8, 8}, {a, b}), {a.id, b.id}), true, "Merge Layers"},
        {menuCommandsSelecting(document({8, 8}, {a, group}), {group.id}), true, "Merge Group"},
        {menuCommandsSelecting(document({8, 8}, {a, b}), {b.id}), true, "Merge Down"},
        {menuCommandsSelecting(document({8, 8}, {locked, b}), {b.id}), false, "Merge Down"}};
    for (Case& c : cases) {
        MenuCommandsRig rig(std::move(c.state));
        EXPECT_EQ(rig.enabled("layers.mergeDown"), c.enabled) << c.title;
        EXPECT_EQ(rig.title("layers.mergeDown"), c.title);
    }
}

TEST(LayerStructureCommands, MergeVisibleLooksAtTopLevelLayersOnly)
{
    LayerNode hiddenGroup(LayerID::make(), "g", LayerKind::group({pixelLayer("shown inside")}, true));
    hiddenGroup.isVisible = false;
    MenuCommandsRig hidden(document({8, 8}, {menuCommandsHidden("a"), hiddenGroup}));
    EXPECT_FALSE(hidden.enabled("layers.mergeVisible"));
    EXPECT_FALSE(hidden.enabled("layers.mergeVisibleToNew"));
    MenuCommandsRig shown(document({8, 8}, {menuCommandsHidden("a"), pixelLayer("b")}));
    EXPECT_TRUE(shown.enabled("layers.mergeVisible"));
}

TEST(LayerStructureCommands, LockLayerIsCheckedExactlyWhenTheTargetsAreFullyLocked)
{
    LayerNode a = pixelLayer("a");
    a.locks = LayerLocks::all;
    LayerNode b = pixelLayer("b");
    MenuCommandsRig partly(menuCommandsSelecting(document({8, 8}, {a, b}), {a.id, b.id}));
    const auto checked = [](MenuCommandsRig& rig) {
        return rig.registry.command("layers.lockAll")->state(rig.context) == MenuItemState::on();
    };
    EXPECT_FALSE(checked(partly));
    ASSERT_EQ(partly.run("layers.lockAll"), nullptr);
    EXPECT_TRUE(checked(partly));
    partly.context.session = nullptr;
    EXPECT_FALSE(checked(partly));
}

TEST(LayerStructureCommands, SelectingLayersAddsNoUndoStepAndNoRecording)
{
    const LayerNode a = pixelLayer("a");
    const LayerNode b = pixelLayer("b");
    DocumentState state = document({8, 8}, {a, b});
    state.setActiveLayer(a.id);
    MenuCommandsRig rig(std::move(state));
    const std::size_t before = rig.steps();
    const std::vector<std::pair<std::string, std::optional<LayerID>>> cases{{"layers.selectAbove", b.id},
                                                                            {"layers.selectBelow", a.id},
                                                                            {"layers.selectNone", std::nullopt}};
    for (const auto& [id, active] : cases) {
        ASSERT_EQ(rig.run(id), nullptr) << id;
        EXPECT_EQ(rig.state().activeLayerID, active) << id;
        EXPECT_EQ(rig.steps(), before) << id;
        EXPECT_EQ(rig.session->nextRecording(), nullptr) << id;
        EXPECT_FALSE(rig.registry.command(id)->isRecordable()) << id;
    }
    EXPECT_FALSE(rig.enabled("layers.selectNone"));
    ASSERT_EQ(rig.run("layers.selectAll"), nullptr);
    EXPECT_EQ(rig.state().selectedLayerIDs.size(), 2u);
    EXPECT_EQ(rig.steps(), before);
}

// ---------------------------------------------------------------- masks

TEST(LayerMaskCommands, AddLayerMaskIsOfferedUntilTheLayerHasMaskPixels)
{
    LayerNode infoOnly = pixelLayer("info only");
    infoOnly.mask = LayerMaskInfo{};
    DocumentState state = document({8, 8}, {infoOnly});
    state.setActiveLayer(infoOnly.id);
    MenuCommandsRig rig(std::move(state));
    EXPECT_TRUE(rig.enabled("layers.mask.add"));
    for (const std::string id : {"layers.mask.toggle", "layers.mask.invert", "layers.mask.delete",
                                 "layers.mask.editTarget", "layers.mask.view"})
        EXPECT_FALSE(rig.enabled(id)) << id;
}

TEST(LayerMaskCommands, AddLayerMaskReplaysWithTheSelectionOfTheMoment)
{
    MenuCommandsRig rig(document({8, 8}, {pixelLayer("x")}));
    for (const bool selection : {true, false}) {
        DocumentState state = document({8, 8}, {pixelLayer("a")});
        state.setActiveLayer(state.layers[0].id);
        if (selection) state.selection = Selection(maskGrid(PixelRect(0, 0, 4, 4), 1), PixelRect(0, 0, 4, 4));
        ASSERT_EQ(menuCommandsReplay(rig.registry, "layers.mask.add", state), nullptr);
        const LayerID id = state.layers[0].id;
        ASSERT_TRUE(LayerOps::hasMask(id, state));
        const TileGrid& mask = *state.pixels.at(id).mask;
        EXPECT_FLOAT_EQ(mask.value(1, 1), 1.0f);
        EXPECT_FLOAT_EQ(mask.value(6, 6), selection ? 0.0f : 1.0f);
    }
}

TEST(LayerMaskCommands, TheToggleReplayedTwiceRestoresAndItsTitleFollowsTheMask)
{
    LayerNode masked = pixelLayer("masked");
    masked.mask = LayerMaskInfo{};
    DocumentState state = document({8, 8}, {masked});
    state.pixels[masked.id].mask = TileGrid::mask(1);
    state.setActiveLayer(masked.id);
    MenuCommandsRig rig(state);
    EXPECT_EQ(rig.title("layers.mask.toggle"), "Disable");
    ASSERT_EQ(menuCommandsReplay(rig.registry, "layers.mask.toggle", state), nullptr);
    EXPECT_FALSE(state.findNode(masked.id)->mask->isEnabled);
    ASSERT_EQ(menuCommandsReplay(rig.registry, "layers.mask.toggle", state), nullptr);
    EXPECT_TRUE(state.findNode(masked.id)->mask->isEnabled);
    ASSERT_EQ(rig.run("layers.mask.toggle"), nullptr);
    EXPECT_EQ(rig.title("layers.mask.toggle"), "Enable");
}

TEST(LayerMaskCommands, EditMaskAndShowMaskChangeTheViewWithoutUndoSteps)
{
    LayerNode masked = pixelLayer("masked");
    masked.mask = LayerMaskInfo{};
    DocumentState state = document({8, 8}, {masked});
    state.pixels[masked.id].mask = TileGrid::mask(1);
    state.setActiveLayer(masked.id);
    MenuCommandsRig rig(std::move(state));
    const std::size_t before = rig.steps();
    EXPECT_EQ(rig.title("layers.mask.editTarget"), "Edit Mask");
    ASSERT_EQ(rig.run("layers.mask.editTarget"), nullptr);
    EXPECT_EQ(rig.state().activeEditTarget, LayerEditTarget::mask);
    EXPECT_EQ(rig.title("layers.mask.editTarget"), "Edit Layer Pixels");
    ASSERT_EQ(rig.run("layers.mask.editTarget"), nullptr);
    EXPECT_EQ(rig.state().activeEditTarget, LayerEditTarget::pixels);

    const auto shown = [&rig] {
        return rig.registry.command("layers.mask.view")->state(rig.context) == MenuItemState::on();
    };
    EXPECT_FALSE(shown());
    ASSERT_EQ(rig.run("layers.mask.view"), nullptr);
    EXPECT_TRUE(shown());
    ASSERT_EQ(rig.run("layers.mask.view"), nullptr);
    EXPECT_FALSE(shown());
    EXPECT_EQ(rig.steps(), before);
}

TEST(LayerMaskCommands, TakingAMaskOverIsAStepOnly)
{
    MenuCommandsRig rig(document({8, 8}, {pixelLayer("a")}));
    EXPECT_FALSE(rig.enabled("layers.mask.duplicateFrom"));
    EXPECT_FALSE(menuCommandsPlaced(rig.registry, "layers.mask.duplicateFrom"));
    EXPECT_EQ(menuCommandsMessage(rig.force("layers.mask.duplicateFrom")),
              "Not supported: a mask is taken over from another layer by Alt-dragging its thumbnail in the Layers "
              "panel; this command only exists as an action step");
    DocumentState state = rig.state();
    state.setActiveLayer(state.layers[0].id);
    const OpaqueContent missing =
        OpaqueContent::encoding("layers.mask.duplicateFrom", 1, RecordedMaskTransfer{RecordedTarget::layerFromTop(5)});
    const std::exception_ptr error = menuCommandsReplay(rig.registry, "layers.mask.duplicateFrom", state, missing);
    EXPECT_TRUE(error != nullptr);
}

TEST(LayerMaskCommands, ClippingStepsRecordTheOutcomeAndClipTheFirstListedLayer)
{
    LayerNode bottom = pixelLayer("bottom");
    LayerNode clipped = pixelLayer("clipped");
    clipped.isClipped = true;
    DocumentState state = document({8, 8}, {bottom, clipped});
    state.setActiveLayer(clipped.id);
    MenuCommandsRig rig(state);
    EXPECT_EQ(rig.title("layers.clippingMask"), "Release Clipping Mask");
    ASSERT_EQ(rig.run("layers.clippingMask"), nullptr);
    ASSERT_TRUE(rig.last().command && rig.last().command->parameters);
    const OpaqueContent recorded = *rig.last().command->parameters;
    EXPECT_FALSE(recorded.decode<RecordedClipping>().isClipped);
    ASSERT_EQ(menuCommandsReplay(rig.registry, "layers.clippingMask", state, recorded), nullptr);
    EXPECT_FALSE(state.findNode(clipped.id)->isClipped);
    ASSERT_EQ(menuCommandsReplay(rig.registry, "layers.clippingMask", state, recorded), nullptr);
    EXPECT_FALSE(state.findNode(clipped.id)->isClipped);

    // Without parameters the step toggles.
    ASSERT_EQ(menuCommandsReplay(rig.registry, "layers.clippingMask", state), nullptr);
    EXPECT_TRUE(state.findNode(clipped.id)->isClipped);

    const OpaqueContent clip = OpaqueContent::encoding("layers.clipping", 1, RecordedClipping{true});
    DocumentState named = document({8, 8}, {pixelLayer("low"), pixelLayer("high")});
    ASSERT_EQ(menuCommandsReplay(rig.registry, "layers.clippingMask", named, clip, RecordedTarget::layerNamed("high")),
              nullptr);
    EXPECT_TRUE(named.layers[1].isClipped);
    EXPECT_FALSE(named.layers[0].isClipped);
    const std::exception_ptr lowest =
        menuCommandsReplay(rig.registry, "layers.clippingMask", named, clip, RecordedTarget::layerNamed("low"));
    EXPECT_EQ(menuCommandsMessage(lowest), "Not supported: there is no layer below this one");
}

// ---------------------------------------------------------------- styles

TEST(LayerStyleCommands, CopiedStylesPasteIntoAnotherDocumentWithTheHiddenOneHidden)
{
    LayerNode styled = pixelLayer("styled");
    LayerStyleOps::store({{menuCommandsStyle(1), true}, {menuCommandsStyle(2), false}, {menuCommandsStyle(3), true}},
                         styled);
    DocumentState from = document({8, 8}, {styled});
    from.setActiveLayer(styled.id);
    MenuCommandsRig source(std::move(from));
    auto recorder = std::make_shared<MenuCommandsRecorder>();
    source.session->actionRecorder = recorder;
    const std::size_t before = source.steps();
    ASSERT_EQ(source.run("layers.style.copy"), nullptr);
    EXPECT_EQ(source.steps(), before);
    EXPECT_TRUE(recorder->commands.empty()) << "not recording";
    recorder->recording = true;
    ASSERT_EQ(source.run("layers.style.copy"), nullptr);
    ASSERT_EQ(recorder->commands.size(), 1u);
    EXPECT_EQ(recorder->commands[0]->commandID, "layers.style.copy");
    EXPECT_EQ(source.steps(), before);

    DocumentState to = document({8, 8}, {pixelLayer("plain")});
    to.setActiveLayer(to.layers[0].id);
    MenuCommandsRig target(std::move(to));
    ASSERT_TRUE(target.enabled("layers.style.paste"));
    ASSERT_EQ(target.run("layers.style.paste"), nullptr);
    EXPECT_EQ(target.last().title, "Paste Layer Style");
    const LayerStyleOps::StyleList pasted = LayerStyleOps::combined(target.state().layers[0]);
    ASSERT_EQ(pasted.size(), 3u);
    EXPECT_TRUE(pasted[0].isEnabled);
    EXPECT_FALSE(pasted[1].isEnabled);
    EXPECT_EQ(pasted[1].content, menuCommandsStyle(2));

    // The recorded paste carries its own list; the clipboard of the moment is
    // used only when the step says so.
    ASSERT_TRUE(target.last().command && target.last().command->parameters);
    const OpaqueContent recorded = *target.last().command->parameters;
    LayerStyleClipboard::setStored({{menuCommandsStyle(9), true}});
    RecordedLayerStyles fromClipboard;
    fromClipboard.usesClipboard = true;
    struct Case {
        OpaqueContent parameters;
        std::size_t count;
    };
    const std::vector<Case> cases{
        {recorded, 3}, {OpaqueContent::encoding("layers.styles", 1, fromClipboard), 1}};
    for (const Case& c : cases) {
        DocumentState replayed = document({8, 8}, {pixelLayer("p")});
        replayed.setActiveLayer(replayed.layers[0].id);
        ASSERT_EQ(menuCommandsReplay(target.registry, "layers.style.paste", replayed, c.parameters), nullptr);
        EXPECT_EQ(LayerStyleOps::combined(replayed.layers[0]).size(), c.count);
    }
}

TEST(LayerStyleCommands, HideAllEffectsTurnsIntoShowAllEffectsUnderOneUndoTitle)
{
    LayerNode styled = pixelLayer("styled");
    LayerStyleOps::store({{menuCommandsStyle(1), true}, {menuCommandsStyle(2), true}}, styled);
    DocumentState state = document({8, 8}, {styled});
    state.setActiveLayer(styled.id);
    MenuCommandsRig rig(std::move(state));
    EXPECT_EQ(rig.title("layers.style.disableAll"), "Hide All Effects");
    ASSERT_EQ(rig.run("layers.style.disableAll"), nullptr);
    EXPECT_EQ(rig.last().title, "Hide All Effects");
    EXPECT_TRUE(rig.state().layers[0].effects->empty());
    EXPECT_EQ(rig.title("layers.style.disableAll"), "Show All Effects");
    ASSERT_EQ(rig.run("layers.style.disableAll"), nullptr);
    EXPECT_EQ(rig.last().title, "Hide All Effects");
    EXPECT_EQ(rig.state().layers[0].effects->size(), 2u);
}

// ---------------------------------------------------------------- fill layers

TEST(LayerFillCommands, OnlySolidColorIsEverOffered)
{
    MenuCommandsRig rig(document({8, 8}, {}));
    EXPECT_TRUE(rig.enabled("layers.newFillSolid"));
    EXPECT_TRUE(menuCommandsPlaced(rig.registry, "layers.newFillSolid"));
    for (const std::string id : {"layers.newFillGradient", "layers.setFill"}) {
        EXPECT_FALSE(rig.enabled(id)) << id;
        EXPECT_FALSE(menuCommandsPlaced(rig.registry, id)) << id;
        EXPECT_TRUE(isEditError(rig.force(id), EditError::Kind::unsupported)) << id;
    }
}

TEST(LayerFillCommands, AGradientFillStepSanitizesWhatItWasGiven)
{
    MenuCommandsRig rig(document({8, 8}, {}));
    RecordedGradientFill recorded;
    recorded.gradient = GradientFillModel::defaultModel();
    recorded.blendMode = LayerBlendMode::passThrough;
    recorded.opacity = 1.5f;
    DocumentState state = document({8, 8}, {pixelLayer("a")});
    const OpaqueContent parameters = OpaqueContent::encoding("layers.newFillGradient", 1, recorded);
    ASSERT_EQ(menuCommandsReplay(rig.registry, "layers.newFillGradient", state, parameters), nullptr);
    const std::optional<LayerNode> made = state.activeLayer();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, "Gradient Fill 1");
    EXPECT_EQ(made->opacity, 1.0f);
    EXPECT_EQ(made->blendMode, LayerBlendMode::normal);
    ASSERT_TRUE(made->kind.payload());
    EXPECT_EQ(made->kind.payload()->typeID, "layers.fillGradient");
}

TEST(LayerFillCommands, AFillChangeNeedsTheRightKindOfFillLayer)
{
    MenuCommandsRig rig(document({8, 8}, {}));
    DocumentState state = document({8, 8}, {pixelLayer("pixels")});
    RecordedFillChange colour;
    colour.color = RGBAColor{1, 0, 0, 1};
    const std::exception_ptr error = menuCommandsReplay(
        rig.registry, "layers.setFill", state, OpaqueContent::encoding("layers.setFill", 1, colour),
        RecordedTarget::layerNamed("pixels"));
    EXPECT_EQ(menuCommandsMessage(error), "Not supported: this step needs a solid colour fill layer");

    RecordedGradientFill recorded;
    recorded.gradient = GradientFillModel::defaultModel();
    recorded.name = "gradient";
    ASSERT_EQ(menuCommandsReplay(rig.registry, "layers.newFillGradient", state,
                                 OpaqueContent::encoding("layers.newFillGradient", 1, recorded)),
              nullptr);
    RecordedFillChange both = colour;
    both.gradient = GradientFillModel::defaultModel();
    both.gradient->isReversed = !both.gradient->isReversed;
    ASSERT_EQ(menuCommandsReplay(rig.registry, "layers.setFill", state,
                                 OpaqueContent::encoding("layers.setFill", 1, both), RecordedTarget::layerNamed("gradient")),
              nullptr);
    EXPECT_EQ(state.activeLayer()->kind.payload()->decode<GradientFillModel>().isReversed, both.gradient->isReversed);
}

// ---------------------------------------------------------------- context menu and paste into

TEST(LayerContextMenu, TheSectionsReadInTheirOrder)
{
    DocumentState state = document({8, 8}, {pixelLayer("a")});
    state.setActiveLayer(state.layers[0].id);
    MenuCommandsRig rig(std::move(state));
    std::vector<std::string> ids;
    for (const ui::RegistryMenuEntry& entry : ui::RegistryMenus::entries("context.layer", rig.registry, rig.context)) {
        ids.push_back(entry.id());
        for (const ui::RegistryMenuEntry& inner : entry.entries) ids.push_back("  " + inner.id());
    }
    const std::vector<std::string> expected{"layers.properties.dialog",
                                            "layers.duplicate",
                                            "layers.delete",
                                            "layers.rename",
                                            "layers.clippingMask",
                                            "layers.style.edit",
                                            "layers.style.deleteAll",
                                            "sub:Rasterize",
                                            "  layers.rasterize",
                                            "layers.mergeDown",
                                            "layers.selectionFromTransparency",
                                            "sep:1",
                                            "layers.mask.add",
                                            "layers.mask.editTarget",
                                            "layers.mask.view",
                                            "sub:Layer Mask",
                                            "  layers.mask.toggle",
                                            "  layers.mask.invert",
                                            "  layers.mask.apply",
                                            "  layers.mask.delete"};
    EXPECT_EQ(ids, expected);
}

TEST(LayerContextMenu, PasteIntoWantsASelectionAndAnImage)
{
    Pasteboard& board = AutomationEnvironment::pasteboard();
    struct Case {
        bool selection;
        bool image;
        bool enabled;
    };
    const std::vector<Case> cases{{true, false, false}, {false, true, false}, {true, true, true}};
    for (const Case& c : cases) {
        auto data = std::make_unique<QMimeData>();
        data->setText(QStringLiteral("only text"));
        if (c.image) {
            QImage image(2, 2, QImage::Format_ARGB32);
            image.fill(Qt::red);
            data->setImageData(image);
        }
        board.setMimeData(std::move(data));
        DocumentState state = document({8, 8}, {pixelLayer("a")});
        if (c.selection) state.selection = Selection(maskGrid(PixelRect(0, 0, 4, 4), 1), PixelRect(0, 0, 4, 4));
        MenuCommandsRig rig(std::move(state));
        EXPECT_EQ(rig.enabled("layers.pasteInto"), c.enabled) << c.selection << c.image;
    }
    board.clear();
}
