// Layer-selection steps (adding layers or a range to the selected layers,
// selecting all or none) and the steps that combine a layer's transparency
// with the pixel selection.
#include "Features/Layers/Actions/LayersActionMappings.h"

#include "Features/Layers/Actions/LayersMappingSupport.h"
#include "Features/Layers/Actions/RecordedLayerSelection.h"
#include "Features/Layers/Actions/RecordedLayerSteps.h"
#include "Features/Layers/LayersStrings.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/Json.h"

#include <array>
#include <exception>

namespace tavrin::layers::LayersActionMappings {
namespace {

using core::ForeignStep;
using core::ForeignStepTranslation;
using core::ForeignTranslationContext;
using core::RecordedCommand;
using core::RecordedTarget;
using Mode = RecordedLayerSelection::Mode;
namespace support = LayersActionMappings::support;

constexpr const char* selectLayersCommand = "layers.selectLayers";
constexpr const char* transparencyCommand = "layers.selectionFromTransparency";

RecordedCommand selectionCommand(Mode mode, std::vector<RecordedTarget> targets, RecordedTarget target)
{
    return RecordedCommand(selectLayersCommand,
                           core::OpaqueContent::encoding(std::string(RecordedLayerSelection::contentTypeID),
                                                         RecordedLayerSelection::version,
                                                         RecordedLayerSelection{mode, std::move(targets)}),
                           std::move(target));
}

ForeignStepTranslation selectWithModifier(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const auto modifier = step.descriptor ? step.descriptor->text("selectionModifier") : std::nullopt;
    if (!modifier || *modifier == "none")
        return ForeignStepTranslation::unsupported(
            LayersStrings::s("layers.foreign.reason.plainSelectIsFoundation",
                             "This step switches to a single layer; that is not a command but a layer change, and the "
                             "foundation handles it (“Select layer”)."));
    if (!context.isPlayable(selectLayersCommand)) return support::notPlayable(selectLayersCommand);
    Mode mode;
    if (*modifier == "addToSelection")
        mode = Mode::add;
    else if (*modifier == "addToSelectionContinuous")
        mode = Mode::addRange;
    else
        return ForeignStepTranslation::unsupported(
            LayersStrings::s("layers.foreign.reason.unknownSelectionModifier",
                             "The step combines the layer selection with “%@”; only adding (“addToSelection”, "
                             "“addToSelectionContinuous”) is known here, and nothing is guessed.",
                             {*modifier}));
    const auto target = RecordedTarget::fromForeign(support::referenceOf(step));
    if (!target) return support::noCounterpart(support::referenceOf(step));
    return ForeignStepTranslation::adopted(selectionCommand(mode, {*target}, *target));
}

core::ForeignCommandMapping::Translate selectEveryLayer(Mode mode)
{
    return [mode](const ForeignStep&, const ForeignTranslationContext& context) {
        if (!context.isPlayable(selectLayersCommand)) return support::notPlayable(selectLayersCommand);
        return ForeignStepTranslation::adopted(selectionCommand(mode, {}, RecordedTarget::document()));
    };
}

std::string_view selectionModeText(core::SelectionMode mode)
{
    switch (mode) {
    case core::SelectionMode::replace: return "replace";
    case core::SelectionMode::add: return "add";
    case core::SelectionMode::subtract: return "subtract";
    case core::SelectionMode::intersect: return "intersect";
    }
    return "replace";
}

} // namespace

ForeignStepTranslation transparencyCombine(const ForeignStep& step, const ForeignTranslationContext& context,
                                           const std::string& selectionKey, core::SelectionMode mode)
{
    if (!context.isPlayable(transparencyCommand)) return support::notPlayable(transparencyCommand);
    const core::ForeignReference* selection =
        step.descriptor ? step.descriptor->reference(selectionKey) : nullptr;
    if (RecordedTarget::fromForeign(selection) != RecordedTarget::selection())
        return ForeignStepTranslation::unsupported(
            LayersStrings::s("layers.foreign.reason.combineNotTheSelection",
                             "This step does not combine the layer’s transparency with the selection but with “%@”; "
                             "that is a channel calculation, which this version does not reproduce.",
                             {RecordedTarget::foreignDescription(selection)}));
    const core::ForeignReference* reference = support::referenceOf(step);
    const core::ForeignReference::Link* channel = reference ? reference->link("Chnl") : nullptr;
    if (!channel || channel->form.kind() != core::ForeignReference::Form::Kind::enumerated ||
        channel->form.text() != "Trsp")
        return ForeignStepTranslation::unsupported(
            LayersStrings::s("layers.foreign.reason.combineNotTransparency",
                             "The source of this step is “%@” and not a layer’s transparency; loading a different mask "
                             "would select other pixels.",
                             {RecordedTarget::foreignDescription(reference)}));
    const auto layer = RecordedTarget::fromForeign(reference);
    if (!layer) return support::noCounterpart(reference);
    try {
        return ForeignStepTranslation::adopted(RecordedCommand::encoding(
            transparencyCommand, 1, RecordedTransparencySelection{std::string(selectionModeText(mode))}, *layer));
    } catch (const std::exception& error) {
        return ForeignStepTranslation::unsupported(error.what());
    }
}

void registerSelection(core::FeatureRegistry& registry)
{
    for (const char* layerClass : {"Lyr ", "AdjL", "contentLayer", "TxLr", "layerSection"})
        registry.registerForeignCommand(core::ForeignCommandMapping(
            core::ForeignCommandKey("select", std::string(layerClass)), std::string(selectLayersCommand), std::nullopt,
            selectWithModifier));
    registry.registerForeignCommand(core::ForeignCommandMapping(core::ForeignCommandKey("selectAllLayers"),
                                                                std::string(selectLayersCommand), std::nullopt,
                                                                selectEveryLayer(Mode::all)));
    registry.registerForeignCommand(core::ForeignCommandMapping(core::ForeignCommandKey("selectNoLayers"),
                                                                std::string(selectLayersCommand), std::nullopt,
                                                                selectEveryLayer(Mode::deselect)));
}

void registerTransparencyCombine(core::FeatureRegistry& registry)
{
    struct Combination {
        const char* event;
        const char* selectionKey;
        core::SelectionMode mode;
    };
    static constexpr std::array<Combination, 3> combinations{{
        {"add", "T   ", core::SelectionMode::add},
        {"subtract", "From", core::SelectionMode::subtract},
        {"interfaceIconFrameDimmed", "With", core::SelectionMode::intersect},
    }};
    const core::LocalizedString note = LayersStrings::r("layers.foreign.note.transparencyCombine",
                                                        "Combines a layer’s transparency with the current selection.");
    for (const Combination& combination : combinations) {
        const std::string selectionKey = combination.selectionKey;
        const core::SelectionMode mode = combination.mode;
        registry.registerForeignCommand(core::ForeignCommandMapping(
            core::ForeignCommandKey(combination.event, std::string("Lyr ")), std::string(transparencyCommand), note,
            [selectionKey, mode](const ForeignStep& step, const ForeignTranslationContext& context) {
                return transparencyCombine(step, context, selectionKey, mode);
            }));
    }
}

} // namespace tavrin::layers::LayersActionMappings
