#include "Features/Transform/Actions/TransformActionMappings.h"

#include "Features/Transform/Actions/RecordedFreeTransform.h"
#include "Features/Transform/Actions/RecordedLayerOffset.h"
#include "Features/Transform/Actions/TransformMappingSupport.h"
#include "Features/Transform/TransformStrings.h"

#include "Core/Actions/RecordedAction.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/RulerUnit.h"

#include <QLocale>

#include <cmath>
#include <exception>
#include <map>
#include <string_view>

namespace tavrin::transform::TransformActionMappings {

// ------------------------------------------------------------ support

namespace support {

std::string trimmedCode(const std::string& text)
{
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

Reason missingValue(const std::string& key)
{
    return {core::ForeignMappingReasons::missingValue(key)};
}

Reason unknownUnit(const core::ForeignUnit& unit)
{
    return {core::ForeignMappingReasons::unknownUnit(unit)};
}

core::ForeignStepTranslation notPlayable(const std::string& commandID)
{
    return core::ForeignStepTranslation::unsupported(core::ForeignMappingReasons::notPlayable(commandID));
}

core::ForeignStepTranslation unsupportedReference(const core::ForeignStep& step)
{
    const core::ForeignReference* reference = step.reference ? &*step.reference : nullptr;
    return core::ForeignStepTranslation::unsupported(
        core::ForeignMappingReasons::unsupportedReference(core::RecordedTarget::foreignDescription(reference)));
}

bool isFlagOn(const core::ForeignObject& descriptor, const std::string& key)
{
    const core::ForeignValue* value = descriptor[key];
    if (!value) return false;
    if (value->kind() != core::ForeignValue::Kind::boolean && value->kind() != core::ForeignValue::Kind::integer)
        return false;
    return value->boolValue().value_or(false);
}

std::optional<std::string> enumerated(const core::ForeignObject* descriptor, const std::string& key)
{
    if (!descriptor) return std::nullopt;
    const core::ForeignValue* value = (*descriptor)[key];
    if (!value || value->kind() != core::ForeignValue::Kind::enumeration) return std::nullopt;
    return trimmedCode(value->stringValue().value_or(std::string()));
}

namespace {

/// One component of a length point: a measure in a unit with a ruler
/// counterpart and a finite value.
struct LengthComponent {
    core::ForeignUnit unit;
    std::string rulerUnit;
    double value = 0;
};

Read<std::optional<LengthComponent>> lengthComponent(const core::ForeignObject& object, const std::string& key)
{
    const core::ForeignValue* value = object[key];
    if (!value) return std::optional<LengthComponent>();
    const auto measure = value->measureValue();
    if (value->kind() != core::ForeignValue::Kind::measure || !measure) return missingValue(key);
    const auto ruler = measure->unit.rulerUnit();
    if (!ruler || !std::isfinite(measure->value)) return unknownUnit(measure->unit);
    return std::optional<LengthComponent>(
        LengthComponent{measure->unit, std::string(core::rawValue(*ruler)), measure->value});
}

} // namespace

Read<LengthPoint> lengthPoint(const core::ForeignValue& value)
{
    const core::ForeignObject* object = value.objectValue();
    if (!object) return missingValue("Ofst");
    const auto horizontal = lengthComponent(*object, "Hrzn");
    if (const Reason* reason = failure(horizontal)) return *reason;
    const auto vertical = lengthComponent(*object, "Vrtc");
    if (const Reason* reason = failure(vertical)) return *reason;
    const auto& h = std::get<0>(horizontal);
    const auto& v = std::get<0>(vertical);
    if (!h && !v) return missingValue("Hrzn");
    if (h && v && !(h->unit == v->unit)) return unknownUnit(v->unit);
    const LengthComponent& given = h ? *h : *v;
    return LengthPoint{h ? h->value : 0, v ? v->value : 0, given.rulerUnit};
}

Read<double> degrees(const core::ForeignStep& step, bool required)
{
    const core::ForeignValue* value = step.descriptor ? (*step.descriptor)["Angl"] : nullptr;
    if (!value) {
        if (required) return missingValue("Angl");
        return 0.0;
    }
    if (value->kind() == core::ForeignValue::Kind::measure) {
        const auto measure = value->measureValue();
        if (!measure || measure->unit.kind() != core::ForeignUnit::Kind::angle) {
            if (measure) return unknownUnit(measure->unit);
            return missingValue("Angl");
        }
        return measure->value;
    }
    if (const auto number = value->doubleValue()) return *number;
    return missingValue("Angl");
}

std::string localeNumber(double value)
{
    const QLocale locale;
    QString text = locale.toString(value, 'f', 2);
    const QString point = locale.decimalPoint();
    if (std::isfinite(value) && text.contains(point)) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text.toStdString();
}

} // namespace support

using namespace support;

// ------------------------------------------------------------ shared

std::optional<QuarterTurn> quarterTurn(double degrees)
{
    if (!std::isfinite(degrees)) return std::nullopt;
    double reduced = std::fmod(degrees, 360.0);
    if (reduced < 0) reduced += 360.0;
    constexpr double tolerance = 1e-6;
    const auto near = [&](double target) { return std::fabs(reduced - target) <= tolerance; };
    if (near(0) || near(360)) return QuarterTurn::zero;
    if (near(90)) return QuarterTurn::clockwise;
    if (near(180)) return QuarterTurn::half;
    if (near(270)) return QuarterTurn::counterClockwise;
    return std::nullopt;
}

void registerIn(core::FeatureRegistry& registry)
{
    registerLayerFlipAndRotate(registry);
    registerCanvasFlipAndRotate(registry);
    registerMove(registry);
    registerTransform(registry);
    registerAlign(registry);
    registerCanvasSize(registry);
    registry.registerForeignCommand(fitImageMapping());
}

// ------------------------------------------------------------ transform and move

namespace {

const std::string freeTransformCommand(core::WellKnownID::Command::freeTransform);
const std::string offsetLayerCommand(TransformCommands::offsetLayerID);

/// Approximated with the same step, or the translation unchanged when it is
/// not adopted with a step.
core::ForeignStepTranslation downgraded(core::ForeignStepTranslation translation, std::string reason)
{
    if (translation.fidelity != core::ForeignStepFidelity::adopted || !translation.step) return translation;
    return core::ForeignStepTranslation(core::ForeignStepFidelity::approximated, std::move(translation.step),
                                        std::move(reason), std::move(translation.note));
}

/// Whether the command may run on the step's layer: playable, and the
/// reference resolves to exactly the active layer.
std::optional<core::ForeignStepTranslation> activeLayerRefusal(const core::ForeignStep& step,
                                                               const core::ForeignTranslationContext& context,
                                                               const std::string& commandID)
{
    if (!context.isPlayable(commandID)) return notPlayable(commandID);
    const auto target = core::RecordedTarget::fromForeign(step.reference ? &*step.reference : nullptr);
    if (!target || !(*target == core::RecordedTarget::activeLayer())) return unsupportedReference(step);
    return std::nullopt;
}

/// Reason text of the table "Transform".
std::string reasonText(std::string_view key, std::string_view englishDefault)
{
    return TransformStrings::s(key, englishDefault);
}

std::string reasonSkewOutOfRange(double degrees)
{
    std::string text = TransformStrings::s(
        "transform.foreign.reason.skewOutOfRange",
        "The step shears the layer by %.1f°. Tavrin shears up to 89°; at 90° the layer would collapse onto a "
        "line. The step is skipped.");
    const std::string number = QLocale().toString(degrees, 'f', 1).toStdString();
    if (const auto at = text.find("%.1f"); at != std::string::npos) text.replace(at, 4, number);
    return text;
}

std::string reasonScaleOutOfRange(double percent)
{
    return TransformStrings::s("transform.foreign.reason.scaleOutOfRange",
                               "The step scales the layer to %@ %%. Tavrin scales between 0.1 %% and 100,000 %%; "
                               "outside that nothing is invented. The step is skipped.",
                               {localeNumber(percent)});
}

std::string reasonUnknownDestination(const core::ForeignValue& value)
{
    std::string shown = "—";
    if (const core::ForeignObject* object = value.objectValue())
        shown = trimmedCode(object->classID);
    else if (const core::ForeignReference* reference = value.referenceValue())
        shown = core::RecordedTarget::foreignDescription(reference);
    return TransformStrings::s("transform.foreign.reason.unknownDestination",
                               "“Move” with the destination “%@”: this is neither an offset nor a layer of this "
                               "document – the step would hit the wrong place and is skipped.",
                               {shown});
}

/// A command without parameters on the active layer.
core::ForeignStepTranslation layerCommand(const core::ForeignStep& step, const core::ForeignTranslationContext& context,
                                          const std::string& commandID)
{
    if (auto refusal = activeLayerRefusal(step, context, commandID)) return *refusal;
    return core::ForeignStepTranslation::adopted(core::RecordedCommand(commandID, core::RecordedTarget::activeLayer()));
}

/// A command with its record on the active layer; an encoding failure gives
/// the missing-value reason of `failureKey`.
template <typename Record>
core::ForeignStepTranslation layerRecord(const core::ForeignStep& step, const core::ForeignTranslationContext& context,
                                         const std::string& commandID, const Record& record,
                                         const std::string& failureKey)
{
    if (auto refusal = activeLayerRefusal(step, context, commandID)) return *refusal;
    try {
        return core::ForeignStepTranslation::adopted(
            core::RecordedCommand::encoding(commandID, 1, record, core::RecordedTarget::activeLayer()));
    } catch (const std::exception&) {
        return refusal(missingValue(failureKey));
    }
}

// A pivot of a transform step.
enum class TransformAnchor : std::uint8_t { centre, other, notGiven };

TransformAnchor anchorOf(const core::ForeignObject& descriptor)
{
    const core::ForeignValue* value = descriptor["FTcs"];
    if (!value) return TransformAnchor::notGiven;
    if (value->kind() == core::ForeignValue::Kind::enumeration &&
        trimmedCode(value->stringValue().value_or(std::string())) == "Qcsa")
        return TransformAnchor::centre;
    return TransformAnchor::other;
}

std::string interpolationOf(const core::ForeignObject& descriptor)
{
    const auto value = enumerated(&descriptor, "Intr");
    if (value == "Nrst") return "nearest";
    if (value == "Bln" || value == "Blnr") return "bilinear";
    return "bicubic";
}

struct SkewAngles {
    double horizontal = 0;
    double vertical = 0;
};

Read<SkewAngles> skewAngles(const core::ForeignValue* value)
{
    if (!value) return SkewAngles{};
    const core::ForeignObject* object = value->objectValue();
    if (!object) return missingValue("Skew");
    SkewAngles angles;
    for (const char* key : {"Hrzn", "Vrtc"}) {
        const core::ForeignValue* entry = (*object)[key];
        if (!entry) continue;
        const auto measure = entry->measureValue();
        if (entry->kind() != core::ForeignValue::Kind::measure || !measure) return missingValue(key);
        if (measure->unit.kind() != core::ForeignUnit::Kind::angle) return unknownUnit(measure->unit);
        if (!std::isfinite(measure->value) || std::fabs(measure->value) > 89)
            return Reason{reasonSkewOutOfRange(measure->value)};
        (std::string_view(key) == "Hrzn" ? angles.horizontal : angles.vertical) = measure->value;
    }
    return angles;
}

/// The scale factor of "Wdth" or "Hght" (1 without the entry).
Read<double> scaleFactor(const core::ForeignObject& descriptor, const std::string& key)
{
    const core::ForeignValue* value = descriptor[key];
    if (!value) return 1.0;
    const auto measure = value->measureValue();
    if (value->kind() != core::ForeignValue::Kind::measure || !measure) return missingValue(key);
    if (measure->unit.kind() != core::ForeignUnit::Kind::percent) return unknownUnit(measure->unit);
    const double magnitude = std::fabs(measure->value);
    if (!std::isfinite(magnitude) || magnitude < 0.1 || magnitude > 100'000)
        return Reason{reasonScaleOutOfRange(measure->value)};
    return measure->value / 100;
}

constexpr double transformTolerance = 1e-9;
bool isUnit(double scale) { return std::fabs(std::fabs(scale) - 1) <= transformTolerance; }
bool isNought(double value) { return std::fabs(value) <= transformTolerance; }

RecordedFreeTransform freeTransformRecord(double scaleX, double scaleY, double angle, const LengthPoint& offset,
                                          const SkewAngles& skew, std::string interpolation, bool duplicates)
{
    RecordedFreeTransform record;
    record.scaleX = scaleX;
    record.scaleY = scaleY;
    record.degrees = angle;
    if (skew.horizontal != 0) record.skewHorizontal = skew.horizontal;
    if (skew.vertical != 0) record.skewVertical = skew.vertical;
    record.offsetX = offset.dx;
    record.offsetY = offset.dy;
    record.offsetUnit = offset.unit;
    record.pivotX = 0.5;
    record.pivotY = 0.5;
    record.interpolation = std::move(interpolation);
    if (duplicates) record.duplicatesLayer = true;
    return record;
}

RecordedLayerOffset offsetRecord(const LengthPoint& offset)
{
    RecordedLayerOffset record;
    record.dx = offset.dx;
    record.dy = offset.dy;
    record.unit = offset.unit;
    return record;
}

core::ForeignStepTranslation decide(const core::ForeignObject& descriptor, const core::ForeignStep& step,
                                    const core::ForeignTranslationContext& context, double scaleX, double scaleY,
                                    double angle, const LengthPoint& offset, const SkewAngles& skew, bool duplicates)
{
    const std::optional<QuarterTurn> turn = quarterTurn(angle);
    const bool unitScales = isUnit(scaleX) && isUnit(scaleY);
    const bool noSkew = isNought(skew.horizontal) && isNought(skew.vertical);
    const bool noOffset = isNought(offset.dx) && isNought(offset.dy);

    // A pure move: nothing but an offset (or only a copy).
    if (unitScales && scaleX >= 0 && scaleY >= 0 && turn == QuarterTurn::zero && noSkew) {
        if (!noOffset) {
            if (!duplicates) return layerRecord(step, context, offsetLayerCommand, offsetRecord(offset), "Ofst");
            return layerRecord(step, context, freeTransformCommand,
                               freeTransformRecord(1, 1, 0, offset, {}, "bicubic", true), "Trnf");
        }
        if (duplicates)
            return layerRecord(step, context, freeTransformCommand,
                               freeTransformRecord(1, 1, 0, LengthPoint{}, {}, "bicubic", true), "Trnf");
        return core::ForeignStepTranslation::unsupported(reasonText(
            "transform.foreign.reason.transformNoOp",
            "This step changes nothing: no angle, no offset, no change in size. It is skipped, and nothing is "
            "missing from the result."));
    }

    const TransformAnchor anchor = anchorOf(descriptor);
    if (anchor == TransformAnchor::other)
        return core::ForeignStepTranslation::unsupported(reasonText(
            "transform.foreign.reason.unknownAnchor",
            "The step scales or rotates around a point other than the middle of the box. Tavrin only works around "
            "the middle, and using it anyway would put the layer in the wrong place. The step is skipped."));

    const auto general = [&](std::string interpolation) {
        return layerRecord(step, context, freeTransformCommand,
                           freeTransformRecord(scaleX, scaleY, angle, offset, skew, std::move(interpolation),
                                               duplicates),
                           "Trnf");
    };

    std::optional<core::ForeignStepTranslation> result;
    if (unitScales && noSkew && noOffset && turn) {
        const bool mirrorsX = scaleX < 0;
        const bool mirrorsY = scaleY < 0;
        std::optional<std::string> orthogonal;
        bool copyTurnsByQuarter = false;
        switch (*turn) {
        case QuarterTurn::zero:
            if (!mirrorsX && mirrorsY) orthogonal = "transform.flipVertical";
            else if (mirrorsX && !mirrorsY) orthogonal = "transform.flipHorizontal";
            else if (mirrorsX && mirrorsY) orthogonal = "transform.rotate180";
            break;
        case QuarterTurn::clockwise:
            if (!mirrorsX && !mirrorsY) orthogonal = "transform.rotate90CW";
            copyTurnsByQuarter = true;
            break;
        case QuarterTurn::half:
            if (!mirrorsX && !mirrorsY) orthogonal = "transform.rotate180";
            break;
        case QuarterTurn::counterClockwise:
            if (!mirrorsX && !mirrorsY) orthogonal = "transform.rotate90CCW";
            copyTurnsByQuarter = true;
            break;
        }
        if (orthogonal) {
            if (!duplicates) {
                result = layerCommand(step, context, *orthogonal);
            } else {
                result = general("nearest");
                if (copyTurnsByQuarter)
                    result = downgraded(
                        std::move(*result),
                        reasonText("transform.foreign.reason.copyQuarterTurn",
                                   "This step turns a copy of the layer by 90°. Tavrin makes the copy and turns it, "
                                   "but it cannot swap the pixels of a copy as exactly as it does for the layer "
                                   "itself: on a layer whose width and height differ by an odd number the result "
                                   "sits half a pixel off."));
            }
        }
    }
    if (!result) result = general(interpolationOf(descriptor));

    if (anchor == TransformAnchor::notGiven)
        return downgraded(
            std::move(*result),
            reasonText("transform.foreign.reason.assumedCentreAnchor",
                       "This step does not say which point it scales or rotates around. Tavrin uses the middle of "
                       "the layer – the point that 508 of the 512 steps which do name one use. If Photoshop used a "
                       "different one here, the layer ends up offset."));
    return *result;
}

/// A "transform" step that places the layer by a position ("Pstn").
core::ForeignStepTranslation translatePlacement(const core::ForeignObject& descriptor, const core::ForeignStep& step,
                                                const core::ForeignTranslationContext& context, const SkewAngles& skew,
                                                bool duplicates)
{
    const bool relativeOnly = isFlagOn(descriptor, "Rltv") && !descriptor["Wdth"] && !descriptor["Hght"] &&
                              !descriptor["Angl"] && !descriptor["Ofst"];
    if (!relativeOnly)
        return core::ForeignStepTranslation::unsupported(reasonText(
            "transform.foreign.reason.absolutePlacement",
            "The step puts the layer at a fixed place in the document instead of moving it by an amount. Tavrin "
            "moves by an amount; where “this place” is depends on the image the action was recorded on. The step "
            "is skipped."));
    const core::ForeignValue& position = *descriptor["Pstn"];
    if (!position.objectValue()) return refusal(missingValue("Pstn"));
    const auto point = lengthPoint(position);
    if (const Reason* reason = failure(point)) return refusal(*reason);
    const LengthPoint& offset = std::get<LengthPoint>(point);
    const bool sheared = std::fabs(skew.horizontal) > transformTolerance || std::fabs(skew.vertical) > transformTolerance;
    if (sheared)
        return layerRecord(step, context, freeTransformCommand,
                           freeTransformRecord(1, 1, 0, offset, skew, "bicubic", duplicates), "Trnf");
    if (!duplicates) return layerRecord(step, context, offsetLayerCommand, offsetRecord(offset), "Ofst");
    return layerRecord(step, context, freeTransformCommand,
                       freeTransformRecord(1, 1, 0, offset, {}, "bicubic", true), "Trnf");
}

core::ForeignStepTranslation translateTransformWithoutTarget(const core::ForeignStep& step,
                                                             const core::ForeignTranslationContext& context)
{
    if (step.targetClass() == std::optional<std::string>("Chnl"))
        return core::ForeignStepTranslation::unsupported(reasonText(
            "transform.foreign.reason.transformSelection",
            "Transforming a selection or a mask exists in Tavrin as a tool (Select ▸ Transform Selection), but it "
            "cannot be stored in an action yet. The step is skipped; the selection stays as it is."));
    if (step.reference) return unsupportedReference(step);
    core::ForeignStep onActiveLayer = step;
    onActiveLayer.reference = core::ForeignReference("Lyr ", core::ForeignReference::Form::current());
    core::ForeignStepTranslation translated = translateLayerTransform(onActiveLayer, context);
    if (translated.fidelity == core::ForeignStepFidelity::unsupported || !translated.step) return translated;
    return core::ForeignStepTranslation(
        core::ForeignStepFidelity::approximated, std::move(translated.step),
        reasonText("transform.foreign.reason.transformWithoutTarget",
                   "This step does not name a layer: in Photoshop it transforms whatever is selected, together with "
                   "the layers linked to it. Tavrin transforms the one active layer – the step runs, but other "
                   "layers Photoshop would have taken along stay as they are."),
        std::nullopt);
}

core::ForeignStepTranslation translateMove(const core::ForeignStep& step,
                                           const core::ForeignTranslationContext& context)
{
    const core::ForeignValue* destination = step.descriptor ? (*step.descriptor)["T   "] : nullptr;
    if (!destination) return refusal(missingValue("T   "));
    if (isFlagOn(*step.descriptor, "Dplc"))
        return core::ForeignStepTranslation::unsupported(reasonText(
            "transform.foreign.reason.moveDuplicates",
            "This step duplicates the layer and moves the copy. Only moving it would lose the copy that the rest "
            "of the action works on – the step is skipped."));

    if (const core::ForeignReference* reference = destination->referenceValue()) {
        const core::ForeignReference::Link* last = reference->last();
        if (last && core::RecordedTarget::foreignLayerClasses().count(last->classID)) {
            using Kind = core::ForeignReference::Form::Kind;
            if (last->form.kind() == Kind::index) {
                const std::int64_t index = last->form.number();
                if (index < 0)
                    return core::ForeignStepTranslation::unsupported(TransformStrings::s(
                        "transform.foreign.reason.absolutePosition",
                        "The step moves the layer to position %lld of the layer list. Tavrin has no “layer to "
                        "position N” command – only “to front”, “to back” and one step at a time – and which "
                        "layer sits at that position depends on the image the action runs on. The step is skipped.",
                        {index}));
                const std::string command = "layers.moveToIndex";
                if (auto refused = activeLayerRefusal(step, context, command)) return *refused;
                try {
                    const std::map<std::string, std::int64_t> parameters{{"index", index}};
                    return core::ForeignStepTranslation::adopted(
                        core::RecordedCommand::encoding(command, 1, parameters, core::RecordedTarget::activeLayer()));
                } catch (const std::exception& error) {
                    return core::ForeignStepTranslation::unsupported(error.what());
                }
            }
            if (last->form.kind() == Kind::enumerated) {
                static const std::map<std::string, std::string> orders{
                    {"Frnt", "layers.bringToFront"}, {"Back", "layers.sendToBack"},
                    {"Bckw", "layers.sendBackward"}, {"Prvs", "layers.sendBackward"},
                    {"Frwr", "layers.bringForward"}, {"Nxt", "layers.bringForward"}};
                if (const auto it = orders.find(trimmedCode(last->form.text())); it != orders.end())
                    return layerCommand(step, context, it->second);
            }
            return core::ForeignStepTranslation::unsupported(reasonUnknownDestination(*destination));
        }
    }
    if (const core::ForeignObject* object = destination->objectValue(); object && object->classID == "Ofst") {
        const auto point = lengthPoint(*destination);
        if (const Reason* reason = failure(point)) return refusal(*reason);
        return layerRecord(step, context, offsetLayerCommand, offsetRecord(std::get<LengthPoint>(point)), "Ofst");
    }
    return core::ForeignStepTranslation::unsupported(reasonUnknownDestination(*destination));
}

} // namespace

core::ForeignStepTranslation translateLayerTransform(const core::ForeignStep& step,
                                                     const core::ForeignTranslationContext& context)
{
    if (!step.descriptor) return refusal(missingValue("Trnf"));
    const core::ForeignObject& descriptor = *step.descriptor;
    if (descriptor["Usng"])
        return core::ForeignStepTranslation::unsupported(reasonText(
            "transform.foreign.reason.quadCorrection",
            "This step also bends the layer in perspective: it moves single corners so that the frame is no longer "
            "a parallelogram (distort or perspective). Tavrin transforms a layer with an affine matrix – it can "
            "scale, rotate, flip, shear and move it, but it cannot taper it. The step is skipped."));
    const auto skew = skewAngles(descriptor["Skew"]);
    if (const Reason* reason = failure(skew)) return refusal(*reason);
    const bool duplicates = isFlagOn(descriptor, "Cpy ");
    if (descriptor["Pstn"])
        return translatePlacement(descriptor, step, context, std::get<SkewAngles>(skew), duplicates);

    const auto scaleX = scaleFactor(descriptor, "Wdth");
    if (const Reason* reason = failure(scaleX)) return refusal(*reason);
    const auto scaleY = scaleFactor(descriptor, "Hght");
    if (const Reason* reason = failure(scaleY)) return refusal(*reason);
    const auto angle = degrees(step, false);
    if (const Reason* reason = failure(angle)) return refusal(*reason);
    LengthPoint offset;
    if (const core::ForeignValue* value = descriptor["Ofst"]) {
        const auto point = lengthPoint(*value);
        if (const Reason* reason = failure(point)) return refusal(*reason);
        offset = std::get<LengthPoint>(point);
    }
    core::ForeignStepTranslation decided =
        decide(descriptor, step, context, std::get<double>(scaleX), std::get<double>(scaleY), std::get<double>(angle),
               offset, std::get<SkewAngles>(skew), duplicates);
    if (isFlagOn(descriptor, "Lnkd"))
        return downgraded(std::move(decided),
                          reasonText("transform.foreign.reason.linkedLayers",
                                     "Photoshop transforms the linked layers as well. Linked layers do not exist in "
                                     "Tavrin, so only this one layer is transformed."));
    return decided;
}

void registerMove(core::FeatureRegistry& registry)
{
    registry.registerForeignCommand(core::ForeignCommandMapping(
        core::ForeignCommandKey("move", "Lyr "), "layers.bringToFront",
        TransformStrings::r("transform.foreign.note.move",
                            "Moves the layer by an offset, or reorders it (to front, to back, one step forward or "
                            "back)."),
        &translateMove));
}

void registerTransform(core::FeatureRegistry& registry)
{
    registry.registerForeignCommand(core::ForeignCommandMapping(
        core::ForeignCommandKey("transform", "Lyr "), freeTransformCommand,
        TransformStrings::r("transform.foreign.note.transformLayer",
                            "Scales, rotates, flips and moves the layer, or a copy of it; shearing and "
                            "corner-by-corner distortion are reported with their reason."),
        &translateLayerTransform));
    registry.registerForeignCommand(core::ForeignCommandMapping(
        core::ForeignCommandKey("transform"), std::nullopt,
        TransformStrings::r("transform.foreign.note.transformFallback",
                            "The step does not name a layer: it runs on the active layer, and the report says which "
                            "layers Photoshop would have taken along."),
        &translateTransformWithoutTarget, true));
}

} // namespace tavrin::transform::TransformActionMappings
