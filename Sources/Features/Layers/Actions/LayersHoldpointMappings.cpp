// Photoshop's history snapshots as the editor's holdpoints, and the steps
// that are answered with a reason instead of a guess: linking, a bare
// "delete" or "ungroup", and Photoshop's dissolving of a layer's group.
#include "Features/Layers/Actions/LayersActionMappings.h"

#include "Features/Layers/Actions/LayersMappingSupport.h"
#include "Features/Layers/Commands/LayerCommands.h"
#include "Features/Layers/LayersStrings.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/HistoryHoldpoint.h"
#include "Core/Support/Json.h"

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
namespace Foundation = core::WellKnownID::FoundationCommand;

ForeignStepTranslation holdpointRefusal(const char* key, const char* english)
{
    return ForeignStepTranslation::unsupported(LayersStrings::s(key, english));
}

std::string holdpointWithoutName()
{
    return LayersStrings::s("layers.foreign.reason.snapshotWithoutName",
                            "This step does not say which snapshot it means. Tavrin finds a snapshot by its name, so the "
                            "step is skipped instead of guessing one.");
}

/// The last link's name when the step names its object by name.
std::optional<std::string> holdpointNameOf(const ForeignStep& step)
{
    const ForeignReference::Link* last = step.reference ? step.reference->last() : nullptr;
    if (last && last->form.kind() == FormKind::named) return last->form.text();
    return std::nullopt;
}

bool isCurrentHistoryState(const ForeignReference::Link* link)
{
    return link && link->classID == "HstS" && link->form.kind() == FormKind::property && link->form.text() == "CrnH";
}

ForeignStepTranslation makeSnapshot(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const std::string commandID(Foundation::addHoldpoint);
    if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
    const core::ForeignObject* descriptor = step.descriptor ? &*step.descriptor : nullptr;
    if (const ForeignReference* from = descriptor ? descriptor->reference("From") : nullptr)
        if (!isCurrentHistoryState(from->last()))
            return holdpointRefusal("layers.foreign.reason.snapshotSource",
                                    "This step takes the snapshot from something other than the current state of the "
                                    "document. Tavrin can only hold the current state, so the step is skipped instead "
                                    "of holding the wrong one.");
    core::RecordedHoldpoint record;
    if (descriptor) record.name = descriptor->text("Nm  ");
    RecordedCommand command = RecordedCommand::encoding(commandID, 1, record, RecordedTarget::document());
    const ForeignValue* using_ = descriptor ? (*descriptor)["Usng"] : nullptr;
    if (!using_) return ForeignStepTranslation::adopted(std::move(command));
    if (using_->kind() != ForeignValue::Kind::enumeration)
        return ForeignStepTranslation::unsupported(reasonSnapshotUsing("Usng"));
    const std::string value = using_->stringValue().value_or("");
    if (value == "FllD") return ForeignStepTranslation::adopted(std::move(command));
    if (value == "Mrg2")
        return ForeignStepTranslation::approximated(
            std::move(command),
            LayersStrings::s("layers.foreign.reason.snapshotMerged",
                             "In Photoshop this snapshot holds the merged image; our snapshot holds the whole document "
                             "with all its layers. The snapshot is created and you can return to it – going back "
                             "brings the layers back instead of one flattened layer."));
    return ForeignStepTranslation::unsupported(reasonSnapshotUsing(value));
}

ForeignStepTranslation selectSnapshot(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const std::string commandID(Foundation::restoreHoldpoint);
    if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
    const auto name = holdpointNameOf(step);
    if (!name) return ForeignStepTranslation::unsupported(holdpointWithoutName());
    return ForeignStepTranslation::approximated(
        RecordedCommand::encoding(commandID, 1, core::RecordedHoldpointReference{*name}, RecordedTarget::document()),
        LayersStrings::s("layers.foreign.reason.holdpointJumpIsAHistoryStep",
                         "Going back to the snapshot puts the document in exactly that state. The difference is in the "
                         "History panel: Photoshop moves the pointer to the snapshot and dims the later states, while "
                         "here the jump is a new history step – the steps in between stay in the list and Undo (⌘Z) "
                         "returns to the point before the jump."));
}

ForeignStepTranslation deleteSnapshot(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const std::string commandID(Foundation::deleteHoldpoint);
    if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
    const auto name = holdpointNameOf(step);
    if (!name) return ForeignStepTranslation::unsupported(holdpointWithoutName());
    return ForeignStepTranslation::adopted(
        RecordedCommand::encoding(commandID, 1, core::RecordedHoldpointReference{*name}, RecordedTarget::document()));
}

ForeignStepTranslation setHistoryState(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const ForeignReference::Link* last = step.reference ? step.reference->last() : nullptr;
    if (isCurrentHistoryState(last)) {
        const core::ForeignObject* to = step.descriptor ? step.descriptor->object("T   ") : nullptr;
        const auto name = to && to->classID == "SnpS" ? to->text("Nm  ") : std::nullopt;
        if (name && !name->empty()) {
            const std::string commandID(Foundation::renameHoldpoint);
            if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
            return ForeignStepTranslation::adopted(RecordedCommand::encoding(
                commandID, 1, core::RecordedHoldpointRename{*name}, RecordedTarget::document()));
        }
    }
    if (last && last->classID == "HstS" && last->form.kind() == FormKind::property && last->form.text() == "HstB")
        return holdpointRefusal("layers.foreign.reason.historyBrush",
                                "This step picks a snapshot as the source for the history brush. Tavrin has no history "
                                "brush yet, so the step is skipped – the snapshot itself is kept and you can return to "
                                "it in the History panel.");
    return holdpointRefusal("layers.foreign.reason.historyStateTarget",
                            "This step changes the history state in a way that is not imported yet. The step is "
                            "skipped; the snapshots of the action stay usable.");
}

core::ForeignCommandMapping::Translate bareEvent(std::string event, const char* key, const char* english)
{
    return [event = std::move(event), key, english](const ForeignStep& step, const ForeignTranslationContext&) {
        if (const auto targetClass = step.targetClass())
            return ForeignStepTranslation::unsupported(reasonEventWithoutMapping(event, *targetClass));
        return ForeignStepTranslation::unsupported(LayersStrings::s(key, english));
    };
}

ForeignStepTranslation ungroupLayers(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const std::string commandID(LayerCommands::ungroupID);
    if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
    return ForeignStepTranslation::approximated(
        RecordedCommand(commandID, support::referenceOrActiveLayer(step)),
        LayersStrings::s("layers.foreign.reason.ungroupNeedsTheGroupItself",
                         "Photoshop dissolves the group the target layer sits in; here the step only works when the "
                         "target is the group itself – otherwise the group stays."));
}

core::ForeignCommandMapping holdpointMapping(const char* event, const char* targetClass, std::string_view commandID,
                                             core::ForeignCommandMapping::Translate translate, bool isOpenGap = false)
{
    return core::ForeignCommandMapping(core::ForeignCommandKey(event, std::string(targetClass)), std::string(commandID),
                                       std::nullopt, std::move(translate), isOpenGap);
}

} // namespace

std::string reasonSnapshotUsing(const std::string& code)
{
    return LayersStrings::s("layers.foreign.reason.snapshotUsing",
                            "This snapshot holds something we cannot interpret (Photoshop code “%@”). The step is "
                            "skipped instead of holding the wrong state.",
                            {support::trimmed(code)});
}

std::string reasonEventWithoutMapping(const std::string& event, const std::string& targetClass)
{
    return LayersStrings::s("layers.foreign.reason.eventWithoutMapping",
                            "“%1$@” on a “%2$@” is not imported yet – this step has no mapping in any package so far.",
                            {event, support::trimmed(targetClass)});
}

void registerHoldpoints(core::FeatureRegistry& registry)
{
    registry.registerForeignCommand(holdpointMapping("make", "SnpS", Foundation::addHoldpoint, makeSnapshot));
    registry.registerForeignCommand(holdpointMapping("select", "SnpS", Foundation::restoreHoldpoint, selectSnapshot));
    registry.registerForeignCommand(holdpointMapping("delete", "SnpS", Foundation::deleteHoldpoint, deleteSnapshot));
    registry.registerForeignCommand(
        holdpointMapping("set", "HstS", Foundation::renameHoldpoint, setHistoryState, true));
}

void registerRefused(core::FeatureRegistry& registry)
{
    const core::LocalizedString linking =
        LayersStrings::r("layers.foreign.reason.linking",
                         "Linked layers do not exist in Tavrin – moving one layer would not move the others, so the "
                         "link is not faked.");
    registry.registerForeignCommand(core::ForeignCommandMapping::refused("link", std::nullopt, linking));
    registry.registerForeignCommand(core::ForeignCommandMapping::refused("unlink", std::nullopt, linking));
    registry.registerForeignCommand(core::ForeignCommandMapping(
        core::ForeignCommandKey("delete"), std::nullopt, std::nullopt,
        bareEvent("delete", "layers.foreign.reason.bareDelete",
                  "“Delete” without a target: the file does not say whether the layer or the selected pixels are "
                  "meant – nothing is guessed here.")));
    registerDeleteWithTargetClass(registry);
    registry.registerForeignCommand(core::ForeignCommandMapping(
        core::ForeignCommandKey("ungroup"), std::nullopt, std::nullopt,
        bareEvent("ungroup", "layers.foreign.reason.ungroup",
                  "“Ungroup” without a target: this can mean releasing a clipping mask or dissolving a group – "
                  "nothing is guessed here.")));
    registry.registerForeignCommand(core::ForeignCommandMapping(core::ForeignCommandKey("ungroupLayersEvent", "Lyr "),
                                                                std::string(LayerCommands::ungroupID), std::nullopt,
                                                                ungroupLayers));
}

} // namespace tavrin::layers::LayersActionMappings
