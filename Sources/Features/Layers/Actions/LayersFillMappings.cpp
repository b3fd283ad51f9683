// Fill-layer steps: new solid colour and gradient fill layers, changes of
// fill, and the translation of Photoshop colours and gradients they rest on.
#include "Features/Layers/Actions/LayersActionMappings.h"

#include "Features/Layers/Actions/ForeignPatternReference.h"
#include "Features/Layers/Actions/LayersMappingSupport.h"
#include "Features/Layers/Actions/RecordedLayerDialog.h"
#include "Features/Layers/Actions/RecordedLayerSteps.h"
#include "Features/Layers/Commands/LayerCommands.h"
#include "Features/Layers/LayersStrings.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/Support/Json.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace tavrin::layers::LayersActionMappings {
namespace {

using core::ForeignObject;
using core::ForeignStepTranslation;
using core::ForeignValue;
using core::RecordedCommand;
using core::RecordedTarget;
namespace support = LayersActionMappings::support;

constexpr const char* fillLayerClass = "contentLayer";

/// A finite number of any numeric form, else none.
std::optional<double> fillFiniteNumber(const ForeignValue* value)
{
    const auto number = value ? value->doubleValue() : std::nullopt;
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

/// `value / divisor` clamped into 0…1, or `fallback` when missing, not numeric or not finite.
float fillUnit(const ForeignValue* value, double divisor, float fallback)
{
    const auto number = fillFiniteNumber(value);
    if (!number) return fallback;
    return float(std::clamp(*number / divisor, 0.0, 1.0));
}

std::string fillReasonPattern(const ForeignObject& content, const core::ForeignTranslationContext& context)
{
    std::string reason = LayersStrings::s("layers.foreign.reason.patternFill",
                                          "Pattern fill layers do not exist in this version – only solid colour fill "
                                          "layers are imported.");
    if (const auto pattern = ForeignPatternReference::read(&content))
        reason += " " + ForeignPatternReference::sentence(*pattern, context.patterns);
    return reason;
}

std::string fillReasonSolidName()
{
    return LayersStrings::s("layers.foreign.reason.solidFillAutomaticName",
                            "The step does not name the new layer, so it is called “Color fill” here instead of "
                            "Photoshop’s automatic “Color Fill 1”, which is not in the file. This action refers to a "
                            "layer by such an automatic name somewhere – if that reference means this layer, it will "
                            "not find it.");
}

std::string fillReasonGradientName()
{
    return LayersStrings::s("layers.foreign.reason.gradientAutomaticName",
                            "The step does not name the new layer, so it is called “Gradient fill” here instead of "
                            "Photoshop’s automatic “Gradient Fill 1”, which is not in the file. This action refers to "
                            "a layer by such an automatic name somewhere – if that reference means this layer, it will "
                            "not find it.");
}

/// The colour of a content object's "Clr ", or the unsupported result why there is none.
std::variant<core::RGBAColor, ForeignStepTranslation> fillColor(const ForeignObject& content)
{
    const ForeignObject* color = content.object("Clr ");
    if (!color) return support::missing("Clr ");
    if (const auto rgba = rgb(*color)) return *rgba;
    return ForeignStepTranslation::unsupported(reasonColorSpace(color->classID));
}

std::string fillLayerName(const ForeignObject& layer, const core::ForeignTranslationContext& context)
{
    if (const auto name = layer.text("Nm  ")) return *name;
    return context.inferredObjectName.value_or("");
}

ForeignStepTranslation fillFinished(RecordedCommand command, const std::optional<std::string>& reason)
{
    if (reason) return ForeignStepTranslation::approximated(std::move(command), *reason);
    return ForeignStepTranslation::adopted(std::move(command));
}

} // namespace

// ------------------------------------------------------------ colours

std::optional<core::RGBAColor> rgb(const ForeignObject& color)
{
    // NaN is no usable component: it would reach the record as a colour no encoder accepts.
    const auto component = [&](const char* key) -> std::optional<double> {
        const ForeignValue* value = color[key];
        const auto number = value ? value->doubleValue() : std::nullopt;
        if (!number || std::isnan(*number)) return std::nullopt;
        return number;
    };
    const auto unit = [](double v) { return float(v <= 0 ? 0.0 : v > 1 ? 1.0 : v); };
    if (color.classID == "RGBC") {
        const auto r = component("Rd  "), g = component("Grn "), b = component("Bl  ");
        if (!r || !g || !b) return std::nullopt;
        return core::RGBAColor(unit(*r / 255), unit(*g / 255), unit(*b / 255), 1);
    }
    if (color.classID == "Grsc") {
        const auto grey = component("Gry ");
        if (!grey) return std::nullopt;
        return core::RGBAColor::gray(unit(1 - *grey / 100), 1);
    }
    return std::nullopt;
}

// ------------------------------------------------------------ gradients

GradientReading gradient(const ForeignObject& content)
{
    const auto unsupported = [](std::string reason) { return GradientReading{std::nullopt, std::move(reason)}; };
    const auto missingKey = [&](const std::string& key) {
        return unsupported(core::ForeignMappingReasons::missingValue(support::trimmed(key)));
    };

    GradientFillModel model;
    const ForeignValue* type = content["Type"];
    if (!type || type->kind() != ForeignValue::Kind::enumeration) return missingKey("Type");
    const std::string kind = type->stringValue().value_or("");
    if (kind == "Lnr ")
        model.kind = GradientFillModel::Kind::linear;
    else if (kind == "Rdl ")
        model.kind = GradientFillModel::Kind::radial;
    else
        return unsupported(reasonGradientKind(kind));

    const ForeignObject* ramp = content.object("Grad");
    if (!ramp) return missingKey("Grad");
    if (const ForeignValue* form = (*ramp)["GrdF"]; form && form->kind() == ForeignValue::Kind::enumeration)
        if (const std::string value = form->stringValue().value_or(""); value != "CstS")
            return unsupported(reasonGradientForm(value));

    std::optional<std::string> pending;
    if (const ForeignValue* smoothness = (*ramp)["Intr"]) {
        if (const auto value = smoothness->doubleValue()) {
            // A value that is not finite, or whose percentage has no 64-bit
            // integer, cannot be shown: it counts as a missing smoothness.
            if (!std::isfinite(*value)) return missingKey("Intr");
            const double percent = std::round(*value / 4096 * 100);
            constexpr double limit = 9223372036854775808.0;  // 2^63
            if (!(percent >= -limit && percent < limit)) return missingKey("Intr");
            if (std::fabs(*value - 4096) > 1) pending = reasonGradientSmoothness(std::int64_t(percent));
        }
    }

    const auto objectsOf = [&](const char* key) {
        std::vector<const ForeignObject*> objects;
        if (const std::vector<ForeignValue>* list = ramp->list(key))
            for (const ForeignValue& element : *list)
                if (const ForeignObject* object = element.objectValue()) objects.push_back(object);
        return objects;
    };

    for (const ForeignObject* stop : objectsOf("Clrs")) {
        if (const ForeignValue* stopKind = (*stop)["Type"]; stopKind && stopKind->kind() == ForeignValue::Kind::enumeration)
            if (const std::string value = stopKind->stringValue().value_or(""); value != "UsrS")
                return unsupported(reasonGradientStopKind(value));
        const ForeignObject* color = stop->object("Clr ");
        if (!color) return missingKey("Clr ");
        const auto rgba = rgb(*color);
        if (!rgba) return unsupported(reasonColorSpace(color->classID));
        model.stops.push_back(
            {fillUnit((*stop)["Lctn"], 4096, 0), fillUnit((*stop)["Mdpn"], 100, 0.5f), *rgba});
    }
    if (model.stops.empty()) return missingKey("Clrs");

    for (const ForeignObject* stop : objectsOf("Trns")) {
        float opacity = 1;
        if (const auto measure = stop->measure("Opct"))
            if (const auto fraction = measure->fraction()) opacity = support::toFloat(*fraction);
        model.alphaStops.push_back({fillUnit((*stop)["Lctn"], 4096, 0), fillUnit((*stop)["Mdpn"], 100, 0.5f), opacity});
    }
    if (model.alphaStops.empty()) model.alphaStops = {{0, 0.5f, 1}};

    model.angle = 90;
    model.scale = 1;
    model.isReversed = false;
    model.offsetX = model.offsetY = 0;
    model.alignsWithLayer = true;

    const auto angle = content.measure("Angl");
    if (angle && std::isfinite(angle->value) && (angle->unit.code() == "#Ang" || angle->unit.code() == "#Nne"))
        model.angle = angle->value;
    else if (!pending)
        pending = reasonGradientAngleAssumed(90);

    if (const auto scale = content.measure("Scl "))
        if (const auto fraction = scale->fraction()) model.scale = support::toFloat(*fraction);
    model.isReversed = support::isOn(content["Rvrs"]);
    if (const ForeignValue* align = content["Algn"];
        align && (align->kind() == ForeignValue::Kind::boolean || align->kind() == ForeignValue::Kind::integer))
        model.alignsWithLayer = support::isOn(align);
    if (const ForeignObject* offset = content.object("Ofst")) {
        const auto fractionOf = [&](const char* key) {
            const auto measure = offset->measure(key);
            const auto fraction = measure ? measure->fraction() : std::nullopt;
            return fraction ? support::toFloat(*fraction) : 0.0f;
        };
        model.offsetX = fractionOf("Hrzn");
        model.offsetY = fractionOf("Vrtc");
    }
    if (support::isOn(content["Dthr"]) && !pending)
        pending = LayersStrings::s("layers.foreign.reason.gradientDither",
                                   "The gradient is recorded with dithering, which Tavrin does not add – over large "
                                   "areas fine steps can remain visible.");
    return GradientReading{model.sanitized(), pending};
}

// ------------------------------------------------------------ reasons

std::string reasonGradientKind(const std::string& identifier)
{
    return LayersStrings::s("layers.foreign.reason.gradientKind",
                            "Gradient type “%@” is not reproduced in this version – only linear and radial are. Nothing "
                            "is guessed here, because a different shape would look like the right one.",
                            {support::trimmed(identifier)});
}

std::string reasonGradientForm(const std::string& identifier)
{
    return LayersStrings::s("layers.foreign.reason.gradientForm",
                            "This gradient is a noise gradient (“%@”), which is built from a random seed Tavrin does "
                            "not reproduce.",
                            {support::trimmed(identifier)});
}

std::string reasonGradientStopKind(const std::string& identifier)
{
    return LayersStrings::s("layers.foreign.reason.gradientStopKind",
                            "One colour stop of this gradient uses the foreground or background colour (“%@”) instead "
                            "of its own. Which colour was set while recording is not in the file, so it is not guessed.",
                            {support::trimmed(identifier)});
}

std::string reasonColorSpace(const std::string& identifier)
{
    return LayersStrings::s("layers.foreign.reason.colorSpace",
                            "The colour is given as “%@”; it is not converted here, because a guessed colour is only "
                            "noticed on the finished image.",
                            {support::trimmed(identifier)});
}

std::string reasonGradientSmoothness(std::int64_t percent)
{
    return LayersStrings::s("layers.foreign.reason.gradientSmoothness",
                            "The gradient is recorded with %lld %% smoothness; Tavrin always calculates the ramp with "
                            "100 %%.",
                            {percent});
}

std::string reasonGradientAngleAssumed(std::int64_t degrees)
{
    return LayersStrings::s("layers.foreign.reason.gradientAngle",
                            "The step does not name an angle; %lld° is assumed, Photoshop’s default in the gradient "
                            "dialog.",
                            {degrees});
}

// ------------------------------------------------------------ mappings

ForeignStepTranslation newFillLayer(const core::ForeignStep& step, const core::ForeignTranslationContext& context)
{
    // Asked first even for a gradient: without the solid fill command no fill layer step is offered.
    const std::string commandID(LayerCommands::newFillSolidID);
    if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
    const ForeignObject* layer = step.descriptor ? step.descriptor->object("Usng") : nullptr;
    const ForeignObject* content = layer ? layer->object("Type") : nullptr;
    if (!content) return support::missing("Usng");

    if (content->classID == "gradientLayer") return newGradientFill(*layer, *content, context);
    if (content->classID == "patternLayer")
        return ForeignStepTranslation::unsupported(fillReasonPattern(*content, context));
    if (content->classID != "solidColorLayer") return ForeignStepTranslation::unsupported(reasonNotRebuilt(content->classID));

    const auto color = fillColor(*content);
    if (const auto* refusal = std::get_if<ForeignStepTranslation>(&color)) return *refusal;
    RecordedLayerDialog record;
    record.color = std::get<core::RGBAColor>(color);
    record.name = fillLayerName(*layer, context);
    const NewLayerBlending blending = newLayerBlending(layer);
    record.blendMode = blending.mode;
    record.opacity = blending.opacity;
    std::optional<std::string> reason;
    if (record.name.empty() && context.namesAnAutomaticLayer(fillLayerClass)) reason = fillReasonSolidName();
    if (!reason) reason = blending.reason;
    return fillFinished(RecordedCommand::encoding(commandID, 1, record, RecordedTarget::activeLayer()), reason);
}

ForeignStepTranslation newGradientFill(const ForeignObject& layer, const ForeignObject& content,
                                       const core::ForeignTranslationContext& context)
{
    const std::string commandID(LayerCommands::newFillGradientID);
    if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
    const GradientReading reading = gradient(content);
    if (!reading.model)
        return ForeignStepTranslation::unsupported(reading.reason.value_or(reasonNotRebuilt(content.classID)));
    RecordedGradientFill record;
    record.gradient = *reading.model;
    record.name = fillLayerName(layer, context);
    const NewLayerBlending blending = newLayerBlending(&layer);
    record.blendMode = blending.mode;
    record.opacity = blending.opacity;
    std::optional<std::string> reason;
    if (record.name.empty() && context.namesAnAutomaticLayer(fillLayerClass)) reason = fillReasonGradientName();
    if (!reason) reason = reading.reason;
    if (!reason) reason = blending.reason;
    return fillFinished(RecordedCommand::encoding(commandID, 1, record, RecordedTarget::activeLayer()), reason);
}

ForeignStepTranslation changeFill(const core::ForeignStep& step, const core::ForeignTranslationContext& context)
{
    const std::string commandID(LayerCommands::setFillID);
    if (!context.isPlayable(commandID)) return support::notPlayable(commandID);
    const ForeignObject* content = step.descriptor ? step.descriptor->object("T   ") : nullptr;
    if (!content) return support::missing("T   ");
    const RecordedTarget target = support::referenceOrActiveLayer(step);

    if (content->classID == "solidColorLayer") {
        const auto color = fillColor(*content);
        if (const auto* refusal = std::get_if<ForeignStepTranslation>(&color)) return *refusal;
        return ForeignStepTranslation::adopted(RecordedCommand::encoding(
            commandID, 1, RecordedFillChange{std::get<core::RGBAColor>(color), std::nullopt}, target));
    }
    if (content->classID == "gradientLayer") {
        const GradientReading reading = gradient(*content);
        if (!reading.model)
            return ForeignStepTranslation::unsupported(reading.reason.value_or(reasonNotRebuilt(content->classID)));
        return fillFinished(
            RecordedCommand::encoding(commandID, 1, RecordedFillChange{std::nullopt, reading.model}, target),
            reading.reason);
    }
    if (content->classID == "patternLayer")
        return ForeignStepTranslation::unsupported(fillReasonPattern(*content, context));
    return ForeignStepTranslation::unsupported(reasonNotRebuilt(content->classID));
}

} // namespace tavrin::layers::LayersActionMappings
