// The flip, rotation and align steps of a layer, the flip and rotation of
// the canvas, the canvas size and Photoshop's "Fit Image".
#include "Features/Transform/Actions/TransformActionMappings.h"

#include "Features/Transform/Actions/RecordedFreeTransform.h"
#include "Features/Transform/Actions/TransformMappingSupport.h"
#include "Features/Transform/Commands/OffsetRotateCommands.h"
#include "Features/Transform/Dialogs/SizeDialogModels.h"
#include "Features/Transform/TransformStrings.h"

#include "Core/Actions/RecordedAction.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/RulerUnit.h"

#include <cmath>
#include <exception>
#include <string_view>

namespace tavrin::transform::TransformActionMappings {

using namespace support;

namespace {

enum class FlipAxis : std::uint8_t { horizontal, vertical };

std::optional<FlipAxis> orientation(const core::ForeignStep& step)
{
    const auto value = enumerated(step.descriptor ? &*step.descriptor : nullptr, "Axis");
    if (value == "Hrzn") return FlipAxis::horizontal;
    if (value == "Vrtc") return FlipAxis::vertical;
    return std::nullopt;
}

/// The step's reference names the running document: "Dcmn", current or the first one.
bool isRunningDocument(const core::ForeignStep& step)
{
    const core::ForeignReference::Link* last = step.reference ? step.reference->last() : nullptr;
    if (!last || last->classID != "Dcmn") return false;
    using Kind = core::ForeignReference::Form::Kind;
    if (last->form.kind() == Kind::current) return true;
    return last->form.kind() == Kind::enumerated && trimmedCode(last->form.text()) == "Frst";
}

core::ForeignStepTranslation zeroRotation()
{
    return core::ForeignStepTranslation::unsupported(
        TransformStrings::s("transform.foreign.reason.zeroRotation",
                            "This step rotates by 0° and changes nothing. It is skipped, and nothing is missing from "
                            "the result."));
}

/// The common refusals of a command on the active layer.
std::optional<core::ForeignStepTranslation> refusedOnLayer(const core::ForeignStep& step,
                                                           const core::ForeignTranslationContext& context,
                                                           const std::string& commandID)
{
    if (!context.isPlayable(commandID)) return notPlayable(commandID);
    const auto target = core::RecordedTarget::fromForeign(step.reference ? &*step.reference : nullptr);
    if (!target || !(*target == core::RecordedTarget::activeLayer())) return unsupportedReference(step);
    return std::nullopt;
}

/// The common refusals of a command on the document.
std::optional<core::ForeignStepTranslation> refusedOnDocument(const core::ForeignStep& step,
                                                              const core::ForeignTranslationContext& context,
                                                              const std::string& commandID, bool referenceRequired)
{
    if (!context.isPlayable(commandID)) return notPlayable(commandID);
    if ((referenceRequired || step.reference) && !isRunningDocument(step)) return unsupportedReference(step);
    return std::nullopt;
}

core::ForeignStepTranslation plainOnLayer(const core::ForeignStep& step, const core::ForeignTranslationContext& context,
                                          const std::string& commandID)
{
    if (auto refused = refusedOnLayer(step, context, commandID)) return *refused;
    return core::ForeignStepTranslation::adopted(core::RecordedCommand(commandID, core::RecordedTarget::activeLayer()));
}

core::ForeignStepTranslation translateLayerFlip(const core::ForeignStep& step,
                                                const core::ForeignTranslationContext& context)
{
    const auto axis = orientation(step);
    if (!axis) return refusal(missingValue("Axis"));
    return plainOnLayer(step, context,
                        *axis == FlipAxis::horizontal ? "transform.flipHorizontal" : "transform.flipVertical");
}

core::ForeignStepTranslation translateLayerRotation(const core::ForeignStep& step,
                                                    const core::ForeignTranslationContext& context)
{
    const auto read = degrees(step, true);
    if (const Reason* reason = failure(read)) return refusal(*reason);
    const double angle = std::get<double>(read);
    if (const auto turn = quarterTurn(angle)) {
        switch (*turn) {
        case QuarterTurn::zero: return zeroRotation();
        case QuarterTurn::clockwise: return plainOnLayer(step, context, "transform.rotate90CW");
        case QuarterTurn::half: return plainOnLayer(step, context, "transform.rotate180");
        case QuarterTurn::counterClockwise: return plainOnLayer(step, context, "transform.rotate90CCW");
        }
    }
    const std::string command(core::WellKnownID::Command::freeTransform);
    if (auto refused = refusedOnLayer(step, context, command)) return *refused;
    RecordedFreeTransform record;
    record.degrees = angle;
    try {
        return core::ForeignStepTranslation::adopted(
            core::RecordedCommand::encoding(command, 1, record, core::RecordedTarget::activeLayer()));
    } catch (const std::exception&) {
        return refusal(missingValue("Trnf"));
    }
}

core::ForeignStepTranslation translateCanvasFlip(const core::ForeignStep& step,
                                                 const core::ForeignTranslationContext& context)
{
    const auto axis = orientation(step);
    if (!axis) return refusal(missingValue("Axis"));
    const std::string command =
        *axis == FlipAxis::horizontal ? "transform.imageFlipHorizontal" : "transform.imageFlipVertical";
    if (auto refused = refusedOnDocument(step, context, command, true)) return *refused;
    return core::ForeignStepTranslation::adopted(core::RecordedCommand(command, core::RecordedTarget::document()));
}

core::ForeignStepTranslation translateCanvasRotation(const core::ForeignStep& step,
                                                     const core::ForeignTranslationContext& context)
{
    const auto read = degrees(step, true);
    if (const Reason* reason = failure(read)) return refusal(*reason);
    const double angle = std::get<double>(read);
    const auto turn = quarterTurn(angle);
    if (turn == QuarterTurn::zero) return zeroRotation();
    std::string command = "transform.imageRotateArbitrary";
    if (turn == QuarterTurn::clockwise) command = "transform.imageRotate90CW";
    if (turn == QuarterTurn::half) command = "transform.imageRotate180";
    if (turn == QuarterTurn::counterClockwise) command = "transform.imageRotate90CCW";
    if (auto refused = refusedOnDocument(step, context, command, true)) return *refused;
    if (turn) return core::ForeignStepTranslation::adopted(core::RecordedCommand(command, core::RecordedTarget::document()));
    try {
        return core::ForeignStepTranslation::adopted(core::RecordedCommand::encoding(
            command, 1, RecordedRotateCanvas{angle}, core::RecordedTarget::document()));
    } catch (const std::exception&) {
        return refusal(missingValue("Angl"));
    }
}

core::ForeignStepTranslation translateAlign(const core::ForeignStep& step,
                                            const core::ForeignTranslationContext& context)
{
    if (const core::ForeignReference::Link* last = step.reference ? step.reference->last() : nullptr;
        last && last->form.kind() == core::ForeignReference::Form::Kind::enumerated && last->form.text() == "Lnkd")
        return core::ForeignStepTranslation::unsupported(TransformStrings::s(
            "transform.foreign.reason.alignLinkedLayers",
            "This step aligns the linked layers to one another. Linked layers do not exist in Tavrin, and aligning "
            "the active layer to the canvas instead would move a layer that should stay – the step is skipped."));
    const auto edge = enumerated(step.descriptor ? &*step.descriptor : nullptr, "Usng");
    if (!edge) return refusal(missingValue("Usng"));
    static const std::pair<std::string_view, std::string_view> commands[] = {
        {"AdLf", "transform.alignLeft"},  {"AdCH", "transform.alignHorizontalCenter"},
        {"AdRg", "transform.alignRight"}, {"AdTp", "transform.alignTop"},
        {"AdCV", "transform.alignVerticalCenter"}, {"AdBt", "transform.alignBottom"}};
    for (const auto& [code, command] : commands)
        if (*edge == code) return plainOnLayer(step, context, std::string(command));
    return core::ForeignStepTranslation::unsupported(TransformStrings::s(
        "transform.foreign.reason.unknownAlignEdge",
        "The step aligns to “%@”, and Tavrin does not know that edge – it has left, right, top, bottom and both "
        "centers. Nothing is guessed; the step is skipped.",
        {*edge}));
}

struct CanvasAxis {
    double value = 0;
    std::string unit;
};

Read<std::optional<CanvasAxis>> canvasAxis(const core::ForeignObject& descriptor, const std::string& measureKey,
                                           const std::string& anchorKey)
{
    const core::ForeignValue* value = descriptor[measureKey];
    if (!value) return std::optional<CanvasAxis>();
    const auto measure = value->measureValue();
    if (value->kind() != core::ForeignValue::Kind::measure || !measure || !std::isfinite(measure->value))
        return missingValue(measureKey);
    const auto ruler = measure->unit.rulerUnit();
    if (!ruler) return unknownUnit(measure->unit);
    if (!descriptor[anchorKey]) return missingValue(anchorKey);
    return std::optional<CanvasAxis>(CanvasAxis{measure->value, std::string(core::rawValue(*ruler))});
}

Read<std::string> canvasFill(const core::ForeignObject& descriptor)
{
    const core::ForeignValue* value = descriptor["canvasExtensionColorType"];
    if (!value) return std::string("transparent");
    std::string shown = "—";
    if (value->kind() == core::ForeignValue::Kind::enumeration) {
        shown = trimmedCode(value->stringValue().value_or(std::string()));
        if (shown == "BckC") return std::string("background");
    }
    return Reason{TransformStrings::s(
        "transform.foreign.reason.unknownExtensionColor",
        "The step fills the new border with “%@”, a colour Tavrin does not know. Inventing one would put a colour "
        "into the image that nobody asked for – the step is skipped.",
        {shown})};
}

double anchorFraction(const core::ForeignObject& descriptor, const std::string& key, const char* start,
                      const char* end)
{
    const auto value = enumerated(&descriptor, key);
    if (value == start) return 0;
    if (value == end) return 1;
    return 0.5;
}

core::ForeignStepTranslation translateCanvasSize(const core::ForeignStep& step,
                                                 const core::ForeignTranslationContext& context)
{
    const std::string command = "transform.canvasSize";
    if (auto refused = refusedOnDocument(step, context, command, false)) return *refused;
    if (!step.descriptor) return refusal(missingValue("Wdth"));
    const core::ForeignObject& descriptor = *step.descriptor;
    const auto width = canvasAxis(descriptor, "Wdth", "Hrzn");
    if (const Reason* reason = failure(width)) return refusal(*reason);
    const auto height = canvasAxis(descriptor, "Hght", "Vrtc");
    if (const Reason* reason = failure(height)) return refusal(*reason);
    const auto& w = std::get<0>(width);
    const auto& h = std::get<0>(height);
    if (!w && !h) return refusal(missingValue("Wdth"));
    const auto fill = canvasFill(descriptor);
    if (const Reason* reason = failure(fill)) return refusal(*reason);

    RecordedCanvasSize record;
    record.scaleX = 1;
    record.scaleY = 1;
    record.anchorX = anchorFraction(descriptor, "Hrzn", "Left", "Rght");
    record.anchorY = anchorFraction(descriptor, "Vrtc", "Top", "Bttm");
    record.fill = context.backgroundLayerConvertedBefore ? "transparent" : std::get<std::string>(fill);
    if (w) {
        record.width = w->value;
        record.widthUnit = w->unit;
    }
    if (h) {
        record.height = h->value;
        record.heightUnit = h->unit;
    }
    record.isRelative = isFlagOn(descriptor, "Rltv");
    // An encoding failure is the importer's to report.
    core::RecordedCommand recorded = core::RecordedCommand::encoding(command, 1, record, core::RecordedTarget::document());
    if (!descriptor["canvasExtensionColorType"] && !context.backgroundLayerConvertedBefore)
        return core::ForeignStepTranslation::approximated(
            std::move(recorded),
            TransformStrings::s("transform.foreign.reason.canvasExtensionWithoutColor",
                                "The step does not say which colour a newly added border gets. Tavrin leaves it "
                                "transparent: on an image with an opaque background the new border is transparent "
                                "instead of coloured, and the canvas size itself is exactly right."));
    return core::ForeignStepTranslation::adopted(std::move(recorded));
}

constexpr double largestFitEdge = 65'536;

Read<std::int64_t> fitEdge(const core::ForeignObject& descriptor, const std::string& key)
{
    const core::ForeignValue* value = descriptor[key];
    const auto measure = value ? value->measureValue() : std::nullopt;
    if (!value || value->kind() != core::ForeignValue::Kind::measure || !measure) return missingValue(key);
    if (measure->unit.kind() != core::ForeignUnit::Kind::pixels) return unknownUnit(measure->unit);
    // Rounded and checked as a double, so that no value outside the integer range is ever cast.
    const double rounded = std::isfinite(measure->value) ? std::round(measure->value) : 0;
    if (!std::isfinite(measure->value) || rounded < 1 || rounded > largestFitEdge)
        return Reason{TransformStrings::s(
            "transform.foreign.reason.fitImageEdge",
            "“Fit Image” names the edge length %@ pixels. Tavrin works up to %lld pixels per edge – the step is "
            "skipped rather than quietly clamped.",
            {localeNumber(measure->value), static_cast<long long>(largestFitEdge)})};
    return static_cast<std::int64_t>(rounded);
}

core::ForeignStepTranslation translateFitImage(const core::ForeignStep& step,
                                               const core::ForeignTranslationContext& context)
{
    const std::string command = "transform.imageSize";
    if (auto refused = refusedOnDocument(step, context, command, false)) return *refused;
    if (!step.descriptor) return refusal(missingValue("Wdth"));
    const core::ForeignObject& descriptor = *step.descriptor;
    const auto width = fitEdge(descriptor, "Wdth");
    if (const Reason* reason = failure(width)) return refusal(*reason);
    const auto height = fitEdge(descriptor, "Hght");
    if (const Reason* reason = failure(height)) return refusal(*reason);

    RecordedImageSize record;
    record.scaleX = 1;
    record.scaleY = 1;
    record.dpi = 0;
    record.interpolation = "bicubic";
    record.fitWidth = std::get<std::int64_t>(width);
    record.fitHeight = std::get<std::int64_t>(height);
    // An encoding failure is the importer's to report.
    core::RecordedCommand recorded = core::RecordedCommand::encoding(command, 1, record, core::RecordedTarget::document());

    std::string extra;
    for (const core::ForeignObject::Entry& entry : descriptor.entries) {
        if (entry.key == "Wdth" || entry.key == "Hght" || entry.key == "null") continue;
        if (!extra.empty()) extra += ", ";
        extra += entry.key;
    }
    if (extra.empty()) return core::ForeignStepTranslation::adopted(std::move(recorded));
    return core::ForeignStepTranslation::approximated(
        std::move(recorded),
        TransformStrings::s("transform.foreign.reason.fitImageExtraFields",
                            "“Fit Image” also carries %@ here, which this version does not evaluate – the image is "
                            "fitted into the box, which may enlarge it.",
                            {extra}));
}

void registerMapping(core::FeatureRegistry& registry, const char* event, std::optional<std::string> targetClass,
                     const char* command, core::LocalizedString note, core::ForeignCommandMapping::Translate translate)
{
    registry.registerForeignCommand(core::ForeignCommandMapping(core::ForeignCommandKey(event, std::move(targetClass)),
                                                                std::string(command), std::move(note),
                                                                std::move(translate)));
}

} // namespace

void registerLayerFlipAndRotate(core::FeatureRegistry& registry)
{
    registerMapping(registry, "flip", "Lyr ", "transform.flipHorizontal",
                    TransformStrings::r("transform.foreign.note.flipLayer",
                                        "Flips the layer horizontally or vertically (the axis decides which command "
                                        "runs)."),
                    &translateLayerFlip);
    registerMapping(registry, "rotateEventEnum", "Lyr ", "transform.rotate90CW",
                    TransformStrings::r("transform.foreign.note.rotateLayer",
                                        "Rotates the layer by any angle (clockwise for positive angles); 90° and 180° "
                                        "pixel-exact."),
                    &translateLayerRotation);
}

void registerCanvasFlipAndRotate(core::FeatureRegistry& registry)
{
    registerMapping(registry, "flip", "Dcmn", "transform.imageFlipHorizontal",
                    TransformStrings::r("transform.foreign.note.flipCanvas", "Flips the whole canvas."),
                    &translateCanvasFlip);
    registerMapping(registry, "rotateEventEnum", "Dcmn", "transform.imageRotate90CW",
                    TransformStrings::r("transform.foreign.note.rotateCanvas",
                                        "Rotates the whole canvas, by any angle if needed."),
                    &translateCanvasRotation);
}

void registerAlign(core::FeatureRegistry& registry)
{
    registerMapping(registry, "align", "Lyr ", "transform.alignHorizontalCenter",
                    TransformStrings::r("transform.foreign.note.align",
                                        "Aligns the layer to one of six edges – to the selection if there is one, "
                                        "otherwise to the canvas; from two selected layers on, to each other."),
                    &translateAlign);
}

void registerCanvasSize(core::FeatureRegistry& registry)
{
    registerMapping(registry, "canvasSize", std::nullopt, "transform.canvasSize",
                    TransformStrings::r("transform.foreign.note.canvasSize",
                                        "Changes the canvas size – to a target size or by an amount, with the anchor "
                                        "point the step names."),
                    &translateCanvasSize);
}

core::ForeignCommandMapping fitImageMapping()
{
    return core::ForeignCommandMapping(
        core::ForeignCommandKey("3caa3434-cb67-11d1-bc43-0060b0a13dc4"), std::string("transform.imageSize"),
        TransformStrings::r("transform.foreign.note.fitImage",
                            "“Fit Image”: resamples the image so that it fits into the recorded box, keeping its "
                            "aspect ratio and its resolution."),
        &translateFitImage);
}

} // namespace tavrin::transform::TransformActionMappings
