// Rasterize, group and ungroup, hide and show, arrange, lock all, merge,
// stamp and flatten, and the commands that change which layers are selected.
#include "Features/Layers/Actions/RecordedLayerSteps.h"
#include "Features/Layers/Commands/LayerCommands.h"
#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Styles/LayerStyleClipboard.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

#include <algorithm>

namespace tavrin::layers::LayerCommands
{

namespace
{

using core::DocumentState;

core::ShortcutKey structureShortcut(std::string_view text) { return *core::ShortcutKey::parsing(text); }

/// Options with their symbol, built out of line: GCC's inlining of the many
/// blocks below otherwise sees an optional string it thinks uninitialized.
[[gnu::noinline]] Options structureOptions(std::string symbol)
{
    Options o;
    o.symbol = std::move(symbol);
    return o;
}

bool structureHasTargets(const DocumentState& state) { return !LayerOps::targets(state).empty(); }

bool structureAnyTopLevelVisible(const DocumentState& state)
{
    return std::any_of(state.layers.begin(), state.layers.end(),
                       [](const core::LayerNode& node) { return node.isVisible; });
}

std::optional<core::OpaqueContent> structureVisibilityPayload(const DocumentState& state)
{
    try {
        return core::OpaqueContent::encoding(std::string(RecordedVisibility::contentTypeID), 1,
                                             RecordedVisibility{allTargetsHidden(state)});
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

core::Task<void> structureSetVisibility(bool visible, std::vector<core::LayerID> ids, DocumentState& state)
{
    LayerOps::setVisible(visible, ids, state);
    co_return;
}

core::Task<void> structureRasterizeStep(core::ActionStepContext& step)
{
    const std::optional<std::string> required = RecordedRasterizeDemand::requiredContentTypeIn(step.parameters);
    auto body = [required](DocumentState& state, core::EditContext& edit) {
        return LayerOps::rasterize(state, edit, required);
    };
    co_await step.update(std::move(body));
}

core::Task<void> structureGroupBody(std::optional<std::vector<core::RecordedTarget>> members,
                                    std::optional<std::string> name, DocumentState& state)
{
    if (members)
        LayerOps::groupLayers(*members, name, state);
    else
        LayerOps::groupTargets(name, state);
    co_return;
}

core::Task<void> structureGroupStep(core::ActionStepContext& step)
{
    std::optional<std::string> name;
    if (step.parameters) name = core::NamedContent::usable(step.parameters->decode<RecordedGroupName>().name);
    std::optional<std::vector<core::RecordedTarget>> members = RecordedGroupName::membersIn(step.parameters);
    auto body = [members = std::move(members), name](DocumentState& state) {
        return structureGroupBody(members, name, state);
    };
    co_await step.update(std::move(body));
}

core::Task<void> structureVisibilityStep(core::ActionStepContext& step)
{
    std::optional<bool> recorded;
    try {
        recorded = step.decode<RecordedVisibility>().isVisible;
    } catch (const std::exception&) {
        recorded = std::nullopt;
    }
    std::vector<core::LayerID> ids;
    bool visible = false;
    const core::RecordedTarget::Kind kind = step.target.kind();
    if (!recorded) {
        visible = allTargetsHidden(step.state);
        ids = LayerOps::targets(step.state);
    } else if (kind == core::RecordedTarget::Kind::activeLayer || kind == core::RecordedTarget::Kind::document) {
        // The perform changed every target, so the replay does too; the
        // recorded value, not a toggle, keeps a second replay harmless.
        visible = *recorded;
        ids = LayerOps::targets(step.state);
    } else {
        const std::optional<core::LayerID> layer = step.target.resolve(step.state);
        if (!layer) throw core::EditError::noActiveLayer();
        visible = *recorded;
        ids.push_back(*layer);
    }
    auto body = [visible, ids = std::move(ids)](DocumentState& state) {
        return structureSetVisibility(visible, ids, state);
    };
    co_await step.update(std::move(body));
}

core::Task<void> structureToggleLock(DocumentState& state)
{
    LayerOps::toggleLock(core::LayerLocks::all, LayerOps::targets(state), state);
    co_return;
}

core::Task<void> structureArrange(LayerOps::ArrangeOp op, DocumentState& state)
{
    LayerOps::arrange(op, state);
    co_return;
}

core::Task<void> structureUngroup(DocumentState& state, core::EditContext&)
{
    LayerOps::ungroupTargets(state);
    co_return;
}

core::Task<void> structureFlatten(DocumentState& state, core::EditContext& edit) { co_await edit.flatten(state); }

/// Hands the document the view-state difference a change of a copy of its
/// value makes; no undo step, nothing recorded.
core::Task<void> structureChangeView(core::CommandContext& context, std::function<void(DocumentState&)> change)
{
    core::DocumentEditing* document = context.document();
    if (!document) co_return;
    const DocumentState committed = document->state();
    DocumentState changed = committed;
    change(changed);
    if (std::optional<core::DocumentViewState> view = LayerActions::viewState(changed, committed))
        document->setViewState(*view);
}

struct StructureArrangeEntry {
    std::string_view id;
    std::string_view key;
    std::string_view title;
    std::string_view shortcut;
    LayerOps::ArrangeOp op;
    std::int64_t order;
};

} // namespace

bool allTargetsHidden(const DocumentState& state)
{
    bool found = false;
    for (const core::LayerID& id : LayerOps::targets(state)) {
        const core::LayerNode* node = state.findNode(id);
        if (!node) continue;
        if (node->isVisible) return false;
        found = true;
    }
    return found;
}

void registerStructure(core::FeatureRegistry& registry)
{
    const auto place = [&registry](std::string_view id, const char* section, std::int64_t order) {
        registry.registerMenuItem({std::string(id), core::MenuSectionID(section), order});
    };

    {
        Options o = structureOptions("square.grid.3x3");
        o.enabled = [](const DocumentState& state) {
            const std::vector<core::LayerID> ids = LayerOps::targets(state);
            return std::any_of(ids.begin(), ids.end(), [&state](const core::LayerID& id) {
                const core::LayerNode* node = state.findNode(id);
                return node && node->kind.kind() == core::LayerKind::Case::content;
            });
        };
        o.step = structureRasterizeStep;
        o.perform = [](core::CommandContext&, LayerActions& actions) { return actions.rasterize(); };
        add(registry, std::string(rasterizeID), LayersStrings::r("layers.cmd.rasterize", "Layer"), std::move(o));
        place(rasterizeID, "layer/rasterize#main", 10);
    }
    {
        Options o = structureOptions("folder");
        o.shortcut = structureShortcut("cmd+g");
        o.enabled = [](const DocumentState& state) { return !LayerOps::topLevelTargets(state).empty(); };
        o.step = structureGroupStep;
        o.perform = [](core::CommandContext&, LayerActions& actions) { return actions.group(std::nullopt); };
        add(registry, std::string(groupID), LayersStrings::r("layers.cmd.group", "Group Layers"), std::move(o));
    }
    {
        Options o = structureOptions("folder");
        o.shortcut = structureShortcut("shift+cmd+g");
        o.enabled = [](const DocumentState& state) { return !LayerOps::groupsAmongTargets(state).empty(); };
        o.replay = structureUngroup;
        o.perform = [](core::CommandContext&, LayerActions& actions) { return actions.ungroup(); };
        add(registry, std::string(ungroupID), LayersStrings::r("layers.cmd.ungroup", "Ungroup Layers"), std::move(o));
    }
    {
        Options o = structureOptions("eye.slash");
        o.dynamicTitle = [](const DocumentState& state) -> std::optional<std::string> {
            if (!allTargetsHidden(state)) return std::nullopt;
            return LayersStrings::s("layers.cmd.showLayers", "Show Layers");
        };
        o.enabled = structureHasTargets;
        o.parameters = structureVisibilityPayload;
        o.step = structureVisibilityStep;
        o.perform = [](core::CommandContext&, LayerActions& actions) {
            const DocumentState& state = actions.document().state();
            return actions.setVisible(allTargetsHidden(state), LayerOps::targets(state));
        };
        add(registry, std::string(toggleHiddenID), LayersStrings::r("layers.cmd.hideLayers", "Hide Layers"),
            std::move(o));
    }
    place(groupID, "layer#group", 10);
    place(ungroupID, "layer#group", 20);
    place(toggleHiddenID, "layer#group", 30);

    static constexpr StructureArrangeEntry arrangeTable[] = {
        {"layers.bringToFront", "layers.cmd.bringToFront", "Bring to Front", "shift+cmd+]",
         LayerOps::ArrangeOp::bringToFront, 10},
        {"layers.bringForward", "layers.cmd.bringForward", "Bring Forward", "cmd+]", LayerOps::ArrangeOp::bringForward,
         20},
        {"layers.sendBackward", "layers.cmd.sendBackward", "Send Backward", "cmd+[", LayerOps::ArrangeOp::sendBackward,
         30},
        {"layers.sendToBack", "layers.cmd.sendToBack", "Send to Back", "shift+cmd+[", LayerOps::ArrangeOp::sendToBack,
         40},
    };
    for (const StructureArrangeEntry& entry : arrangeTable) {
        const LayerOps::ArrangeOp op = entry.op;
        Options o = structureOptions("arrow.up.arrow.down");
        o.shortcut = structureShortcut(entry.shortcut);
        o.enabled = [op](const DocumentState& state) { return LayerOps::canArrange(op, state); };
        o.replay = [op](DocumentState& state, core::EditContext&) { return structureArrange(op, state); };
        o.perform = [op](core::CommandContext&, LayerActions& actions) { return actions.arrange(op); };
        add(registry, std::string(entry.id), LayersStrings::r(std::string(entry.key), std::string(entry.title)),
            std::move(o));
        place(entry.id, "layer/arrange#main", entry.order);
    }

    {
        Options o = structureOptions("lock");
        o.shortcut = structureShortcut("cmd+/");
        o.state = [](core::CommandContext& context) {
            core::DocumentEditing* document = context.document();
            return document && LayerOps::isFullyLocked(document->state()) ? core::MenuItemState::on()
                                                                            : core::MenuItemState::off();
        };
        o.enabled = structureHasTargets;
        o.replay = [](DocumentState& state, core::EditContext&) { return structureToggleLock(state); };
        o.perform = [](core::CommandContext&, LayerActions& actions) {
            return actions.toggleLock(core::LayerLocks::all, std::nullopt);
        };
        add(registry, std::string(lockAllID), LayersStrings::r("layers.cmd.lockAll", "Lock Layer"), std::move(o));
        place(lockAllID, "layer#lock", 10);
    }

    {
        Options o = structureOptions("square.stack.3d.down.right");
        o.shortcut = structureShortcut("cmd+e");
        o.dynamicTitle = [](const DocumentState& state) -> std::optional<std::string> {
            switch (LayerOps::mergeKind(state)) {
            case LayerOps::MergeKind::layers:
                return LayersStrings::s("layers.cmd.mergeLayers", "Merge Layers");
            case LayerOps::MergeKind::group:
                return LayersStrings::s("layers.cmd.mergeGroup", "Merge Group");
            default:
                return std::nullopt;
            }
        };
        o.enabled = [](const DocumentState& state) { return LayerOps::mergeKind(state) != LayerOps::MergeKind::none; };
        o.replay = LayerOps::mergeDown;
        o.perform = [](core::CommandContext&, LayerActions& actions) { return actions.mergeDown(); };
        add(registry, std::string(mergeDownID), LayersStrings::r("layers.cmd.mergeDown", "Merge Down"), std::move(o));
    }
    {
        Options o = structureOptions("square.stack.3d.down.right");
        o.shortcut = structureShortcut("shift+cmd+e");
        o.enabled = structureAnyTopLevelVisible;
        o.replay = LayerOps::mergeVisible;
        o.perform = [](core::CommandContext&, LayerActions& actions) { return actions.mergeVisible(); };
        add(registry, std::string(mergeVisibleID), LayersStrings::r("layers.cmd.mergeVisible", "Merge Visible"),
            std::move(o));
    }
    {
        Options o = structureOptions("square.stack.3d.up");
        o.enabled = structureAnyTopLevelVisible;
        o.replay = LayerOps::mergeVisibleToNew;
        o.perform = [](core::CommandContext&, LayerActions& actions) { return actions.mergeVisibleToNew(); };
        add(registry, std::string(mergeVisibleToNewID),
            LayersStrings::r("layers.cmd.mergeVisibleToNew", "Stamp Visible"), std::move(o));
    }
    {
        Options o = structureOptions("square.stack.3d.up");
        o.enabled = structureHasTargets;
        o.replay = LayerOps::mergeSelectedToNew;
        o.perform = [](core::CommandContext&, LayerActions& actions) { return actions.mergeSelectedToNew(); };
        add(registry, std::string(mergeSelectedToNewID),
            LayersStrings::r("layers.cmd.mergeSelectedToNew", "Stamp Selected Layers"), std::move(o));
    }
    {
        Options o = structureOptions("square.stack.3d.down.right");
        o.enabled = [](const DocumentState& state) { return !state.layers.empty(); };
        o.replay = structureFlatten;
        o.perform = [](core::CommandContext&, LayerActions& actions) { return actions.flatten(); };
        add(registry, std::string(flattenID), LayersStrings::r("layers.cmd.flatten", "Flatten Image"), std::move(o));
    }
    place(mergeDownID, "layer#merge", 10);
    place(mergeVisibleID, "layer#merge", 20);
    place(mergeVisibleToNewID, "layer#merge", 25);
    place(mergeSelectedToNewID, "layer#merge", 27);
    place(flattenID, "layer#merge", 30);

    {
        Options o = structureOptions("square.3.layers.3d");
        o.shortcut = structureShortcut("alt+cmd+a");
        o.enabled = [](const DocumentState& state) { return !LayerOps::allSelectableLayerIDs(state).empty(); };
        o.perform = [](core::CommandContext& context, LayerActions&) {
            return structureChangeView(context, [](DocumentState& state) { LayerOps::selectAll(state); });
        };
        add(registry, std::string(selectAllID), LayersStrings::r("layers.cmd.selectAll", "All Layers"), std::move(o));
    }
    {
        Options o = structureOptions("square.3.layers.3d.slash");
        o.enabled = [](const DocumentState& state) {
            return state.activeLayerID.has_value() || !state.selectedLayerIDs.empty();
        };
        o.perform = [](core::CommandContext& context, LayerActions&) {
            return structureChangeView(context, [](DocumentState& state) {
                state.selectedLayerIDs.clear();
                state.activeLayerID.reset();
                state.activeEditTarget = core::LayerEditTarget::pixels;
            });
        };
        add(registry, std::string(selectNoneID), LayersStrings::r("layers.cmd.selectNone", "Deselect Layers"),
            std::move(o));
    }
    for (const bool up : {true, false}) {
        Options o = structureOptions(up ? "chevron.up" : "chevron.down");
        o.shortcut = structureShortcut(up ? "alt+]" : "alt+[");
        o.enabled = [up](const DocumentState& state) { return LayerOps::canSelectAdjacent(up, state); };
        o.perform = [up](core::CommandContext& context, LayerActions&) {
            return structureChangeView(context, [up](DocumentState& state) { LayerOps::selectAdjacent(up, state); });
        };
        add(registry, std::string(up ? selectAboveID : selectBelowID),
            up ? LayersStrings::r("layers.cmd.selectAbove", "Next Layer Above")
               : LayersStrings::r("layers.cmd.selectBelow", "Next Layer Below"),
            std::move(o));
    }
    place(selectAllID, "layer/selectLayers#main", 10);
    place(selectNoneID, "layer/selectLayers#main", 15);
    place(selectAboveID, "layer/selectLayers#main", 20);
    place(selectBelowID, "layer/selectLayers#main", 30);
}

} // namespace tavrin::layers::LayerCommands
