#include "Features/Layers/Dialogs/LayerDialogModel.h"

#include "Features/Layers/Actions/CommandRecording.h"
#include "Features/Layers/Actions/LayerActions.h"
#include "Features/Layers/Content/SolidFillModel.h"
#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Model/LayerNaming.h"

#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Support/CoreErrors.h"

#include <functional>
#include <memory>

namespace tavrin::layers {

namespace {

using Case = LayerDialogModel::Kind::Case;

bool layerDialogIsBlank(const std::string& text)
{
    return text.find_first_not_of(" \t\n\r\f\v") == std::string::npos;
}

/// The action of a confirmed dialog, with the values copied at OK.
core::Task<void> layerDialogAction(LayerDialogModel::Kind kind, RecordedLayerDialog values, LayerActions& actions)
{
    if ((kind.kind == Case::properties || kind.kind == Case::rename) && !kind.layer)
        throw core::EditError::noActiveLayer();
    switch (kind.kind) {
    case Case::properties:
        co_await actions.setProperties(*kind.layer, values.name, values.blendMode, values.opacity);
        break;
    case Case::rename: co_await actions.rename(*kind.layer, values.name); break;
    case Case::newLayer:
        co_await actions.newLayer(values.name, values.blendMode, values.opacity, values.clipped);
        break;
    case Case::newGroup: co_await actions.newGroup(values.name, values.blendMode, values.opacity); break;
    case Case::newFillSolid:
        co_await actions.newSolidFillLayer(values.color, values.name, values.blendMode, values.opacity);
        break;
    case Case::duplicate: co_await actions.duplicate(values.name); break;
    }
}

} // namespace

LayerDialogModel::LayerDialogModel(Kind kind, core::DocumentEditing& document) : kind(kind), document(document)
{
    color.set(SolidFillModel::defaultColor);
    opacityPercent.set(100);
    const core::DocumentState& state = document.state();
    switch (kind.kind) {
    case Case::properties:
    case Case::rename:
        if (const core::LayerNode* node = kind.layer ? state.findNode(*kind.layer) : nullptr) {
            name.set(node->name);
            blendMode.set(node->blendMode);
            opacityPercent.set(double(node->opacity) * 100.0);
        }
        break;
    case Case::newLayer: name.set(LayerNaming::next(LayerNaming::layerPattern(), state)); break;
    case Case::newGroup:
        name.set(LayerNaming::next(LayerNaming::groupPattern(), state));
        blendMode.set(core::LayerBlendMode::passThrough);
        break;
    case Case::newFillSolid: name.set(LayerNaming::next(LayerNaming::fillPattern(), state)); break;
    case Case::duplicate:
        if (const std::optional<core::LayerNode> active = state.activeLayer())
            name.set(LayerNaming::copyName(active->name, state));
        break;
    }
}

core::LocalizedString LayerDialogModel::title() const
{
    switch (kind.kind) {
    case Case::properties: return LayersStrings::r("layers.dialog.properties", "Layer Properties");
    case Case::rename: return LayersStrings::r("layers.dialog.rename", "Rename Layer");
    case Case::newLayer: return LayersStrings::r("layers.dialog.newLayer", "New Layer");
    case Case::newGroup: return LayersStrings::r("layers.dialog.newGroup", "New Group");
    case Case::newFillSolid: return LayersStrings::r("layers.dialog.newFillSolid", "New Fill Layer: Solid Color");
    case Case::duplicate: return LayersStrings::r("layers.dialog.duplicate", "Duplicate Layer");
    }
    return {};
}

bool LayerDialogModel::isGroup() const
{
    if (kind.kind == Case::newGroup) return true;
    if (kind.kind != Case::properties || !kind.layer) return false;
    const core::LayerNode* node = document.state().findNode(*kind.layer);
    return node && node->kind.isGroup();
}

bool LayerDialogModel::canConfirm() const { return !layerDialogIsBlank(name.get()); }

bool LayerDialogModel::showsBlendMode() const
{
    return kind.kind != Case::rename && kind.kind != Case::duplicate;
}

bool LayerDialogModel::showsOpacity() const { return showsBlendMode(); }
bool LayerDialogModel::showsColor() const { return kind.kind == Case::newFillSolid; }
bool LayerDialogModel::showsClipping() const { return kind.kind == Case::newLayer; }

float LayerDialogModel::opacityFraction() const
{
    const double percent = opacityPercent.peek();
    // Not a number is neither above 0 nor at most 100: it counts as full.
    if (percent <= 0) return 0;
    if (!(percent <= 100)) return 1;
    return float(percent / 100.0);
}

std::string_view LayerDialogModel::commandID() const
{
    switch (kind.kind) {
    case Case::properties: return "layers.properties.dialog";
    case Case::rename: return "layers.rename";
    case Case::newLayer: return "layers.new";
    case Case::newGroup: return "layers.newGroup";
    case Case::newFillSolid: return "layers.newFillSolid";
    case Case::duplicate: return "layers.duplicate";
    }
    return {};
}

RecordedLayerDialog LayerDialogModel::recorded() const
{
    RecordedLayerDialog step;
    step.name = name.peek();
    step.blendMode = blendMode.peek();
    step.opacity = opacityFraction();
    step.clipped = clipped.peek();
    step.color = color.peek();
    return step;
}

core::Task<void> LayerDialogModel::confirm()
{
    const RecordedLayerDialog values = recorded();
    std::shared_ptr<const core::RecordedCommand> command;
    if (dynamic_cast<core::DocumentSession*>(&document)) {
        try {
            command = std::make_shared<const core::RecordedCommand>(core::RecordedCommand::encoding(
                std::string(commandID()), 1, values, core::RecordedTarget::activeLayer()));
        } catch (const std::exception&) {
            // A step that cannot be stored is not recorded; the change still happens.
            command = nullptr;
        }
    }
    LayerActions actions(document);
    const Kind confirmed = kind;
    std::function<core::Task<void>()> run = [confirmed, values, &actions] {
        return layerDialogAction(confirmed, values, actions);
    };
    co_await recordingNextCommit(document, std::move(command), std::move(run));
}

} // namespace tavrin::layers
