// Channel steps as layer masks and saved selections, the deletion of guides,
// and the refused deletion of paths.
#include "Features/Layers/Actions/LayersActionMappings.h"

#include "Features/Layers/Actions/LayersMappingSupport.h"
#include "Features/Layers/Actions/RecordedLayerSteps.h"
#include "Features/Layers/LayersStrings.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/Json.h"

#include <exception>
#include <map>

namespace tavrin::layers::LayersActionMappings {
namespace {

using core::ForeignReference;
using core::ForeignStep;
using core::ForeignStepTranslation;
using core::ForeignTranslationContext;
using core::ForeignValue;
using core::RecordedCommand;
using core::RecordedTarget;
using FormKind = ForeignReference::Form::Kind;
namespace support = LayersActionMappings::support;

constexpr const char* maskDeleteCommand = "layers.mask.delete";
constexpr const char* maskDuplicateCommand = "layers.mask.duplicateFrom";
constexpr const char* deleteSavedSelectionCommand = "selection.deleteSavedSelection";

ForeignStepTranslation channelReason(const char* key, const char* english)
{
    return ForeignStepTranslation::unsupported(LayersStrings::s(key, english));
}

ForeignStepTranslation deleteChannel(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const ForeignReference::Link* last = step.reference ? step.reference->last() : nullptr;
    if (last && last->form.kind() == FormKind::named && !last->form.text().empty()) {
        if (!context.isPlayable(deleteSavedSelectionCommand)) return support::notPlayable(deleteSavedSelectionCommand);
        try {
            const std::map<std::string, std::string> parameters{{"name", last->form.text()}};
            return ForeignStepTranslation::adopted(RecordedCommand(
                deleteSavedSelectionCommand,
                core::OpaqueContent::encoding(deleteSavedSelectionCommand, 1, parameters), RecordedTarget::document()));
        } catch (const std::exception& error) {
            return ForeignStepTranslation::unsupported(error.what());
        }
    }
    if (last && last->form.kind() == FormKind::enumerated && last->form.text() == "Msk ") {
        if (!context.isPlayable(maskDeleteCommand)) return support::notPlayable(maskDeleteCommand);
        return ForeignStepTranslation::adopted(RecordedCommand(maskDeleteCommand, RecordedTarget::activeLayer()));
    }
    return channelReason("layers.foreign.reason.deleteChannel",
                         "Deleting a channel is not rebuilt – Tavrin has named masks instead of channels.");
}

ForeignStepTranslation deleteGuides(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const ForeignReference::Link* last = step.reference ? step.reference->last() : nullptr;
    if (last && last->form.kind() == FormKind::enumerated && last->form.text() == "Al  ") {
        const std::string commandID(core::WellKnownID::FoundationCommand::clearGuides);
        if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
        return ForeignStepTranslation::adopted(RecordedCommand(commandID, RecordedTarget::document()));
    }
    return channelReason("layers.foreign.reason.deleteSingleGuide",
                         "Removing one particular guide is not a recordable command – only “Clear Guides” (all of "
                         "them) is. The step is skipped.");
}

} // namespace

std::optional<std::string> maskCommand(const std::string& contents)
{
    if (contents == "RvlA") return "layers.mask.revealAll";
    if (contents == "HdAl") return "layers.mask.hideAll";
    if (contents == "RvlS") return "layers.mask.revealSelection";
    if (contents == "HdSl") return "layers.mask.hideSelection";
    return std::nullopt;
}

bool isLayerMask(const ForeignReference& reference)
{
    const ForeignReference::Link* channel = reference.link("Chnl");
    if (!channel || channel->form.text() != "Msk ") return false;
    if (channel->form.kind() != FormKind::enumerated && channel->form.kind() != FormKind::property) return false;
    return RecordedTarget::foreignLayerClasses().count(reference.last()->classID) > 0;
}

ForeignStepTranslation channelLike(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const ForeignValue* using_ = step.descriptor ? (*step.descriptor)["Usng"] : nullptr;
    if (!using_) return support::missing("Usng");
    if (using_->kind() == ForeignValue::Kind::enumeration && using_->enumerationType() == "UsrM") {
        const ForeignReference* at = step.descriptor->reference("At  ");
        if (RecordedTarget::fromForeign(at) == RecordedTarget::maskOf(RecordedTarget::activeLayer())) {
            const std::string contents = using_->stringValue().value_or("");
            const auto commandID = maskCommand(contents);
            if (!commandID) return ForeignStepTranslation::unsupported(reasonNotRebuilt(contents));
            if (!context.isPlayable(*commandID)) return support::notPlayable(*commandID);
            return ForeignStepTranslation::adopted(RecordedCommand(*commandID, RecordedTarget::activeLayer()));
        }
        if (at)
            return channelReason("layers.foreign.reason.maskFromLayer",
                                 "This step builds a layer mask from a different layer. Tavrin can only add a mask to "
                                 "the active layer, so the step is skipped instead of adding an empty mask.");
        return support::missing("At  ");
    }
    if (const ForeignReference* source = using_->referenceValue())
        return maskFromLayer(*step.descriptor, *source, context);
    if (using_->kind() == ForeignValue::Kind::object)
        return channelReason("layers.foreign.reason.channelCalculation",
                             "Channel calculations do not exist in this version – the step is skipped.");
    return ForeignStepTranslation::unsupported(reasonValueFormNotRead("Usng"));
}

ForeignStepTranslation maskFromLayer(const core::ForeignObject& descriptor, const ForeignReference& source,
                                     const ForeignTranslationContext& context)
{
    if (!context.isPlayable(maskDuplicateCommand)) return support::notPlayable(maskDuplicateCommand);
    const ForeignReference* at = descriptor.reference("At  ");
    if (!at) return support::missing("At  ");
    const auto destination = isLayerMask(*at) ? RecordedTarget::fromForeign(at) : std::nullopt;
    if (!destination) return support::noCounterpart(at);
    const auto origin = isLayerMask(source) ? RecordedTarget::fromForeign(&source) : std::nullopt;
    if (!origin) return support::noCounterpart(&source);
    if (!support::isOn(descriptor["Dplc"]))
        return channelReason("layers.foreign.reason.maskMoved",
                             "This step moves a layer mask to another layer instead of copying it. Tavrin can only copy "
                             "it, so the step is skipped – otherwise the mask would stay on the source layer as well.");
    return ForeignStepTranslation::adopted(RecordedCommand::encoding(
        maskDuplicateCommand, 1, RecordedMaskTransfer{origin->layerReference()}, destination->layerReference()));
}

void registerDeleteWithTargetClass(core::FeatureRegistry& registry)
{
    registry.registerForeignCommand(core::ForeignCommandMapping(core::ForeignCommandKey("delete", std::string("Chnl")),
                                                                std::string(maskDeleteCommand), std::nullopt,
                                                                deleteChannel));
    registry.registerForeignCommand(core::ForeignCommandMapping(
        core::ForeignCommandKey("delete", std::string("Gd  ")),
        std::string(core::WellKnownID::FoundationCommand::clearGuides), std::nullopt, deleteGuides, true));
    registry.registerForeignCommand(core::ForeignCommandMapping::openGap(
        "delete", std::string("Path"),
        LayersStrings::r("layers.foreign.reason.deletePath",
                         "Deleting a path is not possible yet – Tavrin has no paths, neither in the document nor as a "
                         "panel. The step is skipped.")));
}

} // namespace tavrin::layers::LayersActionMappings
