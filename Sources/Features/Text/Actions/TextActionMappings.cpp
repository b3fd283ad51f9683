#include "Features/Text/Actions/TextActionMappings.h"

#include "Features/Text/Engine/FontCatalog.h"
#include "Features/Text/TextStrings.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Actions/RecordedTarget.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/IO/FeatureRegistry.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace tavrin::text::TextActionMappings {
namespace {

using core::ForeignMappingReasons::missingValue;
using core::ForeignObject;
using core::ForeignStepTranslation;
using core::ForeignValue;
using S = TextStrings;
using Length = RecordedTextLayer::Length;

std::string reason(const char* key, const char* english) { return S::s(key, english); }
std::string reason(const char* key, const char* english, const std::string& value)
{
    return S::s(key, english, {core::FormatArg(value)});
}
std::string reason(const char* key, const char* english, std::int64_t value)
{
    return S::s(key, english, {core::FormatArg(value)});
}

std::string warpReason(const std::string& style)
{
    return reason("text.foreign.reason.warp",
                  "This step warps the text (\u201C%@\u201D); Tavrin has no text warp \u2013 the step is skipped instead "
                  "of setting unwarped text.",
                  style);
}

/// A length in the step's own unit: points (or distance) or pixels; none otherwise.
std::optional<Length> lengthOf(const core::ForeignMeasure& measure)
{
    if (!std::isfinite(measure.value)) return std::nullopt;
    switch (measure.unit.kind()) {
    case core::ForeignUnit::Kind::points:
    case core::ForeignUnit::Kind::distance: return Length{measure.value, true};
    case core::ForeignUnit::Kind::pixels: return Length{measure.value, false};
    default: return std::nullopt;
    }
}

/// Boolean true, or an integer other than 0.
bool isOn(const ForeignValue* value)
{
    if (!value) return false;
    if (value->kind() == ForeignValue::Kind::boolean) return value->boolValue().value_or(false);
    if (value->kind() == ForeignValue::Kind::integer) return value->intValue().value_or(0) != 0;
    return false;
}

/// Boolean false, or the integer 0.
bool isExplicitlyOff(const ForeignValue* value)
{
    if (!value) return false;
    if (value->kind() == ForeignValue::Kind::boolean) return !value->boolValue().value_or(true);
    if (value->kind() == ForeignValue::Kind::integer) return value->intValue().value_or(1) == 0;
    return false;
}

/// `ForeignObject::text`: a text, a class identifier or an enumeration's value.
std::optional<std::string> textOf(const ForeignObject& object, const std::string& key) { return object.text(key); }

/// Orientation and warp of a text layer object; a refusal reason, or none.
std::optional<std::string> orientationAndWarp(const ForeignObject& layer)
{
    if (const auto orientation = textOf(layer, "Ornt"); orientation && *orientation != "Hrzn")
        return reason("text.foreign.reason.vertical", "This step sets vertical type; Tavrin writes text horizontally only.");
    if (const ForeignObject* warp = layer.object("warp"))
        if (const auto style = textOf(*warp, "warpStyle"); style && *style != "warpNone") return warpReason(*style);
    return std::nullopt;
}

ForeignStepTranslation finished(const char* commandID, const RecordedTextLayer& record, core::RecordedTarget target,
                                const Deviations& deviations)
{
    core::RecordedCommand command = core::RecordedCommand::encoding(commandID, 1, record, std::move(target));
    if (deviations.empty()) return ForeignStepTranslation::adopted(std::move(command));
    std::string joined;
    for (const std::string& text : deviations) joined += (joined.empty() ? "" : " ") + text;
    return ForeignStepTranslation::approximated(std::move(command), joined);
}

std::string trimmed(const std::string& key)
{
    const auto first = key.find_first_not_of(" \t\n");
    if (first == std::string::npos) return {};
    return key.substr(first, key.find_last_not_of(" \t\n") - first + 1);
}

ForeignStepTranslation translateMake(const core::ForeignStep& step, const core::ForeignTranslationContext& context)
{
    if (!context.isPlayable(TextLayerCommands::newTextLayer))
        return ForeignStepTranslation::unsupported(core::ForeignMappingReasons::notPlayable(TextLayerCommands::newTextLayer));
    const ForeignObject* layer = step.descriptor ? step.descriptor->object("Usng") : nullptr;
    if (!layer || layer->classID != "TxLr") return ForeignStepTranslation::unsupported(missingValue("Usng"));
    const auto text = layer->text("Txt ");
    const ForeignValue* textValue = (*layer)["Txt "];
    if (!text || !textValue || textValue->kind() != ForeignValue::Kind::text)
        return ForeignStepTranslation::unsupported(missingValue("Txt "));
    RecordedTextLayer record;
    record.text = *text;
    if (const auto refusal = orientationAndWarp(*layer)) return ForeignStepTranslation::unsupported(*refusal);

    record.isParagraph = false;
    if (const std::vector<ForeignValue>* shapes = layer->list("textShape"); shapes && !shapes->empty())
        if (const ForeignObject* shape = shapes->front().objectValue())
            if (const auto kind = textOf(*shape, "TEXT")) {
                if (*kind == "box ") {
                    const auto box = readBox(shape->object("bounds"));
                    if (!box)
                        return ForeignStepTranslation::unsupported(reason(
                            "text.foreign.reason.paragraphBox",
                            "This step creates paragraph text whose frame carries no measurement unit \u2013 neither "
                            "points nor pixels. No frame size is invented."));
                    record.isParagraph = true;
                    record.boxWidth = box->first;
                    record.boxHeight = box->second;
                } else if (*kind != "Pnt ") {
                    return ForeignStepTranslation::unsupported(
                        reason("text.foreign.reason.textShape",
                               "Text shape \u201C%@\u201D has no counterpart \u2013 Tavrin knows point text and "
                               "paragraph text.",
                               *kind));
                }
            }

    const ForeignObject* click = layer->object("TxtC");
    const auto x = click ? click->measure("Hrzn") : std::nullopt;
    const auto y = click ? click->measure("Vrtc") : std::nullopt;
    if (!x || !y) return ForeignStepTranslation::unsupported(missingValue("TxtC"));
    const auto fractionX = x->fraction(), fractionY = y->fraction();
    if (!fractionX || !fractionY)
        return ForeignStepTranslation::unsupported(core::ForeignMappingReasons::unknownUnit(
            x->unit.kind() != core::ForeignUnit::Kind::percent ? x->unit : y->unit));
    record.positionFractionX = *fractionX;
    record.positionFractionY = *fractionY;

    Deviations deviations;
    if (const ReadResult read = readStyle(*layer, record, deviations, true); read.refused())
        return ForeignStepTranslation::unsupported(*read.refusal);
    const auto target = core::RecordedTarget::fromForeign(step.reference ? &*step.reference : nullptr);
    return finished(TextLayerCommands::newTextLayer, record, target.value_or(core::RecordedTarget::activeLayer()), deviations);
}

ForeignStepTranslation translateSet(const core::ForeignStep& step, const core::ForeignTranslationContext& context)
{
    if (!context.isPlayable(TextLayerCommands::setTextLayer))
        return ForeignStepTranslation::unsupported(core::ForeignMappingReasons::notPlayable(TextLayerCommands::setTextLayer));
    const ForeignObject* what = step.descriptor ? step.descriptor->object("T   ") : nullptr;
    if (!what) return ForeignStepTranslation::unsupported(missingValue("T   "));
    const core::ForeignReference* reference = step.reference ? &*step.reference : nullptr;
    const auto target = core::RecordedTarget::fromForeign(reference);
    if (!target)
        return ForeignStepTranslation::unsupported(
            core::ForeignMappingReasons::unsupportedReference(core::RecordedTarget::foreignDescription(reference)));

    RecordedTextLayer record;
    Deviations deviations;
    if (what->classID == "TxLr") {
        if (const ForeignValue* text = (*what)["Txt "]; text && text->kind() == ForeignValue::Kind::text)
            record.text = text->stringValue();
        if (const auto refusal = orientationAndWarp(*what)) return ForeignStepTranslation::unsupported(*refusal);
        if (const ReadResult read = readStyle(*what, record, deviations, false); read.refused())
            return ForeignStepTranslation::unsupported(*read.refusal);
    } else if (what->classID == "TxtS") {
        if (const ReadResult read = readCharacterStyle(*what, record, deviations, false, nullptr); read.refused())
            return ForeignStepTranslation::unsupported(*read.refusal);
    } else if (what->classID == "paragraphStyle") {
        readParagraphStyle(*what, record, deviations);
    } else if (what->classID == "warp") {
        return ForeignStepTranslation::unsupported(warpReason(textOf(*what, "warpStyle").value_or("warpNone")));
    } else {
        return ForeignStepTranslation::unsupported(
            reason("text.foreign.reason.unknownPayload",
                   "This step changes \u201C%@\u201D of a text layer; this version does not read that.", what->classID));
    }
    if (record == RecordedTextLayer{}) {
        std::string keys;
        for (const ForeignObject::Entry& entry : what->entries) keys += (keys.empty() ? "" : ", ") + trimmed(entry.key);
        return ForeignStepTranslation::unsupported(
            reason("text.foreign.reason.nothingToSet",
                   "This step only changes properties Tavrin does not have (%@) \u2013 it is skipped instead of being "
                   "reported as done.",
                   keys));
    }
    return finished(TextLayerCommands::setTextLayer, record, *target, deviations);
}

} // namespace

core::ForeignCommandMapping newTextLayer()
{
    return core::ForeignCommandMapping("make", std::string("TxLr"), std::string(TextLayerCommands::newTextLayer),
                                       S::r("text.foreign.make.note", "Creates a text layer"), false, translateMake);
}

core::ForeignCommandMapping changeTextLayer()
{
    return core::ForeignCommandMapping("set", std::string("TxLr"), std::string(TextLayerCommands::setTextLayer),
                                       S::r("text.foreign.set.note", "Changes text or style of a text layer"), false,
                                       translateSet);
}

void registerIn(core::FeatureRegistry& registry)
{
    registry.registerForeignCommand(newTextLayer());
    registry.registerForeignCommand(changeTextLayer());
}

std::optional<std::pair<Length, Length>> readBox(const ForeignObject* bounds)
{
    if (!bounds) return std::nullopt;
    const auto left = bounds->measure("Left"), top = bounds->measure("Top "), right = bounds->measure("Rght"),
               bottom = bounds->measure("Btom");
    if (!left || !top || !right || !bottom) return std::nullopt;
    if (!(left->unit == top->unit && top->unit == right->unit && right->unit == bottom->unit)) return std::nullopt;
    const double width = right->value - left->value, height = bottom->value - top->value;
    if (!std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
    bool isPoints = false;
    switch (left->unit.kind()) {
    case core::ForeignUnit::Kind::points:
    case core::ForeignUnit::Kind::distance: isPoints = true; break;
    case core::ForeignUnit::Kind::pixels: isPoints = false; break;
    default: return std::nullopt;
    }
    if (width <= 0 || height <= 0) return std::nullopt;
    return std::pair{Length{width, isPoints}, Length{height, isPoints}};
}

ReadResult readStyle(const ForeignObject& layer, RecordedTextLayer& record, Deviations& deviations,
                     bool requiringSizeAndColor)
{
    const std::vector<ForeignValue>* ranges = layer.list("Txtt");
    if (ranges && ranges->size() > 1)
        deviations.push_back(reason("text.foreign.reason.mixedCharacterStyles",
                                    "This step uses %lld different character styles within one layer; a Tavrin text "
                                    "layer carries one style \u2013 the first one is used.",
                                    std::int64_t(ranges->size())));
    const ForeignObject* firstRange = ranges && !ranges->empty() ? ranges->front().objectValue() : nullptr;
    const ForeignObject* characterStyle = firstRange ? firstRange->object("TxtS") : nullptr;
    if (!characterStyle)
        return requiringSizeAndColor ? ReadResult::refuse(missingValue("TxtS")) : ReadResult::proceed();

    const ForeignObject* paragraph = nullptr;
    if (const std::vector<ForeignValue>* paragraphs = layer.list("paragraphStyleRange")) {
        if (paragraphs->size() > 1)
            deviations.push_back(reason("text.foreign.reason.mixedParagraphStyles",
                                        "This step uses %lld different paragraph styles within one layer; the first "
                                        "alignment is used for the whole layer.",
                                        std::int64_t(paragraphs->size())));
        if (!paragraphs->empty())
            if (const ForeignObject* range = paragraphs->front().objectValue())
                if ((paragraph = range->object("paragraphStyle"))) readParagraphStyle(*paragraph, record, deviations);
    }
    if (const auto smoothing = textOf(layer, "AntA")) {
        record.antiAlias = *smoothing != "antiAliasNone";
        if (*record.antiAlias)
            deviations.push_back(reason("text.foreign.reason.antiAliasMode",
                                        "Photoshop smooths type in five grades (\u201C%@\u201D here); Tavrin only knows "
                                        "smoothing on or off \u2013 the edges look different.",
                                        *smoothing));
    }
    return readCharacterStyle(*characterStyle, record, deviations, requiringSizeAndColor, paragraph);
}

void readParagraphStyle(const ForeignObject& style, RecordedTextLayer& record, Deviations& deviations)
{
    const auto alignment = textOf(style, "Algn");
    if (!alignment) return;
    if (*alignment == "Left") record.alignment = "left";
    else if (*alignment == "Cntr") record.alignment = "center";
    else if (*alignment == "Rght") record.alignment = "right";
    else
        deviations.push_back(reason("text.foreign.reason.alignment",
                                    "Paragraph alignment \u201C%@\u201D (justified) has no counterpart; the alignment "
                                    "of the layer stays as it is.",
                                    *alignment));
}

ReadResult readCharacterStyle(const ForeignObject& style, RecordedTextLayer& record, Deviations& deviations,
                              bool requiringSizeAndColor, const ForeignObject* paragraph)
{
    // 1. Size.
    if (const ForeignValue* size = style["Sz  "]) {
        const auto measure = size->measureValue();
        if (!measure || size->kind() != ForeignValue::Kind::measure)
            return ReadResult::refuse(reason("text.foreign.reason.sizeWithoutUnit",
                                             "The font size in this step is a bare number without a unit \u2013 "
                                             "neither points nor pixels. No size is invented."));
        const auto length = lengthOf(*measure);
        if (!length)
            return ReadResult::refuse(reason(
                "text.foreign.reason.sizeUnit",
                "The font size in this step carries a unit that is not one of Photoshop\u2019s (four bytes instead of "
                "a code such as \u201C#Pnt\u201D). No size is invented, so the step is skipped \u2013 text in the "
                "wrong size would be harder to spot than a missing step."));
        record.size = *length;
    } else if (requiringSizeAndColor) {
        return ReadResult::refuse(missingValue("Sz  "));
    }

    // 2. Colour, or that of the parent style.
    const ForeignObject* colour = style.object("Clr ");
    if (!colour)
        if (const ForeignObject* parent = style.object("baseParentStyle")) colour = parent->object("Clr ");
    if (colour) {
        const auto red = colour->number("Rd  "), green = colour->number("Grn "), blue = colour->number("Bl  ");
        if (colour->classID != "RGBC" || !red || !green || !blue)
            return ReadResult::refuse(reason("text.foreign.reason.colorSpace",
                                             "The text colour in this step is given as \u201C%@\u201D; this version "
                                             "reads RGB only.",
                                             colour->classID));
        const auto channel = [](double v) { return std::clamp(v / 255.0, 0.0, 1.0); };
        record.red = channel(*red);
        record.green = channel(*green);
        record.blue = channel(*blue);
    } else if (requiringSizeAndColor) {
        return ReadResult::refuse(missingValue("Clr "));
    }

    // 3. Font: the names stay even when the font is not installed.
    if (const auto postScript = textOf(style, "fontPostScriptName"); postScript && !postScript->empty()) {
        record.fontPostScriptName = *postScript;
        record.fontFamily = textOf(style, "FntN");
        record.fontStyle = textOf(style, "FntS");
        if (!FontCatalog::exactFont(*postScript, 12)) {
            const PlatformFont stand = FontCatalog::substitute(
                FontRef{*postScript, record.fontFamily.value_or(*postScript), record.fontStyle.value_or("")}, 12);
            std::string shown = FontCatalog::displayName(stand);
            if (shown.empty()) shown = stand.postScriptName;
            deviations.push_back(S::s("text.foreign.reason.missingFont",
                                      "The font \u201C%@\u201D is not installed on this computer. The layer keeps that "
                                      "font name and shows the warning symbol; it is set with \u201C%@\u201D until "
                                      "the font is installed.",
                                      {core::FormatArg(*postScript), core::FormatArg(shown)}));
        }
    }

    // 4. Tracking.
    if (const ForeignValue* tracking = style["Trck"])
        if (const auto value = tracking->intValue()) record.tracking = double(*value);

    // 5. Line spacing.
    const ForeignValue* automatic = style["autoLeading"];
    if (isOn(automatic)) {
        record.automaticLeading = true;
        if (paragraph)
            if (const auto percentage = paragraph->number("autoLeadingPercentage");
                percentage && std::abs(*percentage - 1.2) > 0.001) {
                const double shown = std::round(*percentage * 1000.0) / 10.0;
                const QString text = shown == std::floor(shown) ? QLocale().toString(qlonglong(shown))
                                                                : QLocale().toString(shown, 'f', 1);
                deviations.push_back(reason("text.foreign.reason.autoLeading",
                                            "Automatic line spacing is %@ %% in this step; Tavrin uses 120 %%.",
                                            text.toStdString()));
            }
    } else if (const ForeignValue* leading = style["Ldng"]) {
        const auto measure = leading->kind() == ForeignValue::Kind::measure ? leading->measureValue() : std::nullopt;
        const auto length = measure ? lengthOf(*measure) : std::nullopt;
        if (!length)
            return ReadResult::refuse(reason("text.foreign.reason.leadingUnit",
                                             "The line spacing in this step carries a unit that cannot be converted "
                                             "\u2013 no spacing is invented."));
        record.leading = *length;
    } else if (isExplicitlyOff(automatic)) {
        record.automaticLeading = true;
        deviations.push_back(reason("text.foreign.reason.leadingMissing",
                                    "This step switches automatic line spacing off without giving a value; automatic "
                                    "spacing (120 %) is used."));
    }

    // 6–14. What a text layer of this program cannot show.
    if (const ForeignValue* scale = style["HrzS"])
        if (const auto value = scale->intValue(); value && *value != 100)
            deviations.push_back(reason("text.foreign.reason.scaleHorizontal",
                                        "The characters in this step are scaled to %lld %% horizontally; Tavrin sets "
                                        "them unscaled.",
                                        *value));
    if (const ForeignValue* scale = style["VrtS"])
        if (const auto value = scale->intValue(); value && *value != 100)
            deviations.push_back(reason("text.foreign.reason.scaleVertical",
                                        "The characters in this step are scaled to %lld %% vertically; Tavrin sets "
                                        "them unscaled.",
                                        *value));
    if (const auto baseline = textOf(style, "baseline"); baseline && *baseline != "Nrml")
        deviations.push_back(reason("text.foreign.reason.baseline",
                                    "This step shifts the baseline (\u201C%@\u201D, superscript or subscript); Tavrin "
                                    "sets all characters on one baseline.",
                                    *baseline));
    if (const auto caps = textOf(style, "fontCaps"); caps && *caps != "Nrml")
        deviations.push_back(reason("text.foreign.reason.fontCaps",
                                    "This step uses capital forms (\u201C%@\u201D, all caps or small caps); Tavrin sets "
                                    "the characters as they are written.",
                                    *caps));
    if (isOn(style["syntheticBold"]))
        deviations.push_back(reason("text.foreign.reason.syntheticBold",
                                    "This step makes the type faux bold; Tavrin uses the real weights of the font "
                                    "family only."));
    if (isOn(style["syntheticItalic"]))
        deviations.push_back(reason("text.foreign.reason.syntheticItalic",
                                    "This step makes the type faux italic; Tavrin uses the real styles of the font "
                                    "family only."));
    const auto marked = [&](const char* key, const char* off) {
        const ForeignValue* value = style[key];
        if (!value) return false;
        if (value->kind() == ForeignValue::Kind::enumeration) return value->stringValue() != std::string(off);
        return value->kind() == ForeignValue::Kind::boolean && value->boolValue().value_or(false);
    };
    if (marked("Undl", "underlineOff"))
        deviations.push_back(reason("text.foreign.reason.underline",
                                    "This step underlines the text; Tavrin has no underline \u2013 the text is set "
                                    "without it."));
    if (marked("strikethrough", "strikethroughOff"))
        deviations.push_back(reason("text.foreign.reason.strikethrough",
                                    "This step strikes the text through; Tavrin has no strikethrough \u2013 the text is "
                                    "set without it."));
    if (isOn(style["Strk"]))
        deviations.push_back(
            reason("text.foreign.reason.textStroke", "This step strokes the characters; Tavrin fills them without a stroke."));
    return ReadResult::proceed();
}

} // namespace tavrin::text::TextActionMappings
