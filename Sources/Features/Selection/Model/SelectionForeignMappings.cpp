#include "Features/Selection/Model/SelectionForeignMappings.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Actions/RecordedTarget.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/IO/FeatureRegistry.h"
#include "Features/Selection/Model/SelectionPayloads.h"
#include "Features/Selection/Model/SelectionShapeImport.h"
#include "Features/Selection/SelectionStrings.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace tavrin::selection::SelectionForeignMappings {

using core::ForeignCommandMapping;
using core::ForeignMappingReasons::missingValue;
using core::ForeignMappingReasons::notPlayable;
using core::ForeignMappingReasons::unsupportedReference;
using core::ForeignObject;
using core::ForeignReference;
using core::ForeignStep;
using core::ForeignStepTranslation;
using core::ForeignTranslationContext;
using core::ForeignValue;
using core::RecordedCommand;
using core::RecordedTarget;
using Form = core::ForeignReference::Form::Kind;

namespace {

std::string selReason(const char* key, const char* english) { return SelectionStrings::s(key, english); }

std::string selReason(const char* key, const char* english, const std::string& argument)
{
    return SelectionStrings::s(key, english, {core::FormatArg(argument)});
}

core::LocalizedString selNote(const char* key, const char* english) { return SelectionStrings::r(key, english); }

// ------------------------------------------------------------ reason texts

std::string reasonUnknownOrder(const std::string& value)
{
    return selReason("selection.foreign.reason.unknownOrder",
                     "Unknown selection order \u201C%@\u201D \u2013 no selection is invented for it.", value);
}
std::string reasonPaths()
{
    return selReason("selection.foreign.reason.paths",
                     "Photoshop loads this selection from a path. Tavrin has no paths yet \u2013 the step is skipped.");
}
std::string reasonChannelForm(const std::string& described)
{
    return selReason("selection.foreign.reason.channelForm",
                     "Selection from channel \u201C%@\u201D \u2013 which channel that is depends on the state while "
                     "recording, so it is not reproduced.",
                     described);
}
std::string reasonTransparencyOfNamedLayer(const std::string& described)
{
    return selReason("selection.foreign.reason.transparencyOfNamedLayer",
                     "The step loads the transparency of layer \u201C%@\u201D as a selection without making that "
                     "layer active. \u201CLoad Selection from Layer\u201D only works on the active layer, so the step "
                     "is skipped instead of running on a different one.",
                     described);
}
std::string reasonSelectionFromComposite()
{
    return selReason("selection.foreign.reason.selectionFromComposite",
                     "The step loads the composite channel as a selection \u2013 the brightness of the image becomes "
                     "the selection. There is no command for that yet, and selecting everything instead would look "
                     "right and be wrong.");
}
std::string reasonWandClick()
{
    return selReason("selection.foreign.reason.wandClick",
                     "The step clicks the magic wand at a recorded point but names no tolerance. With a different "
                     "tolerance the same click selects different pixels, so the step is skipped instead of guessing.");
}
std::string reasonDuplicateChannel(const std::string& described)
{
    return selReason("selection.foreign.reason.duplicateChannel",
                     "The step duplicates channel \u201C%@\u201D, not the selection \u2013 single colour channels are "
                     "not reproduced.",
                     described);
}
std::string reasonCanvasBounds()
{
    return selReason("selection.foreign.reason.canvasBounds",
                     "Photoshop\u2019s \u201Capply effect at canvas bounds\u201D is not reproduced \u2013 the result "
                     "differs at the edge.");
}
std::string reasonMoveChannel(const std::string& described)
{
    return selReason("selection.foreign.reason.moveChannel",
                     "The step moves channel \u201C%@\u201D, not the selection \u2013 channel data is not reproduced.",
                     described);
}
std::string reasonSelectChannel(const std::string& described)
{
    return selReason("selection.foreign.reason.selectChannel",
                     "The step switches to channel \u201C%@\u201D for editing. Tavrin can edit the layer pixels and "
                     "the layer mask, but it has no single colour channels \u2013 so there is nothing to switch to and "
                     "the step is skipped.",
                     described);
}
std::string reasonChannelVisibility()
{
    return selReason("selection.foreign.reason.channelVisibility",
                     "Photoshop also makes this channel visible here. Tavrin has no channel visibility, so only the "
                     "editing target is switched \u2013 the image stays the same, the screen shows the layer as "
                     "before.");
}
std::string reasonCombineTarget(const std::string& described)
{
    return selReason("selection.foreign.reason.combineTarget",
                     "The step combines two channels (\u201C%@\u201D), not a channel with the selection \u2013 channel "
                     "arithmetic is not reproduced.",
                     described);
}
core::LocalizedString transparencyCombineText()
{
    return selNote("selection.foreign.reason.transparencyCombine",
                   "Photoshop combines the layer transparency with the existing selection here. \u201CLoad Selection "
                   "from Layer\u201D can only replace the selection, not add, subtract or intersect \u2013 the step is "
                   "skipped instead of replacing the selection and hitting other pixels.");
}
std::string reasonCopyWithOffset()
{
    return selReason("selection.foreign.reason.copyWithOffset",
                     "Photoshop records \u201CCopy\u201D here for the selection together with a horizontal and "
                     "vertical offset. Our \u201CCopy\u201D knows no offset, so copying anyway would drop a recorded "
                     "value \u2013 the step is skipped instead.");
}

// ------------------------------------------------------------ terms

/// The step's reference: its own, else a reference in the "null" entry.
const ForeignReference* stepReference(const ForeignStep& step)
{
    if (step.reference) return &*step.reference;
    if (step.descriptor)
        if (const ForeignValue* target = (*step.descriptor)["null"]) return target->referenceValue();
    return nullptr;
}

bool refersToSelection(const ForeignReference* reference)
{
    if (!reference) return false;
    const std::optional<RecordedTarget> target = RecordedTarget::fromForeign(reference);
    return target && target->kind() == RecordedTarget::Kind::selection;
}

bool isLayerLink(const ForeignReference::Link& link)
{
    return RecordedTarget::foreignLayerClasses().count(link.classID) > 0;
}

std::string described(const ForeignReference* reference) { return RecordedTarget::foreignDescription(reference); }

/// A boolean true or a non-zero integer.
bool selSwitchOn(const ForeignValue* value)
{
    if (!value) return false;
    if (value->kind() == ForeignValue::Kind::boolean) return value->boolValue().value_or(false);
    if (value->kind() == ForeignValue::Kind::integer) return value->intValue().value_or(0) != 0;
    return false;
}

ForeignStepTranslation unplayable(const std::string& commandID)
{
    return ForeignStepTranslation::unsupported(notPlayable(commandID));
}

template <class Record>
RecordedCommand selCommand(const std::string& commandID, const Record& record,
                           RecordedTarget target = RecordedTarget::selection())
{
    return RecordedCommand::encoding(commandID, 1, record, std::move(target));
}

// ------------------------------------------------------------ rules

const std::string loadSelectionID = "selection.loadSelection";

struct ModifyRow {
    const char* event;
    const char* key;
    const char* command;
    double minimum;
    double maximum;
};
constexpr ModifyRow modifyRows[] = {
    {"expand", "By  ", "selection.modify.expand", 1, 500},
    {"contract", "By  ", "selection.modify.contract", 1, 500},
    {"feather", "Rds ", "selection.modify.feather", 0.1, 1000},
    {"border", "Wdth", "selection.modify.border", 1, 200},
    {"smooth", "Rds ", "selection.modify.smooth", 1, 500},
};

ForeignStepTranslation translateModify(const ModifyRow& row, const ForeignStep& step,
                                       const ForeignTranslationContext& context)
{
    const std::string commandID = row.command;
    if (!context.isPlayable(commandID)) return unplayable(commandID);
    const ForeignValue* value = step.descriptor ? (*step.descriptor)[row.key] : nullptr;
    if (!value || value->kind() != ForeignValue::Kind::measure)
        return ForeignStepTranslation::unsupported(missingValue(row.key));
    const core::ForeignMeasure measure = *value->measureValue();
    const std::optional<core::ForeignConversion> pixels = measure.pixels(context.measures);
    if (!pixels) return ForeignStepTranslation::unsupported(core::ForeignMappingReasons::unknownUnit(measure.unit));
    const double limited = std::min(row.maximum, std::max(row.minimum, pixels->value));
    RecordedCommand command = selCommand(commandID, RecordedModification{limited});
    if (limited != pixels->value)
        return ForeignStepTranslation::approximated(std::move(command), reasonClamped(pixels->value, limited));
    if (pixels->isExact) {
        if (selSwitchOn((*step.descriptor)["selectionModifyEffectAtCanvasBounds"]))
            return ForeignStepTranslation::approximated(std::move(command), reasonCanvasBounds());
        return ForeignStepTranslation::adopted(std::move(command));
    }
    return ForeignStepTranslation::approximated(std::move(command),
                                                core::ForeignMappingReasons::assumedResolution(context.measures.dpi));
}

ForeignStepTranslation translateGrow(const std::string& commandID, const ForeignStep& step,
                                     const ForeignTranslationContext& context)
{
    if (!context.isPlayable(commandID)) return unplayable(commandID);
    RecordedGrow record;
    // An unusable number (not finite, beyond the integer range) leaves the tolerance unset.
    if (step.descriptor)
        if (const ForeignValue* tolerance = (*step.descriptor)["Tlrn"]) record.tolerance = tolerance->intValue();
    return ForeignStepTranslation::adopted(selCommand(commandID, record));
}

ForeignStepTranslation translateDuplicate(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const ForeignReference* reference = stepReference(step);
    if (!refersToSelection(reference))
        return ForeignStepTranslation::unsupported(reasonDuplicateChannel(described(reference)));
    const std::string commandID = "selection.saveSelection";
    if (!context.isPlayable(commandID)) return unplayable(commandID);
    const std::optional<std::string> name = step.descriptor ? step.descriptor->text("Nm  ") : std::nullopt;
    if (!name || name->empty()) return ForeignStepTranslation::unsupported(missingValue("Nm  "));
    return ForeignStepTranslation::adopted(
        selCommand(commandID, RecordedSavedSelection{*name, false, SelectionModeOption::newSelection}));
}

ForeignStepTranslation translateShapeCombination(SelectionModeOption mode, const ForeignStep& step,
                                                 const ForeignTranslationContext& context)
{
    const ForeignReference* reference = stepReference(step);
    if (!refersToSelection(reference))
        return ForeignStepTranslation::unsupported(unsupportedReference(described(reference)));
    const ForeignObject* object = step.descriptor ? step.descriptor->object("T   ") : nullptr;
    if (!object) return ForeignStepTranslation::unsupported(missingValue("T   "));
    return shapeStep(*object, step, context, mode);
}

ForeignStepTranslation translateMove(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const ForeignReference* reference = stepReference(step);
    if (!refersToSelection(reference))
        return ForeignStepTranslation::unsupported(reasonMoveChannel(described(reference)));
    const std::string commandID = "selection.offset";
    if (!context.isPlayable(commandID)) return unplayable(commandID);
    const ForeignObject* object = step.descriptor ? step.descriptor->object("T   ") : nullptr;
    if (!object) return ForeignStepTranslation::unsupported(missingValue("T   "));
    const std::optional<RecordedSelectionOffset> offset = SelectionShapeImport::offset(*object);
    if (!offset) return ForeignStepTranslation::unsupported(missingValue("Hrzn"));
    return ForeignStepTranslation::adopted(selCommand(commandID, *offset));
}

ForeignStepTranslation translateSelectChannel(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const ForeignReference* reference = stepReference(step);
    const ForeignReference::Link* channel = reference ? reference->link("Chnl") : nullptr;
    if (!channel || channel->form.kind() != Form::enumerated)
        return ForeignStepTranslation::unsupported(reasonSelectChannel(described(reference)));
    RecordedEditTarget record;
    if (channel->form.text() == "Msk ")
        record.kind = RecordedEditTarget::Kind::layerMask;
    else if (channel->form.text() == "RGB ")
        record.kind = RecordedEditTarget::Kind::layerPixels;
    else
        return ForeignStepTranslation::unsupported(reasonSelectChannel(described(reference)));
    const std::string commandID = "selection.editTarget";
    if (!context.isPlayable(commandID)) return unplayable(commandID);
    RecordedCommand command = selCommand(commandID, record, RecordedTarget::activeLayer());
    if (step.descriptor && selSwitchOn((*step.descriptor)["MkVs"]))
        return ForeignStepTranslation::approximated(std::move(command), reasonChannelVisibility());
    return ForeignStepTranslation::adopted(std::move(command));
}

ForeignStepTranslation translateCopy(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const ForeignReference* reference = stepReference(step);
    if (!refersToSelection(reference))
        return ForeignStepTranslation::unsupported(unsupportedReference(described(reference)));
    if (step.descriptor && step.descriptor->object("T   "))
        return ForeignStepTranslation::unsupported(reasonCopyWithOffset());
    const std::string commandID = "core.copy";
    if (!context.isPlayable(commandID)) return unplayable(commandID);
    return ForeignStepTranslation::adopted(RecordedCommand(commandID, RecordedTarget::selection()));
}

ForeignCommandMapping selMapping(const char* event, std::optional<std::string> targetClass,
                                 std::optional<std::string> commandID, std::optional<core::LocalizedString> note,
                                 ForeignCommandMapping::Translate translate, bool isOpenGap = false)
{
    return ForeignCommandMapping(core::ForeignCommandKey(event, std::move(targetClass)), std::move(commandID),
                                 std::move(note), std::move(translate), isOpenGap, false);
}

} // namespace

ForeignStepTranslation translateSet(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const ForeignReference* reference = stepReference(step);
    if (!refersToSelection(reference))
        return ForeignStepTranslation::unsupported(unsupportedReference(described(reference)));
    const ForeignValue* value = step.descriptor ? (*step.descriptor)["T   "] : nullptr;
    if (value) {
        if (const ForeignReference* source = value->referenceValue()) return fromReference(*source, context);
        if (const ForeignObject* object = value->objectValue())
            return shapeStep(*object, step, context, SelectionModeOption::newSelection);
        if (value->kind() == ForeignValue::Kind::enumeration) return selectionOrder(*value->stringValue(), context);
    }
    return ForeignStepTranslation::unsupported(missingValue("T   "));
}

ForeignStepTranslation selectionOrder(const std::string& value, const ForeignTranslationContext& context)
{
    std::string commandID;
    if (value == "Al  ")
        commandID = "selection.all";
    else if (value == "None")
        commandID = "selection.deselect";
    else if (value == "Prvs")
        commandID = "selection.reselect";
    else
        return ForeignStepTranslation::unsupported(reasonUnknownOrder(value));
    if (!context.isPlayable(commandID)) return unplayable(commandID);
    return ForeignStepTranslation::adopted(RecordedCommand(commandID, RecordedTarget::selection()));
}

ForeignStepTranslation fromReference(const ForeignReference& reference, const ForeignTranslationContext& context)
{
    for (const ForeignReference::Link& link : reference.links)
        if (link.classID == "Path") return ForeignStepTranslation::unsupported(reasonPaths());
    const ForeignReference::Link* channel = reference.link("Chnl");
    if (!channel) return ForeignStepTranslation::unsupported(unsupportedReference(described(&reference)));
    const auto firstLayerLink = [&reference]() -> const ForeignReference::Link* {
        for (const ForeignReference::Link& link : reference.links)
            if (isLayerLink(link)) return &link;
        return nullptr;
    };
    const std::string& value = channel->form.text();
    if (channel->form.kind() == Form::named) {
        if (!context.isPlayable(loadSelectionID)) return unplayable(loadSelectionID);
        return ForeignStepTranslation::adopted(
            selCommand(loadSelectionID, RecordedLoadSelection{value, SelectionModeOption::newSelection}));
    }
    if (channel->form.kind() == Form::enumerated && value == "Trsp") {
        if (const ForeignReference::Link* layer = firstLayerLink()) {
            const bool active = layer->form.kind() == Form::current ||
                                (layer->form.kind() == Form::enumerated && layer->form.text() == "Trgt");
            if (!active) {
                const ForeignReference only(std::vector<ForeignReference::Link>{*layer});
                return ForeignStepTranslation::unsupported(reasonTransparencyOfNamedLayer(described(&only)));
            }
        }
        const std::string commandID = "layers.selectionFromTransparency";
        if (!context.isPlayable(commandID)) return unplayable(commandID);
        return ForeignStepTranslation::adopted(RecordedCommand(commandID, RecordedTarget::activeLayer()));
    }
    if (channel->form.kind() == Form::enumerated && value == "Msk ") {
        const std::string commandID = "selection.fromLayerMask";
        if (!context.isPlayable(commandID)) return unplayable(commandID);
        RecordedTarget target = RecordedTarget::activeLayer();
        if (const ForeignReference::Link* layer = firstLayerLink()) {
            const ForeignReference only(std::vector<ForeignReference::Link>{*layer});
            const std::optional<RecordedTarget> named = RecordedTarget::fromForeign(&only);
            if (!named) return ForeignStepTranslation::unsupported(unsupportedReference(described(&reference)));
            target = *named;
        }
        return ForeignStepTranslation::adopted(selCommand(
            commandID, RecordedLayerMaskSelection{SelectionModeOption::newSelection}, std::move(target)));
    }
    if (channel->form.kind() == Form::enumerated && value == "RGB ")
        return ForeignStepTranslation::unsupported(reasonSelectionFromComposite());
    return ForeignStepTranslation::unsupported(reasonChannelForm(described(&reference)));
}

ForeignStepTranslation shapeStep(const ForeignObject& object, const ForeignStep& step,
                                 const ForeignTranslationContext& context, SelectionModeOption mode)
{
    const QString trimmedClass = QString::fromStdString(object.classID).trimmed();
    const ForeignObject* descriptor = step.descriptor ? &*step.descriptor : nullptr;
    const ForeignValue* antiAliasValue = descriptor ? (*descriptor)["AntA"] : nullptr;
    const auto antiAlias = [antiAliasValue](bool otherwise) {
        if (antiAliasValue && antiAliasValue->kind() == ForeignValue::Kind::boolean)
            return antiAliasValue->boolValue().value_or(otherwise);
        if (antiAliasValue && antiAliasValue->kind() == ForeignValue::Kind::integer)
            return antiAliasValue->intValue().value_or(0) != 0;
        return otherwise;
    };
    try {
        if (trimmedClass != QLatin1String("Pnt")) {
            const std::string commandID = "selection.fromShape";
            if (!context.isPlayable(commandID)) return unplayable(commandID);
            SelectionShapeImport::ShapeResult shape = SelectionShapeImport::shape(object, mode, antiAlias(false));
            if (const std::string* reason = std::get_if<std::string>(&shape))
                return ForeignStepTranslation::unsupported(*reason);
            return ForeignStepTranslation::adopted(selCommand(commandID, std::get<RecordedShapeSelection>(shape)));
        }
        // The tolerance first: without it the click is skipped whatever the
        // coordinates say. An unusable number counts as no tolerance.
        const ForeignValue* toleranceValue = descriptor ? (*descriptor)["Tlrn"] : nullptr;
        const std::optional<std::int64_t> tolerance = toleranceValue ? toleranceValue->intValue() : std::nullopt;
        if (!tolerance) return ForeignStepTranslation::unsupported(reasonWandClick());
        const std::optional<SelectionShapeImport::Number> x = SelectionShapeImport::number(object["Hrzn"]);
        const std::optional<SelectionShapeImport::Number> y = SelectionShapeImport::number(object["Vrtc"]);
        if (!x || !y || x->frame != y->frame) return ForeignStepTranslation::unsupported(missingValue("Hrzn"));
        const std::string commandID = "selection.wandClick";
        if (!context.isPlayable(commandID)) return unplayable(commandID);
        RecordedWandClick click;
        click.x = x->value;
        click.y = y->value;
        click.frame = x->frame;
        click.tolerance = *tolerance;
        click.antiAlias = antiAlias(true);
        click.mode = mode;
        return ForeignStepTranslation::adopted(selCommand(commandID, click));
    } catch (const std::exception&) {
        // A record that cannot be stored (a coordinate that is not finite)
        // is a step without a usable value, not a failure of the import.
        return ForeignStepTranslation::unsupported(missingValue("T   "));
    }
}

ForeignStepTranslation combineChannel(const ForeignStep& step, const ForeignTranslationContext& context,
                                      const std::string& selectionKey, SelectionModeOption mode)
{
    const ForeignValue* entry = step.descriptor ? (*step.descriptor)[selectionKey] : nullptr;
    const ForeignReference* target = entry ? entry->referenceValue() : nullptr;
    if (!refersToSelection(target))
        return ForeignStepTranslation::unsupported(reasonCombineTarget(target ? described(target) : "\u2014"));
    const ForeignReference* source = step.reference ? &*step.reference : nullptr;
    if (!source) return ForeignStepTranslation::unsupported(unsupportedReference("\u2014"));
    for (const ForeignReference::Link& link : source->links)
        if (isLayerLink(link)) return ForeignStepTranslation::unsupported(transparencyCombineText().resolved());
    const ForeignReference::Link* channel = source->link("Chnl");
    if (!channel) return ForeignStepTranslation::unsupported(unsupportedReference(described(source)));
    if (channel->form.kind() == Form::named && !channel->form.text().empty()) {
        if (!context.isPlayable(loadSelectionID)) return unplayable(loadSelectionID);
        return ForeignStepTranslation::adopted(
            selCommand(loadSelectionID, RecordedLoadSelection{channel->form.text(), mode}));
    }
    if (channel->form.kind() == Form::enumerated && channel->form.text() == "Trsp")
        return ForeignStepTranslation::unsupported(transparencyCombineText().resolved());
    return ForeignStepTranslation::unsupported(reasonChannelForm(described(source)));
}

std::string reasonGeometry(const std::string& classCode) { return SelectionShapeImport::reasonGeometry(classCode); }

std::string reasonClamped(double requested, double limited)
{
    const auto shown = [](double value) {
        const double tenths = std::round(value * 10.0) / 10.0;
        const QLocale locale;
        return (tenths == std::floor(tenths) ? locale.toString(tenths, 'f', 0) : locale.toString(tenths, 'f', 1))
            .toStdString();
    };
    return SelectionStrings::s("selection.foreign.reason.clamped",
                               "The value %@ px is outside our range and was limited to %@ px.",
                               {core::FormatArg(shown(requested)), core::FormatArg(shown(limited))});
}

// ------------------------------------------------------------ registration

void registerSetSelection(core::FeatureRegistry& registry)
{
    registry.registerForeignCommand(selMapping(
        "set", "Chnl", std::nullopt,
        selNote("selection.foreign.note.set", "Sets the selection: select all, deselect, load from a named channel."),
        translateSet));
}

void registerChannels(core::FeatureRegistry& registry)
{
    registry.registerForeignCommand(selMapping("duplicate", "Chnl", "selection.saveSelection",
                                               selNote("selection.foreign.note.save",
                                                       "Saves the selection as a named channel."),
                                               translateDuplicate));
    registry.registerForeignCommand(ForeignCommandMapping::plain(
        "inverse", std::nullopt, "selection.inverse", [](const ForeignStep&) { return RecordedTarget::selection(); }));
}

void registerModify(core::FeatureRegistry& registry)
{
    for (const ModifyRow& row : modifyRows)
        registry.registerForeignCommand(selMapping(
            row.event, std::nullopt, row.command,
            selNote("selection.foreign.note.modify", "Modify selection by a pixel amount."),
            [row](const ForeignStep& step, const ForeignTranslationContext& context) {
                return translateModify(row, step, context);
            }));
    for (const char* command : {"selection.grow", "selection.similar"}) {
        const std::string id = command;
        const char* event = id == "selection.grow" ? "grow" : "similar";
        registry.registerForeignCommand(
            selMapping(event, std::nullopt, id, std::nullopt,
                       [id](const ForeignStep& step, const ForeignTranslationContext& context) {
                           return translateGrow(id, step, context);
                       }));
    }
}

void registerColor(core::FeatureRegistry& registry)
{
    registry.registerForeignCommand(ForeignCommandMapping::refused(
        "colorRange", std::nullopt,
        selNote("selection.foreign.reason.colorRange",
                "Photoshop selects a brightness or colour family here; our Color Range works from sampled colours. "
                "Converting would mean inventing colours.")));
}

void registerShapes(core::FeatureRegistry& registry)
{
    struct Row {
        const char* event;
        SelectionModeOption mode;
        bool photoshopWritesInterfaceWhite;
    };
    static constexpr Row rows[] = {
        {"addTo", SelectionModeOption::add, false},
        {"subtractFrom", SelectionModeOption::subtract, false},
        {"intersectWith", SelectionModeOption::intersect, false},
        {"interfaceWhite", SelectionModeOption::intersect, true},
    };
    for (const Row& row : rows) {
        const core::LocalizedString note =
            row.photoshopWritesInterfaceWhite
                ? selNote("selection.foreign.note.shapeIntersectWith",
                          "Photoshop writes \u201CinterfaceWhite\u201D here; the step means \u201CIntersect "
                          "With\u201D. It intersects a recorded rectangle, ellipse or polygon with the selection.")
                : selNote("selection.foreign.note.shape",
                          "Combines a recorded rectangle, ellipse or polygon with the selection.");
        const SelectionModeOption mode = row.mode;
        registry.registerForeignCommand(
            selMapping(row.event, "Chnl", "selection.fromShape", note,
                       [mode](const ForeignStep& step, const ForeignTranslationContext& context) {
                           return translateShapeCombination(mode, step, context);
                       }));
    }
}

void registerOffset(core::FeatureRegistry& registry)
{
    registry.registerForeignCommand(selMapping(
        "move", "Chnl", "selection.offset",
        selNote("selection.foreign.note.offset", "Moves the selection by a recorded offset."), translateMove));
}

void registerRefusals(core::FeatureRegistry& registry)
{
    registry.registerForeignCommand(ForeignCommandMapping::refused(
        "transform", "Chnl",
        selNote("selection.foreign.reason.transformSelection",
                "Photoshop transforms the selection edge here (scale, rotate). There is no such command yet, and "
                "leaving the selection unturned would look right and be wrong.")));
    registry.registerForeignCommand(ForeignCommandMapping::refused(
        "refineSelectionEdge", std::nullopt,
        selNote("selection.foreign.reason.refineEdge",
                "\u201CRefine Edge\u201D has seven controls; only feathering has an equivalent here. Reproducing one "
                "of seven would give a different image.")));
}

void registerEditTarget(core::FeatureRegistry& registry)
{
    registry.registerForeignCommand(selMapping(
        "select", "Chnl", "selection.editTarget",
        selNote("selection.foreign.note.selectChannel",
                "Switches what is being edited \u2013 the layer pixels, the layer mask or a single channel. Not a "
                "selection."),
        translateSelectChannel, true));
}

void registerCombine(core::FeatureRegistry& registry)
{
    struct Row {
        const char* event;
        const char* selectionKey;
        SelectionModeOption mode;
    };
    static constexpr Row rows[] = {
        {"add", "T   ", SelectionModeOption::add},
        {"subtract", "From", SelectionModeOption::subtract},
    };
    for (const Row& row : rows) {
        const std::string key = row.selectionKey;
        const SelectionModeOption mode = row.mode;
        registry.registerForeignCommand(selMapping(
            row.event, "Chnl", loadSelectionID,
            selNote("selection.foreign.note.combineChannel",
                    "Loads a named channel and combines it with the current selection."),
            [key, mode](const ForeignStep& step, const ForeignTranslationContext& context) {
                return combineChannel(step, context, key, mode);
            }));
    }
    registry.registerForeignCommand(
        ForeignCommandMapping::openGap("interfaceIconFrameDimmed", "Chnl", transparencyCombineText()));
}

void registerCopyOffset(core::FeatureRegistry& registry)
{
    registry.registerForeignCommand(selMapping(
        "copyEvent", "Chnl", "core.copy",
        selNote("selection.foreign.note.copyOffset",
                "Photoshop records \u201CCopy\u201D here with an offset for the selection. Plain copying is adopted; "
                "the recorded offset has no counterpart yet."),
        translateCopy, true));
}

void registerAll(core::FeatureRegistry& registry)
{
    registerSetSelection(registry);
    registerChannels(registry);
    registerModify(registry);
    registerColor(registry);
    registerShapes(registry);
    registerOffset(registry);
    registerRefusals(registry);
    registerEditTarget(registry);
    registerCombine(registry);
    registerCopyOffset(registry);
}

} // namespace tavrin::selection::SelectionForeignMappings
