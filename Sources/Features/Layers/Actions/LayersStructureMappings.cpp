// The structure mappings: layer via copy and cut, rasterizing, merging,
// flattening, deleting, duplicating, new layers, new groups, fill layers and
// the clipping mask.
#include "Features/Layers/Actions/LayersActionMappings.h"

#include "Features/Layers/Actions/LayersMappingSupport.h"
#include "Features/Layers/Actions/RecordedLayerDialog.h"
#include "Features/Layers/Actions/RecordedLayerSteps.h"
#include "Features/Layers/Commands/LayerCommands.h"
#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Styles/LayerStyleClipboard.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/Json.h"

#include <vector>

namespace tavrin::layers::LayersActionMappings {
namespace {

using core::ForeignStep;
using core::ForeignStepTranslation;
using core::ForeignTranslationContext;
using core::RecordedCommand;
using core::RecordedTarget;
namespace support = LayersActionMappings::support;

constexpr const char* pixelLayerClass = "Lyr ";

std::string structureReasonPixelLayerName()
{
    return LayersStrings::s("layers.foreign.reason.pixelLayerAutomaticName",
                            "The step does not name the new pixel layer, so it is numbered here instead of carrying "
                            "Photoshop’s automatic “Layer 1”, which is not in the file. This action refers to a layer "
                            "by such an automatic name somewhere – if that reference means this layer, it will not "
                            "find it.");
}

ForeignStepTranslation structureFinished(RecordedCommand command, const std::optional<std::string>& reason)
{
    if (reason) return ForeignStepTranslation::approximated(std::move(command), *reason);
    return ForeignStepTranslation::adopted(std::move(command));
}

ForeignStepTranslation layerViaCopy(const ForeignStep&, const ForeignTranslationContext& context)
{
    const std::string& commandID = LayerCommands::viaCopyID();
    if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
    if (context.inferredObjectName) {
        RecordedCommand command(commandID,
                                core::OpaqueContent::encoding(std::string(RecordedCopyName::contentTypeID), 1,
                                                              RecordedCopyName{*context.inferredObjectName}),
                                RecordedTarget::activeLayer());
        return ForeignStepTranslation::adopted(std::move(command));
    }
    RecordedCommand command(commandID, RecordedTarget::activeLayer());
    if (context.namesAnAutomaticLayer(pixelLayerClass))
        return ForeignStepTranslation::approximated(std::move(command), structureReasonPixelLayerName());
    return ForeignStepTranslation::adopted(std::move(command));
}

ForeignStepTranslation rasterizeTypeLayer(const ForeignStep&, const ForeignTranslationContext& context)
{
    const std::string commandID(LayerCommands::rasterizeID);
    if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
    RecordedCommand command(commandID,
                            core::OpaqueContent::encoding(std::string(RecordedRasterizeDemand::contentTypeID), 1,
                                                          RecordedRasterizeDemand{"text.layer"}),
                            RecordedTarget::activeLayer());
    return ForeignStepTranslation::approximated(
        std::move(command),
        LayersStrings::s("layers.foreign.reason.rasterizeTypeLayer",
                         "This step rasterizes a type layer. Whether the active layer is one is only known while the "
                         "action runs: if it is, the step does exactly what it says; if it is not, the action stops "
                         "here, just as it does in Photoshop."));
}

ForeignStepTranslation deleteLayer(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const std::string commandID(LayerCommands::deleteID);
    if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
    const auto target = RecordedTarget::fromForeign(support::referenceOf(step));
    if (!target) return support::noCounterpart(support::referenceOf(step));
    return ForeignStepTranslation::adopted(RecordedCommand(commandID, *target));
}

ForeignStepTranslation duplicateLayer(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const std::string commandID(LayerCommands::duplicateID);
    if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
    RecordedLayerDialog record;
    if (const auto name = step.descriptor ? step.descriptor->text("Nm  ") : std::nullopt)
        record.name = *name;
    else
        record.name = context.inferredObjectName.value_or("");
    return ForeignStepTranslation::adopted(
        RecordedCommand::encoding(commandID, 1, record, support::referenceOrActiveLayer(step)));
}

ForeignStepTranslation newLayer(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const std::string commandID(LayerCommands::newID);
    if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
    const core::ForeignObject* layer = step.descriptor ? step.descriptor->object("Usng") : nullptr;
    RecordedLayerDialog record;
    if (const auto name = layer ? layer->text("Nm  ") : std::nullopt)
        record.name = *name;
    else
        record.name = context.inferredObjectName.value_or("");
    std::optional<std::string> reason;
    if (layer) {
        const NewLayerBlending blending = newLayerBlending(layer);
        record.blendMode = blending.mode;
        record.opacity = blending.opacity;
        reason = blending.reason;
    }
    if (!reason && record.name.empty() && context.namesAnAutomaticLayer(pixelLayerClass))
        reason = structureReasonPixelLayerName();
    return structureFinished(RecordedCommand::encoding(commandID, 1, record, RecordedTarget::activeLayer()), reason);
}

ForeignStepTranslation newGroup(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const core::ForeignValue* from = step.descriptor ? (*step.descriptor)["From"] : nullptr;
    const std::string commandID(from ? LayerCommands::groupID : LayerCommands::newGroupNoDialogID);
    if (!context.isPlayable(commandID)) return support::notPlayable(commandID);

    const core::ForeignObject* layer = step.descriptor ? step.descriptor->object("Usng") : nullptr;
    std::optional<std::string> name = core::NamedContent::usable(layer ? layer->text("Nm  ") : std::nullopt);
    if (!name) name = context.inferredObjectName;

    std::optional<std::vector<RecordedTarget>> members;
    std::optional<std::int64_t> droppedCount;
    if (const std::vector<core::ForeignValue>* list = from ? from->listValue() : nullptr) {
        std::vector<const core::ForeignReference*> references;
        for (const core::ForeignValue& element : *list)
            if (const core::ForeignReference* reference = element.referenceValue()) references.push_back(reference);
        if (references.size() >= 2) {
            std::vector<RecordedTarget> targets;
            for (const core::ForeignReference* reference : references)
                if (const auto target = RecordedTarget::fromForeign(reference)) targets.push_back(*target);
            if (targets.size() == references.size())
                members = std::move(targets);
            else
                droppedCount = std::int64_t(references.size());
        }
    }

    RecordedCommand command(commandID, RecordedTarget::activeLayer());
    if (name || members)
        command.parameters = core::OpaqueContent::encoding(std::string(RecordedGroupName::contentTypeID),
                                                           RecordedGroupName::version,
                                                           RecordedGroupName{name.value_or(""), members});
    std::optional<std::string> reason;
    if (droppedCount)
        reason = LayersStrings::s("layers.foreign.reason.onlyOneLayerGrouped",
                                  "The step names %lld layers for the group, in a form that has no counterpart here; "
                                  "the current layer selection is grouped instead.",
                                  {*droppedCount});
    else if (!name && context.namesAnAutomaticLayer("layerSection"))
        reason = LayersStrings::s("layers.foreign.reason.groupAutomaticName",
                                  "The step does not name the new group, so it is numbered here instead of carrying "
                                  "Photoshop’s automatic “Group 1”, which is not in the file. This action refers to a "
                                  "layer by such an automatic name somewhere – if that reference means this group, it "
                                  "will not find it.");
    return structureFinished(std::move(command), reason);
}

ForeignStepTranslation clippingMask(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const std::string commandID = "layers.clippingMask";
    if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
    return ForeignStepTranslation::adopted(
        RecordedCommand::encoding(commandID, 1, RecordedClipping{true}, support::referenceOrActiveLayer(step)));
}

core::ForeignCommandMapping structureMapping(std::string event, std::optional<std::string> targetClass,
                                             std::string commandID, core::ForeignCommandMapping::Translate translate)
{
    return core::ForeignCommandMapping(core::ForeignCommandKey(std::move(event), std::move(targetClass)),
                                       std::move(commandID), std::nullopt, std::move(translate));
}

RecordedTarget structureActiveLayer(const ForeignStep&) { return RecordedTarget::activeLayer(); }
RecordedTarget structureDocument(const ForeignStep&) { return RecordedTarget::document(); }

} // namespace

void registerStructure(core::FeatureRegistry& registry)
{
    using core::ForeignCommandMapping;
    const auto id = [](std::string_view commandID) { return std::string(commandID); };
    const std::optional<std::string> none;
    registry.registerForeignCommand(structureMapping("copyToLayer", none, LayerCommands::viaCopyID(), layerViaCopy));
    registry.registerForeignCommand(
        ForeignCommandMapping::plain("cutToLayer", none, id(LayerCommands::viaCutID), structureActiveLayer));
    registry.registerForeignCommand(ForeignCommandMapping::plain("rasterizeLayer", none, id(LayerCommands::rasterizeID)));
    registry.registerForeignCommand(
        structureMapping("rasterizeTypeLayer", none, id(LayerCommands::rasterizeID), rasterizeTypeLayer));
    registry.registerForeignCommand(
        ForeignCommandMapping::plain("mergeLayers", none, id(LayerCommands::mergeDownID), structureActiveLayer));
    registry.registerForeignCommand(
        ForeignCommandMapping::plain("mergeVisible", none, id(LayerCommands::mergeVisibleID), structureDocument));
    registry.registerForeignCommand(
        ForeignCommandMapping::plain("mergeLayersNew", none, id(LayerCommands::mergeDownID), structureActiveLayer));
    registry.registerForeignCommand(
        ForeignCommandMapping::plain("flattenImage", none, id(LayerCommands::flattenID), structureDocument));
    registry.registerForeignCommand(structureMapping("delete", pixelLayerClass, id(LayerCommands::deleteID), deleteLayer));
    registry.registerForeignCommand(
        structureMapping("duplicate", pixelLayerClass, id(LayerCommands::duplicateID), duplicateLayer));
    registry.registerForeignCommand(structureMapping("make", pixelLayerClass, id(LayerCommands::newID), newLayer));
    // The command of a new group depends on the step; the mapping names the grouping one.
    registry.registerForeignCommand(structureMapping("make", "layerSection", id(LayerCommands::groupID), newGroup));
    registry.registerForeignCommand(
        structureMapping("make", "contentLayer", id(LayerCommands::newFillSolidID), newFillLayer));
    registry.registerForeignCommand(structureMapping("set", "contentLayer", id(LayerCommands::setFillID), changeFill));
    registry.registerForeignCommand(structureMapping("groupEvent", pixelLayerClass, "layers.clippingMask", clippingMask));
}

} // namespace tavrin::layers::LayersActionMappings
