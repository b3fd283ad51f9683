// The short "make" step that names no target class: guides, pixel layers and
// new documents are made here, channels go to the channel steps, adjustment
// layers are rewritten into the long form, and everything else is explained.
#include "Features/Layers/Actions/LayersActionMappings.h"

#include "Features/Layers/Actions/LayersMappingSupport.h"
#include "Features/Layers/Actions/RecordedLayerDialog.h"
#include "Features/Layers/Commands/LayerCommands.h"
#include "Features/Layers/LayersStrings.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/GuideEditing.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Actions/RecordedNewDocument.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/RulerUnit.h"
#include "Core/Support/Json.h"

#include <QString>

#include <cmath>

namespace tavrin::layers::LayersActionMappings {
namespace {

using core::ForeignObject;
using core::ForeignStep;
using core::ForeignStepTranslation;
using core::ForeignTranslationContext;
using core::ForeignValue;
using core::RecordedCommand;
using core::RecordedTarget;
namespace support = LayersActionMappings::support;

ForeignStepTranslation makeRefusal(const char* key, const char* english)
{
    return ForeignStepTranslation::unsupported(LayersStrings::s(key, english));
}

ForeignStepTranslation makeWithoutClass(const ForeignStep& step, const ForeignTranslationContext& context)
{
    if (const auto targetClass = step.reference ? step.reference->targetClass() : std::nullopt)
        return ForeignStepTranslation::unsupported(reasonMakeWithoutMapping(*targetClass));
    if (const auto named = step.descriptor ? step.descriptor->targetClassOfValue() : std::nullopt)
        return ForeignStepTranslation::unsupported(reasonMakeWithoutMapping(*named));
    const ForeignValue* created = step.descriptor ? (*step.descriptor)["Nw  "] : nullptr;
    if (!created) return support::missing("Nw  ");
    if (const ForeignObject* object = created->objectValue()) {
        if (object->classID == "Gd  ") return guide(*object, context);
        if (object->classID == "Lyr ") return newPixelLayer(*object, context);
        if (object->classID == "Dcmn") return newDocument(*object, context);
        if (object->classID == "Chnl")
            return makeRefusal("layers.foreign.reason.newChannel",
                               "Creating a channel is not rebuilt – Tavrin has named masks instead of channels.");
        if (object->classID == "AdjL")
            return ForeignStepTranslation::rewritten(
                adjustmentLayerLongForm(step, *object),
                ForeignStepTranslation::unsupported(LayersStrings::s(
                    "layers.foreign.reason.adjustmentLayer",
                    "This step creates an adjustment layer in Photoshop’s short form, without a target class. It does "
                    "name the adjustment, but only the “Effects” package can read its values, and its mapping is "
                    "reached only by the long form – so the step is skipped instead of creating a layer with default "
                    "values and dropping the recorded ones.")));
        return ForeignStepTranslation::unsupported(reasonNotRebuilt(object->classID));
    }
    if (created->kind() == ForeignValue::Kind::classID) {
        const std::string classID = created->stringValue().value_or("");
        if (classID == "Chnl") return channelLike(step, context);
        return ForeignStepTranslation::unsupported(reasonNotRebuilt(classID));
    }
    return ForeignStepTranslation::unsupported(reasonValueFormNotRead("Nw  "));
}

/// A length in whole pixels, rounded half away from zero; none when it has no 64-bit integer.
std::optional<std::int64_t> makeWholePixels(double pixels)
{
    const double rounded = std::round(pixels);
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (!std::isfinite(rounded) || rounded < -limit || rounded >= limit) return std::nullopt;
    return std::int64_t(rounded);
}

} // namespace

std::optional<std::string> foreignClassName(const std::string& classID)
{
    if (classID == "TxLr") return LayersStrings::s("layers.foreign.class.textLayer", "text layer");
    if (classID == "Path") return LayersStrings::s("layers.foreign.class.path", "path");
    if (classID == "compsClass") return LayersStrings::s("layers.foreign.class.layerComp", "layer comp");
    if (classID == "Grdn") return LayersStrings::s("layers.foreign.class.gradient", "gradient");
    if (classID == "customShape") return LayersStrings::s("layers.foreign.class.customShape", "custom shape");
    return std::nullopt;
}

std::string reasonMakeWithoutMapping(const std::string& classID)
{
    const std::string trimmed = support::trimmed(classID);
    if (const auto name = foreignClassName(trimmed))
        return LayersStrings::s("layers.foreign.reason.makeWithoutMapping",
                                "Creating a %@ is not imported yet – this step has no mapping in any package so far.",
                                {*name});
    return LayersStrings::s("layers.foreign.reason.makeWithoutMappingRawClass",
                            "Creating an object of the Photoshop class “%@” is not imported yet – this step has no "
                            "mapping in any package so far.",
                            {trimmed});
}

std::string reasonNewDocumentMode(const std::string& classID)
{
    return LayersStrings::s("layers.foreign.reason.newDocumentMode",
                            "This step creates a new document in a colour mode we do not have (Photoshop code “%@”). "
                            "Tavrin works in RGB only, so the step is skipped instead of quietly making it RGB.",
                            {support::trimmed(classID)});
}

ForeignStepTranslation guide(const ForeignObject& object, const ForeignTranslationContext& context)
{
    const std::string commandID(core::WellKnownID::FoundationCommand::newGuide);
    if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
    const auto position = object.measure("Pstn");
    if (!position) return support::missing("Pstn");
    const ForeignValue* orientation = object["Ornt"];
    if (!orientation || orientation->kind() != ForeignValue::Kind::enumeration) return support::missing("Ornt");
    core::RecordedGuide record;
    const std::string axis = orientation->stringValue().value_or("");
    if (axis == "Vrtc")
        record.axis = core::GuideAxis::vertical;
    else if (axis == "Hrzn")
        record.axis = core::GuideAxis::horizontal;
    else
        return ForeignStepTranslation::unsupported(reasonNotRebuilt(axis));
    const auto rulerUnit = position->unit.rulerUnit();
    if (!rulerUnit || !std::isfinite(position->value))
        return ForeignStepTranslation::unsupported(core::ForeignMappingReasons::unknownUnit(position->unit));
    std::optional<std::string> reason;
    if (*rulerUnit == core::RulerUnit::pixels || *rulerUnit == core::RulerUnit::percent) {
        const auto pixels = position->pixels(context.measures);
        if (!pixels) return ForeignStepTranslation::unsupported(core::ForeignMappingReasons::unknownUnit(position->unit));
        record.position = pixels->value;
        if (!pixels->isExact) reason = core::ForeignMappingReasons::assumedResolution(context.measures.dpi);
    } else {
        record.position = core::pixelsFromValue(*rulerUnit, position->value, 72, 0);
        record.points = record.position;
    }
    record.extent = 0;
    RecordedCommand command = RecordedCommand::encoding(commandID, 1, record, RecordedTarget::document());
    if (reason) return ForeignStepTranslation::approximated(std::move(command), *reason);
    return ForeignStepTranslation::adopted(std::move(command));
}

ForeignStepTranslation newPixelLayer(const ForeignObject& object, const ForeignTranslationContext& context)
{
    const std::string commandID(LayerCommands::newID);
    if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
    RecordedLayerDialog record;
    record.name = object.text("Nm  ").value_or("");
    const NewLayerBlending blending = newLayerBlending(&object);
    record.blendMode = blending.mode;
    record.opacity = blending.opacity;
    RecordedCommand command = RecordedCommand::encoding(commandID, 1, record, RecordedTarget::activeLayer());
    if (blending.reason) return ForeignStepTranslation::approximated(std::move(command), *blending.reason);
    return ForeignStepTranslation::adopted(std::move(command));
}

ForeignStepTranslation newDocument(const ForeignObject& object, const ForeignTranslationContext& context)
{
    if (!context.startsTheAction)
        return makeRefusal("layers.foreign.reason.newDocumentNotFirst",
                           "This step creates a new document in the middle of the action. Tavrin can only switch "
                           "documents at the very start of an action, so the step is skipped – otherwise half the "
                           "action would run in one image and half in the other.");
    const ForeignValue* mode = object["Md  "];
    if (!mode || mode->kind() != ForeignValue::Kind::classID) return support::missing("Md  ");
    if (const std::string value = mode->stringValue().value_or(""); value != "RGBM")
        return ForeignStepTranslation::unsupported(reasonNewDocumentMode(value));
    const auto width = object.measure("Wdth");
    if (!width) return support::missing("Wdth");
    const auto height = object.measure("Hght");
    if (!height) return support::missing("Hght");
    const auto resolution = object.measure("Rslt");
    if (!resolution) return support::missing("Rslt");
    if (!std::isfinite(resolution->value) || resolution->value <= 0) return support::missing("Rslt");
    for (const core::ForeignMeasure* side : {&*width, &*height}) {
        const auto unit = side->unit.rulerUnit();
        if (!unit || *unit == core::RulerUnit::percent || !std::isfinite(side->value))
            return ForeignStepTranslation::unsupported(core::ForeignMappingReasons::unknownUnit(side->unit));
    }
    // A size whose pixels have no 64-bit whole number counts as a missing size.
    const auto pixelWidth = makeWholePixels(core::pixelsFromValue(*width->unit.rulerUnit(), width->value, resolution->value, 0));
    if (!pixelWidth) return support::missing("Wdth");
    const auto pixelHeight =
        makeWholePixels(core::pixelsFromValue(*height->unit.rulerUnit(), height->value, resolution->value, 0));
    if (!pixelHeight) return support::missing("Hght");
    if (*pixelWidth < 1 || *pixelHeight < 1)
        return makeRefusal("layers.foreign.reason.newDocumentEmpty",
                           "This step creates a new document whose width or height comes out as zero pixels. The "
                           "step is skipped instead of opening an empty document.");
    const ForeignValue* fillValue = object["Fl  "];
    if (!fillValue || fillValue->kind() != ForeignValue::Kind::enumeration) return support::missing("Fl  ");
    core::RecordedNewDocument record;
    const std::string fill = fillValue->stringValue().value_or("");
    if (fill == "Wht ")
        record.fill = core::RecordedNewDocument::Fill::white;
    else if (fill == "BckC")
        record.fill = core::RecordedNewDocument::Fill::backgroundColor;
    else if (fill == "Trns")
        record.fill = core::RecordedNewDocument::Fill::transparent;
    else
        return ForeignStepTranslation::unsupported(reasonNotRebuilt(fill));
    record.size = core::PixelSize{*pixelWidth, *pixelHeight};
    record.dpi = resolution->value;
    record.name = core::NamedContent::usable(object.text("Nm  "));
    std::optional<std::string> reason;
    if (const auto profile = object.text("profile"); profile && !profile->empty()) {
        record.profile = arbeitsraum(*profile);
        if (!record.profile)
            reason = LayersStrings::s("layers.foreign.reason.newDocumentProfile",
                                      "The action creates the document in “%@”; this version works in sRGB, Display "
                                      "P3 or Adobe RGB (1998). The document is created, but in a different working "
                                      "space.",
                                      {*profile});
    }
    core::ActionStep step = core::ActionStep::newDocument(std::move(record));
    if (reason) return ForeignStepTranslation::approximated(std::move(step), *reason);
    return ForeignStepTranslation::adopted(std::move(step));
}

ForeignStep adjustmentLayerLongForm(const ForeignStep& step, const ForeignObject& layer)
{
    ForeignStep longForm;
    longForm.event = step.event;
    longForm.displayName = step.displayName;
    longForm.isEnabled = step.isEnabled;
    longForm.showsDialog = step.showsDialog;
    const std::string descriptorClass = step.descriptor ? step.descriptor->classID : std::string("Mk  ");
    longForm.descriptor =
        ForeignObject(descriptorClass, {{"null", ForeignValue::classID("AdjL")}, {"Usng", ForeignValue::object(layer)}});
    longForm.reference = core::ForeignReference("AdjL", core::ForeignReference::Form::classOnly());
    return longForm;
}

std::optional<core::ColorProfile> arbeitsraum(const std::string& profileName)
{
    const std::string name = QString::fromStdString(profileName).toLower().toStdString();
    const auto first = name.find_first_not_of(" \t");
    const std::string trimmed =
        first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(" \t") - first + 1);
    if (trimmed.find("srgb") != std::string::npos) return core::ColorProfile::sRGB();
    if (trimmed.find("display p3") != std::string::npos || trimmed.find("displayp3") != std::string::npos)
        return core::ColorProfile::displayP3();
    if (trimmed == "adobe rgb (1998)") return core::ColorProfile::adobeRGB1998();
    return std::nullopt;
}

core::ForeignCommandMapping makeWithoutTargetClass()
{
    return core::ForeignCommandMapping(core::ForeignCommandKey("make"), std::nullopt, std::nullopt, makeWithoutClass,
                                       true);
}

} // namespace tavrin::layers::LayersActionMappings
