// Fill layers: a solid colour fill layer from the menu through the layer
// dialog; a gradient fill layer and a change of a fill only as action steps.
#include "Features/Layers/Actions/RecordedLayerSteps.h"
#include "Features/Layers/Commands/LayerCommands.h"
#include "Features/Layers/Content/GradientFillHandler.h"
#include "Features/Layers/Content/SolidFillModel.h"
#include "Features/Layers/Dialogs/LayerDialog.h"
#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Model/LayerNaming.h"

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

core::Task<void> fillCommandsPresent(core::CommandContext& context)
{
    LayerDialog::present(LayerDialogModel::Kind::newFillSolid(), context);
    co_return;
}

core::Task<void> fillCommandsNewGradient(RecordedGradientFill recorded, std::optional<LayerID> anchor,
                                         DocumentState& state, core::EditContext& edit)
{
    if (anchor) state.setActiveLayer(*anchor);
    const GradientFillModel model = recorded.gradient.sanitized();
    core::TileGrid color = co_await GradientFillHandler::grid(model, state.canvas, edit);
    const std::string name =
        recorded.name.empty()
            ? LayerNaming::next(LayersStrings::s("layers.name.gradientFillNumbered", "Gradient Fill %lld"), state)
            : recorded.name;
    const core::OpaqueContent content =
        core::OpaqueContent::encoding(std::string(GradientFillModel::typeID), GradientFillModel::version, model);
    core::LayerNode node(LayerID::make(), name, core::LayerKind::content(content));
    // Pass-through belongs to groups.
    node.blendMode =
        recorded.blendMode == core::LayerBlendMode::passThrough ? core::LayerBlendMode::normal : recorded.blendMode;
    node.opacity = LayerOps::sanitizedOpacity(recorded.opacity);
    node.mask = core::LayerMaskInfo{true, true, 1};
    state.insert(node, core::LayerPixels{std::move(color), core::TileGrid::mask(1)}, LayerOps::insertionPosition(state));
    state.setActiveLayer(node.id);
}

core::Task<void> fillCommandsNewGradientStep(core::ActionStepContext& step)
{
    RecordedGradientFill recorded = step.decode<RecordedGradientFill>();
    const std::optional<LayerID> anchor = step.target.resolve(step.state);
    auto body = [recorded = std::move(recorded), anchor](DocumentState& state, core::EditContext& edit) {
        return fillCommandsNewGradient(recorded, anchor, state, edit);
    };
    co_await step.update(std::move(body));
}

core::Task<void> fillCommandsChange(RecordedFillChange change, LayerID layer, DocumentState& state,
                                    core::EditContext& edit)
{
    if (change.gradient) {
        co_await LayerOps::setGradientFill(*change.gradient, layer, state, edit);
        co_return;
    }
    if (!change.color)
        throw core::EditError::unsupported(
            LayersStrings::s("layers.error.fillChangeEmpty", "this step does not say what the fill should become"));
    if (!SolidFillModel::of(state.findNode(layer)))
        throw core::EditError::unsupported(
            LayersStrings::s("layers.error.notASolidFillLayer", "this step needs a solid colour fill layer"));
    LayerOps::setSolidFillColor(*change.color, layer, state);
}

core::Task<void> fillCommandsChangeStep(core::ActionStepContext& step)
{
    RecordedFillChange change = step.decode<RecordedFillChange>();
    const LayerID layer = step.layer();
    auto body = [change = std::move(change), layer](DocumentState& state, core::EditContext& edit) {
        return fillCommandsChange(change, layer, state, edit);
    };
    co_await step.update(std::move(body));
}

} // namespace

void registerFill(core::FeatureRegistry& registry)
{
    addDialog(registry, std::string(newFillSolidID), LayersStrings::r("layers.cmd.newFillSolid", "Solid Color…"),
              "square.fill", std::nullopt, [](const DocumentState&) { return true; },
              [](core::CommandContext& context, LayerActions&) { return fillCommandsPresent(context); });
    registry.registerMenuItem({std::string(newFillSolidID), core::MenuSectionID("layer/newFill#main"), 10});
    addStepOnly(registry, std::string(newFillGradientID),
                LayersStrings::r("layers.cmd.newFillGradient", "New Fill Layer: Gradient"), "square.righthalf.filled",
                "layers.error.gradientFillStepOnly",
                "a gradient fill layer needs the gradient editor, which does not exist yet; this command only exists "
                "as an action step",
                fillCommandsNewGradientStep);
    addStepOnly(registry, std::string(setFillID), LayersStrings::r("layers.cmd.setFill", "Change Fill"), "square.fill",
                "layers.error.setFillStepOnly",
                "the colour of a fill layer is changed in the Properties panel; this command only exists as an action "
                "step",
                fillCommandsChangeStep);
}

} // namespace tavrin::layers::LayerCommands
