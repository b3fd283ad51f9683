// How Photoshop's Apply Image, Convert Mode and conditional steps become the
// program's recorded commands, or are refused with a reason. Any setting the
// program does not compute refuses the whole step rather than half of it.
#include "App/ActionMappings/FoundationActionMappingsInternal.h"
#include "App/ActionMappings/ImageMenuActionMappings.h"

#include "App/AppStrings.h"
#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/IO/FeatureRegistry.h"

#include <nlohmann/json.hpp>

#include <QLocale>
#include <QString>

#include <cmath>
#include <limits>
#include <set>

namespace tavrin::app {

namespace {

using core::ForeignObject;
using core::ForeignReference;
using core::ForeignStep;
using core::ForeignStepTranslation;
using core::ForeignValue;
using Translation = ForeignStepTranslation;

std::string trimmedCode(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

const ForeignObject* applyImageSettings(const ForeignStep& step)
{
    return step.descriptor ? step.descriptor->object("With") : nullptr;
}

const ForeignReference* applyImageTarget(const ForeignStep& step)
{
    const ForeignObject* with = applyImageSettings(step);
    return with ? with->reference("T   ") : nullptr;
}

const ForeignReference::Link* firstLink(const ForeignReference* reference, const std::string& classID)
{
    return reference ? reference->link(classID) : nullptr;
}

bool imageMenuFlag(const ForeignValue* value) { return value && value->boolValue().value_or(false); }

/// Up to two fraction digits in the user's locale.
std::string applyImageNumber(double value)
{
    QString text = QLocale().toString(value, 'f', 2);
    const QString point = QLocale().decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith('0')) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text.toStdString();
}

} // namespace

namespace ImageMenuActionMappings {

std::optional<std::string> applyImageSource(const ForeignStep& step)
{
    const ForeignReference* target = applyImageTarget(step);
    if (!target) return std::nullopt;
    for (const auto& link : target->links) {
        if (link.classID != "Lyr ") continue;
        if (link.form.kind() == ForeignReference::Form::Kind::enumerated && link.form.text() == "Mrgd")
            return AppStrings::s("foreign.applyImage.sourceMerged", "all layers, flattened");
        if (link.form.kind() == ForeignReference::Form::Kind::named && !link.form.text().empty())
            return AppStrings::s("foreign.applyImage.sourceLayer", "the layer “%@”", {link.form.text()});
    }
    return std::nullopt;
}

std::optional<std::string> applyImageCalculation(const ForeignStep& step)
{
    const ForeignObject* with = applyImageSettings(step);
    const ForeignValue* calculation = with ? (*with)["Clcl"] : nullptr;
    if (!calculation || calculation->kind() != ForeignValue::Kind::enumeration) return std::nullopt;
    const std::string value = trimmedCode(*calculation->stringValue());
    std::string word = value == "Sbtr"  ? AppStrings::s("foreign.applyImage.subtract", "Subtract")
                       : value == "Add" ? AppStrings::s("foreign.applyImage.add", "Add")
                                        : value;
    const ForeignValue* scale = (*with)["Scl "];
    const ForeignValue* offset = (*with)["Ofst"];
    std::string text = word;
    if (scale && offset && scale->doubleValue() && offset->doubleValue())
        text = AppStrings::s("foreign.applyImage.calculation", "%1$@, scale %2$@, offset %3$@",
                             {word, applyImageNumber(*scale->doubleValue()), applyImageNumber(*offset->doubleValue())});
    if (imageMenuFlag((*with)["Invr"]))
        text += " " + AppStrings::s("foreign.applyImage.inverted", "(with the source inverted)");
    return text;
}

std::optional<std::string> applyImageChannelCode(const ForeignStep& step)
{
    const ForeignReference* target = applyImageTarget(step);
    if (!target) return std::nullopt;
    for (const auto& link : target->links) {
        if (link.classID != "Chnl") continue;
        switch (link.form.kind()) {
        case ForeignReference::Form::Kind::enumerated: return trimmedCode(link.form.text());
        case ForeignReference::Form::Kind::named:
        case ForeignReference::Form::Kind::property: return link.form.text();
        default: break;
        }
    }
    return std::nullopt;
}

std::string reasonApplyImage(const ForeignStep& step)
{
    if (const auto source = applyImageSource(step))
        return AppStrings::s("foreign.reason.applyImageSource",
                             "This is Photoshop’s “Apply Image”: it computes the active layer against %@. Tavrin can "
                             "only compute against a layer that the step names – the step is skipped, and the remaining "
                             "steps run unchanged.",
                             {*source});
    return AppStrings::s("foreign.reason.applyImage",
                         "This is Photoshop’s “Apply Image”. The step does not say which layer it computes against – "
                         "there is nothing to apply, so it is skipped, and the remaining steps run unchanged.");
}

std::string reasonApplyImageField(const std::string& key)
{
    return AppStrings::s("foreign.reason.applyImageField",
                         "This “Apply Image” step carries the field “%@”, which Tavrin does not compute. It would "
                         "change the result – the step is skipped rather than carried out by halves.",
                         {trimmedCode(key)});
}

std::string reasonApplyImageChannel(const ForeignStep& step)
{
    if (const auto code = applyImageChannelCode(step))
        return AppStrings::s("foreign.reason.applyImageChannel",
                             "This “Apply Image” step computes against the single channel “%@”, not against the "
                             "composite RGB channel. Tavrin computes the three color channels together – the step is "
                             "skipped rather than applied to all three.",
                             {*code});
    return AppStrings::s("foreign.reason.applyImageWithoutChannel",
                         "This “Apply Image” step does not say which channel of the source it computes against – the "
                         "step is skipped rather than applied to all three.");
}

std::string reasonApplyImageWithoutCalculation(const ForeignStep& step)
{
    if (const auto source = applyImageSource(step))
        return AppStrings::s("foreign.reason.applyImageWithoutCalculation",
                             "This “Apply Image” step computes against %@ but does not say which calculation to use. "
                             "Which one Photoshop had set is not recorded in the file – the step is skipped rather than "
                             "guessed.",
                             {*source});
    return AppStrings::s("foreign.reason.applyImageWithoutCalculationBare",
                         "This “Apply Image” step does not say which calculation to use. Which one Photoshop had set is "
                         "not recorded in the file – the step is skipped rather than guessed.");
}

std::string reasonApplyImageWithoutNumbers(const ForeignStep& step)
{
    if (const auto calculation = applyImageCalculation(step))
        return AppStrings::s("foreign.reason.applyImageWithoutNumbers",
                             "This “Apply Image” step (%@) does not carry a usable scale and offset. Both decide the "
                             "result – the step is skipped rather than computed with invented numbers.",
                             {*calculation});
    return AppStrings::s("foreign.reason.applyImageWithoutNumbersBare",
                         "This “Apply Image” step does not carry a usable scale and offset. Both decide the result – "
                         "the step is skipped rather than computed with invented numbers.");
}

std::optional<std::string> conditionName(const ForeignStep& step)
{
    const ForeignValue* condition = step.descriptor ? (*step.descriptor)["null"] : nullptr;
    if (!condition || condition->kind() != ForeignValue::Kind::enumeration) return std::nullopt;
    const std::string value = *condition->stringValue();
    if (value == "EghB") return AppStrings::s("foreign.conditional.depth8", "the document has 8 bits per channel");
    if (value == "16Bt") return AppStrings::s("foreign.conditional.depth16", "the document has 16 bits per channel");
    return AppStrings::s("foreign.conditional.other", "the condition “%@” holds", {value});
}

bool conditionIsColorDepth(const ForeignStep& step)
{
    const ForeignValue* condition = step.descriptor ? (*step.descriptor)["null"] : nullptr;
    if (!condition || condition->kind() != ForeignValue::Kind::enumeration) return false;
    const std::string value = *condition->stringValue();
    return value == "EghB" || value == "16Bt";
}

std::optional<std::string> conditionalTargetAction(const ForeignStep& step)
{
    const ForeignReference* then = step.descriptor ? step.descriptor->reference("then") : nullptr;
    if (!then) return std::nullopt;
    for (const auto& link : then->links)
        if (link.classID == "Actn" && link.form.kind() == ForeignReference::Form::Kind::named && !link.form.text().empty())
            return link.form.text();
    return std::nullopt;
}

std::string reasonConditional(const ForeignStep& step)
{
    const auto condition = conditionName(step);
    if (!condition)
        return AppStrings::s("foreign.reason.conditional",
                             "This is a Photoshop conditional action (“if … then play action X”). Tavrin’s action player "
                             "has no conditions and cannot call another action from inside one – the step is skipped, "
                             "and the remaining steps run unchanged.");
    std::string text;
    if (const auto action = conditionalTargetAction(step))
        text = AppStrings::s("foreign.reason.conditionalNamed",
                             "This Photoshop step plays the action “%2$@” if %1$@. Tavrin’s action player has no "
                             "conditions and cannot call another action from inside one – the step is skipped, and the "
                             "remaining steps run unchanged.",
                             {*condition, *action});
    else
        text = AppStrings::s("foreign.reason.conditionalCondition",
                             "This Photoshop step plays another action if %@. Tavrin’s action player has no conditions "
                             "and cannot call another action from inside one – the step is skipped, and the remaining "
                             "steps run unchanged.",
                             {*condition});
    if (conditionIsColorDepth(step))
        text += " " + AppStrings::s("foreign.reason.conditionalDepth",
                                    "Tavrin also has no color depth to test: every document is kept in 16-bit floating "
                                    "point, and the depth is chosen when exporting.");
    return text;
}

namespace {

Translation translateApplyImage(const ForeignStep& step, const core::ForeignTranslationContext& context)
{
    const ForeignObject* with = applyImageSettings(step);
    if (!with) return Translation::unsupported(reasonApplyImage(step));
    for (const auto& entry : step.descriptor->entries)
        if (entry.key != "With") return Translation::unsupported(reasonApplyImageField(entry.key));
    static const std::set<std::string> known{"T   ", "Clcl", "Scl ", "Ofst", "Invr"};
    for (const auto& entry : with->entries)
        if (!known.count(entry.key)) return Translation::unsupported(reasonApplyImageField(entry.key));
    const ForeignReference* target = with->reference("T   ");
    if (!target) return Translation::unsupported(reasonApplyImage(step));
    const ForeignReference::Link* channel = firstLink(target, "Chnl");
    if (!channel || channel->form.kind() != ForeignReference::Form::Kind::enumerated ||
        trimmedCode(channel->form.text()) != "RGB")
        return Translation::unsupported(reasonApplyImageChannel(step));
    const ForeignReference::Link* layer = firstLink(target, "Lyr ");
    if (!layer || layer->form.kind() != ForeignReference::Form::Kind::named || layer->form.text().empty())
        return Translation::unsupported(reasonApplyImage(step));
    ActionApplyImageParameters parameters;
    parameters.sourceLayer = layer->form.text();
    const ForeignValue* calculation = (*with)["Clcl"];
    if (!calculation || calculation->kind() != ForeignValue::Kind::enumeration)
        return Translation::unsupported(reasonApplyImageWithoutCalculation(step));
    const std::string code = trimmedCode(*calculation->stringValue());
    if (code == "Add")
        parameters.calculation = ActionApplyImageParameters::Calculation::add;
    else if (code == "Sbtr")
        parameters.calculation = ActionApplyImageParameters::Calculation::subtract;
    else
        return Translation::unsupported(AppStrings::s("foreign.reason.applyImageCalculation",
                                                      "This “Apply Image” step uses the calculation “%@”. Tavrin "
                                                      "computes “Add” and “Subtract” – the step is skipped.",
                                                      {code}));
    const ForeignValue* scale = (*with)["Scl "];
    const ForeignValue* offset = (*with)["Ofst"];
    // Not a number stands for a value the step does not carry.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double scaleNumber = scale ? scale->doubleValue().value_or(nan) : nan;
    const double offsetNumber = offset ? offset->doubleValue().value_or(nan) : nan;
    if (!std::isfinite(scaleNumber) || !(scaleNumber > 0) || !std::isfinite(offsetNumber))
        return Translation::unsupported(reasonApplyImageWithoutNumbers(step));
    if (!context.isPlayable(applyImageID))
        return Translation::unsupported(core::ForeignMappingReasons::notPlayable(applyImageID));
    parameters.scale = scaleNumber;
    parameters.offset = offsetNumber;
    parameters.invertsSource = imageMenuFlag((*with)["Invr"]);
    const core::RecordedTarget recordedTarget =
        core::RecordedTarget::fromForeign(step.reference ? &*step.reference : nullptr)
            .value_or(core::RecordedTarget::activeLayer());
    return Translation::adopted(core::RecordedCommand::encoding(applyImageID, 1, parameters, recordedTarget));
}

Translation translateConvertMode(const ForeignStep& step, const core::ForeignTranslationContext& context)
{
    const std::string withoutTarget =
        AppStrings::s("foreign.reason.convertModeWithoutTarget",
                      "This “Convert Mode” step does not say which mode to switch to – there is nothing to apply, so it "
                      "is skipped.");
    if (!step.descriptor) return Translation::unsupported(withoutTarget);
    const ForeignObject& descriptor = *step.descriptor;
    for (const char* key : {"Fltt", "Mrge", "Rstr"})
        if (imageMenuFlag(descriptor[key]))
            return Translation::unsupported(AppStrings::s(
                "foreign.reason.convertModeFlattens", "This mode change would also flatten or merge the layers. That "
                                                      "would be visible in the image, so the step is skipped rather "
                                                      "than carried out by halves."));
    const ForeignValue* target = descriptor["T   "];
    if (!target) {
        if (const ForeignValue* depth = descriptor["Dpth"]; depth && depth->intValue())
            return Translation::unsupported(AppStrings::s(
                "foreign.reason.convertModeDepth",
                "This step sets the color depth to %lld bits per channel. Tavrin keeps every document in 16-bit floating "
                "point and chooses the depth when exporting – the step is skipped.",
                {*depth->intValue()}));
        return Translation::unsupported(withoutTarget);
    }
    const auto otherMode = [](const std::string& mode) {
        return Translation::unsupported(AppStrings::s(
            "foreign.reason.convertModeOther",
            "This step switches the document to the color mode “%@”. Tavrin works in RGB only – the step is skipped.",
            {mode}));
    };
    const auto command = [](ActionConvertModeParameters::Mode mode) {
        return core::RecordedCommand::encoding(convertModeID, 1, ActionConvertModeParameters{mode},
                                               core::RecordedTarget::document());
    };
    switch (target->kind()) {
    case ForeignValue::Kind::classID: {
        const std::string mode = *target->stringValue();
        if (mode == "RGBM" || mode == "Grys") {
            if (!context.isPlayable(convertModeID))
                return Translation::unsupported(core::ForeignMappingReasons::notPlayable(convertModeID));
            if (mode == "RGBM") return Translation::adopted(command(ActionConvertModeParameters::Mode::rgb));
            return Translation::approximated(
                command(ActionConvertModeParameters::Mode::grayscale),
                AppStrings::s("foreign.reason.convertModeGrayscale",
                              "This step switches the document to Grayscale mode. Tavrin has no color modes: it "
                              "desaturates every pixel layer instead, so the image does turn gray – but the document "
                              "keeps its three RGB channels, text and shape layers are left untouched, and single tonal "
                              "values can differ slightly from Photoshop’s conversion."));
        }
        if (mode == "LbCM")
            return Translation::unsupported(AppStrings::s(
                "foreign.reason.convertModeLab", "This step switches the document to Lab color. Tavrin works in RGB "
                                                 "only – the step is skipped, and the steps that follow work on the "
                                                 "RGB channels."));
        return otherMode(mode);
    }
    case ForeignValue::Kind::object:
        if (target->objectValue()->classID == "IndC")
            return Translation::unsupported(AppStrings::s(
                "foreign.reason.convertModeIndexed", "This step switches the document to Indexed Color (a fixed "
                                                     "palette). Tavrin works in RGB only – the step is skipped."));
        return otherMode(target->objectValue()->classID);
    case ForeignValue::Kind::text:
    case ForeignValue::Kind::enumeration: return otherMode(*target->stringValue());
    default: return otherMode("\u2014");
    }
}

} // namespace

void registerStepMappings(core::FeatureRegistry& registry)
{
    registry.registerForeignCommand(core::ForeignCommandMapping(core::ForeignCommandKey("convertMode"),
                                                                std::string(convertModeID), std::nullopt,
                                                                translateConvertMode));
    registry.registerForeignCommand(core::ForeignCommandMapping(
        core::ForeignCommandKey("conditional"), std::nullopt, std::nullopt,
        [](const ForeignStep& step, const core::ForeignTranslationContext&) {
            return Translation::unsupported(reasonConditional(step));
        },
        true));
}

void registerApplyImageMapping(core::FeatureRegistry& registry)
{
    registry.registerForeignCommand(core::ForeignCommandMapping(core::ForeignCommandKey("applyImageEvent"),
                                                                std::string(applyImageID), std::nullopt,
                                                                translateApplyImage, true));
}

} // namespace ImageMenuActionMappings
} // namespace tavrin::app
