// Adding a mask from a source, switching, inverting, applying and deleting
// it, editing the mask or the pixels, showing the mask, taking a mask over
// from another layer (action steps only), clipping masks and loading a
// selection from a layer.
#include "Features/Layers/Actions/RecordedLayerSteps.h"
#include "Features/Layers/Commands/LayerCommands.h"
#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Model/LayerPanelMemory.h"
#include "Features/Layers/Styles/LayerStyleClipboard.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

namespace tavrin::layers::LayerCommands
{

namespace
{

using core::DocumentState;
using core::LayerID;

bool maskCommandsHasMask(const DocumentState& state) { return LayerOps::hasMask(state.activeLayerID, state); }

bool maskCommandsCanAddAny(const DocumentState& state)
{
    if (!state.activeLayerID) return false;
    if (!state.findNode(*state.activeLayerID)) return true;
    return !LayerOps::hasMask(state.activeLayerID, state);
}

LayerID maskCommandsActive(const DocumentState& state)
{
    if (!state.activeLayerID) throw core::EditError::noActiveLayer();
    return *state.activeLayerID;
}

core::Task<void> maskCommandsAdd(std::optional<LayerOps::MaskSource> source, DocumentState& state,
                                 core::EditContext& edit)
{
    const LayerID layer = maskCommandsActive(state);
    const LayerOps::MaskSource used =
        source ? *source
               : (state.selection ? LayerOps::MaskSource::revealSelection : LayerOps::MaskSource::revealAll);
    co_await LayerOps::addMask(used, layer, state, edit);
}

core::Task<void> maskCommandsToggle(DocumentState& state, core::EditContext&)
{
    if (!state.activeLayerID) throw core::EditError::noMask();
    const core::LayerNode* node = state.findNode(*state.activeLayerID);
    if (!node || !node->mask) throw core::EditError::noMask();
    LayerOps::setMaskEnabled(!node->mask->isEnabled, *state.activeLayerID, state);
    co_return;
}

core::Task<void> maskCommandsInvert(DocumentState& state, core::EditContext& edit)
{
    co_await LayerOps::invertMask(maskCommandsActive(state), state, edit);
}

core::Task<void> maskCommandsApply(DocumentState& state, core::EditContext& edit)
{
    co_await LayerOps::applyMask(maskCommandsActive(state), state, edit);
}

core::Task<void> maskCommandsDelete(DocumentState& state, core::EditContext&)
{
    LayerOps::deleteMask(maskCommandsActive(state), state);
    co_return;
}

core::Task<void> maskCommandsTransferBody(LayerID from, LayerID to, DocumentState& state)
{
    LayerOps::duplicateMask(from, to, state);
    co_return;
}

core::Task<void> maskCommandsTransferStep(core::ActionStepContext& step)
{
    const RecordedMaskTransfer transfer = step.decode<RecordedMaskTransfer>();
    const LayerID destination = step.layer();
    const std::optional<LayerID> source = transfer.source.resolve(step.state);
    if (!source) throw core::EditError::noActiveLayer();
    auto body = [from = *source, destination](DocumentState& state) {
        return maskCommandsTransferBody(from, destination, state);
    };
    co_await step.update(std::move(body));
}

std::optional<core::OpaqueContent> maskCommandsClippingPayload(const DocumentState& state)
{
    const std::optional<core::LayerNode> active = state.activeLayer();
    try {
        return core::OpaqueContent::encoding(std::string(RecordedClipping::contentTypeID), 1,
                                             RecordedClipping{active ? !active->isClipped : true});
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

core::Task<void> maskCommandsClipBody(std::optional<bool> wanted, std::optional<LayerID> first, DocumentState& state)
{
    if (first) {
        const core::LayerNode* node = state.findNode(*first);
        const bool value = wanted ? *wanted : (node ? !node->isClipped : true);
        if (node && node->isClipped == value) co_return;
        if (!value) {
            if (node) state.update(*first, [](core::LayerNode& n) { n.isClipped = false; });
            co_return;
        }
        if (!state.layerBelow(*first))
            throw core::EditError::unsupported(
                LayersStrings::s("layers.error.noLayerBelow", "there is no layer below this one"));
        state.update(*first, [](core::LayerNode& n) { n.isClipped = true; });
        co_return;
    }
    if (!wanted) {
        LayerOps::toggleClipping(state);
        co_return;
    }
    const std::optional<core::LayerNode> active = state.activeLayer();
    if (active ? active->isClipped != *wanted : *wanted) LayerOps::toggleClipping(state);
}

core::Task<void> maskCommandsClipStep(core::ActionStepContext& step)
{
    std::optional<bool> wanted;
    try {
        wanted = step.decode<RecordedClipping>().isClipped;
    } catch (const std::exception&) {
        wanted = std::nullopt;
    }
    const std::vector<LayerID> listed = LayerOps::stepTargets(step.target, step.state);
    std::optional<LayerID> first;
    if (listed != LayerOps::topLevelTargets(step.state) && !listed.empty()) first = listed.front();
    auto body = [wanted, first](DocumentState& state) { return maskCommandsClipBody(wanted, first, state); };
    co_await step.update(std::move(body));
}

core::Task<void> maskCommandsSelectionStep(core::ActionStepContext& step)
{
    const core::SelectionMode mode = RecordedTransparencySelection::modeIn(step.parameters);
    const LayerID layer = step.layer();
    auto body = [layer, mode](DocumentState& state, core::EditContext& edit) {
        return LayerOps::selectionFromLayer(layer, mode, state, edit);
    };
    co_await step.update(std::move(body));
}

core::Task<void> maskCommandsEditTarget(core::CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) co_return;
    const DocumentState committed = document->state();
    if (!committed.activeLayerID) co_return;
    DocumentState changed = committed;
    LayerOps::setEditTarget(committed.activeEditTarget == core::LayerEditTarget::pixels ? core::LayerEditTarget::mask
                                                                                         : core::LayerEditTarget::pixels,
                            *committed.activeLayerID, changed);
    if (std::optional<core::DocumentViewState> view = LayerActions::viewState(changed, committed))
        document->setViewState(*view);
}

core::Task<void> maskCommandsView(core::CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) co_return;
    const std::optional<LayerID> active = document->state().activeLayerID;
    if (!active) co_return;
    LayerPanelMemory::of(*document)->toggleMaskView(*active, true, context);
}

core::Task<void> maskCommandsSelectionPerform(LayerActions& actions)
{
    const std::optional<LayerID> active = actions.document().state().activeLayerID;
    if (!active) co_return;
    co_await actions.selectionFromLayer(*active, core::SelectionMode::replace);
}

} // namespace

void registerMasks(core::FeatureRegistry& registry)
{
    const auto place = [&registry](const char* id, const char* section, std::int64_t order) {
        registry.registerMenuItem({id, core::MenuSectionID(section), order});
    };
    const auto maskAdd = [&registry, &place](const char* id, core::LocalizedString title, LayerOps::MaskSource source,
                                             std::int64_t order, const char* section) {
        Options o;
        o.symbol = "square.dashed.inset.filled";
        o.enabled = [source](const DocumentState& state) {
            return LayerOps::canAddMask(source, state.activeLayerID, state);
        };
        o.replay = [source](DocumentState& state, core::EditContext& edit) {
            return maskCommandsAdd(source, state, edit);
        };
        o.perform = [source](core::CommandContext&, LayerActions& actions) {
            return actions.addMask(source, std::nullopt);
        };
        add(registry, id, std::move(title), std::move(o));
        place(id, section, order);
    };
    maskAdd("layers.mask.revealAll", LayersStrings::r("layers.cmd.maskRevealAll", "Reveal All"),
            LayerOps::MaskSource::revealAll, 10, "layer/mask#reveal");
    maskAdd("layers.mask.hideAll", LayersStrings::r("layers.cmd.maskHideAll", "Hide All"),
            LayerOps::MaskSource::hideAll, 20, "layer/mask#reveal");
    maskAdd("layers.mask.revealSelection", LayersStrings::r("layers.cmd.maskRevealSelection", "Reveal Selection"),
            LayerOps::MaskSource::revealSelection, 30, "layer/mask#reveal");
    maskAdd("layers.mask.hideSelection", LayersStrings::r("layers.cmd.maskHideSelection", "Hide Selection"),
            LayerOps::MaskSource::hideSelection, 40, "layer/mask#reveal");
    maskAdd("layers.mask.fromTransparency", LayersStrings::r("layers.cmd.maskFromTransparency", "From Transparency"),
            LayerOps::MaskSource::fromTransparency, 50, "layer/mask#reveal");
    {
        Options o;
        o.symbol = "square.dashed.inset.filled";
        o.enabled = maskCommandsCanAddAny;
        o.replay = [](DocumentState& state, core::EditContext& edit) {
            return maskCommandsAdd(std::nullopt, state, edit);
        };
        o.perform = [](core::CommandContext&, LayerActions& actions) {
            return actions.addMask(std::nullopt, std::nullopt);
        };
        add(registry, "layers.mask.add", LayersStrings::r("layers.cmd.maskAdd", "Add Layer Mask"), std::move(o));
    }
    {
        Options o;
        o.symbol = "square.dashed.inset.filled";
        o.dynamicTitle = [](const DocumentState& state) -> std::optional<std::string> {
            const std::optional<core::LayerNode> active = state.activeLayer();
            if (active && active->mask && !active->mask->isEnabled)
                return LayersStrings::s("layers.cmd.maskEnable", "Enable");
            return std::nullopt;
        };
        o.enabled = maskCommandsHasMask;
        o.replay = maskCommandsToggle;
        o.perform = [](core::CommandContext&, LayerActions& actions) { return actions.toggleMaskEnabled(std::nullopt); };
        add(registry, "layers.mask.toggle", LayersStrings::r("layers.cmd.maskDisable", "Disable"), std::move(o));
    }
    {
        Options o;
        o.symbol = "square.dashed.inset.filled";
        o.enabled = maskCommandsHasMask;
        o.replay = maskCommandsInvert;
        o.perform = [](core::CommandContext&, LayerActions& actions) { return actions.invertMask(std::nullopt); };
        add(registry, "layers.mask.invert", LayersStrings::r("layers.cmd.maskInvert", "Invert"), std::move(o));
    }
    {
        Options o;
        o.symbol = "square.dashed.inset.filled";
        o.enabled = [](const DocumentState& state) { return LayerOps::canApplyMask(state.activeLayerID, state); };
        o.replay = maskCommandsApply;
        o.perform = [](core::CommandContext&, LayerActions& actions) { return actions.applyMask(std::nullopt); };
        add(registry, "layers.mask.apply", LayersStrings::r("layers.cmd.maskApply", "Apply"), std::move(o));
    }
    {
        Options o;
        o.symbol = "trash";
        o.enabled = maskCommandsHasMask;
        o.replay = maskCommandsDelete;
        o.perform = [](core::CommandContext&, LayerActions& actions) { return actions.deleteMask(std::nullopt); };
        add(registry, "layers.mask.delete", LayersStrings::r("layers.cmd.maskDelete", "Delete"), std::move(o));
    }
    addStepOnly(registry, "layers.mask.duplicateFrom",
                LayersStrings::r("layers.cmd.maskDuplicateFrom", "Take Mask from Another Layer"),
                "square.dashed.inset.filled", "layers.error.maskDuplicateStepOnly",
                "a mask is taken over from another layer by Alt-dragging its thumbnail in the Layers panel; this "
                "command only exists as an action step",
                maskCommandsTransferStep);
    place("layers.mask.toggle", "layer/mask#apply", 10);
    place("layers.mask.invert", "layer/mask#apply", 20);
    place("layers.mask.apply", "layer/mask#apply", 30);
    place("layers.mask.delete", "layer/mask#apply", 40);
    {
        Options o;
        o.symbol = "square.dashed.inset.filled";
        o.dynamicTitle = [](const DocumentState& state) -> std::optional<std::string> {
            if (state.activeEditTarget != core::LayerEditTarget::mask) return std::nullopt;
            return LayersStrings::s("layers.cmd.pixelsEdit", "Edit Layer Pixels");
        };
        o.enabled = maskCommandsHasMask;
        o.perform = [](core::CommandContext& context, LayerActions&) { return maskCommandsEditTarget(context); };
        add(registry, "layers.mask.editTarget", LayersStrings::r("layers.cmd.maskEdit", "Edit Mask"), std::move(o));
    }
    {
        Options o;
        o.symbol = "eye";
        o.state = [](core::CommandContext& context) {
            core::DocumentEditing* document = context.document();
            if (!document) return core::MenuItemState::off();
            return LayerPanelMemory::of(*document)->isShowingMask(document->activeLayerID())
                       ? core::MenuItemState::on()
                       : core::MenuItemState::off();
        };
        o.enabled = maskCommandsHasMask;
        o.perform = [](core::CommandContext& context, LayerActions&) { return maskCommandsView(context); };
        add(registry, "layers.mask.view", LayersStrings::r("layers.cmd.maskView", "Show Mask"), std::move(o));
    }
    {
        Options o;
        o.symbol = "arrow.turn.left.down";
        o.shortcut = *core::ShortcutKey::parsing("alt+cmd+g");
        o.dynamicTitle = [](const DocumentState& state) -> std::optional<std::string> {
            const std::optional<core::LayerNode> active = state.activeLayer();
            if (!active || !active->isClipped) return std::nullopt;
            return LayersStrings::s("layers.cmd.releaseClipping", "Release Clipping Mask");
        };
        o.enabled = LayerOps::canToggleClipping;
        o.parameters = maskCommandsClippingPayload;
        o.step = maskCommandsClipStep;
        o.perform = [](core::CommandContext&, LayerActions& actions) { return actions.toggleClipping(); };
        add(registry, "layers.clippingMask", LayersStrings::r("layers.cmd.clipping", "Create Clipping Mask"),
            std::move(o));
        place("layers.clippingMask", "layer#mask", 20);
    }
    {
        Options o;
        o.symbol = "selection.pin.in.out";
        o.enabled = [](const DocumentState& state) { return state.activeLayer().has_value(); };
        o.step = maskCommandsSelectionStep;
        o.perform = [](core::CommandContext&, LayerActions& actions) { return maskCommandsSelectionPerform(actions); };
        add(registry, "layers.selectionFromTransparency",
            LayersStrings::r("layers.cmd.selectionFromTransparency", "Load Selection from Layer"), std::move(o));
    }
    place("layers.mask.editTarget", "layer/mask#apply", 50);
    place("layers.mask.view", "layer/mask#apply", 60);
    place("layers.selectionFromTransparency", "layer#select", 20);
}

} // namespace tavrin::layers::LayerCommands
