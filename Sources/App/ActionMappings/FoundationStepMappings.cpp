// How Photoshop's clipboard, stop, quick mask, document-property, crop,
// image-size, history and menu steps become the program's recorded commands,
// or are refused with a reason. No number a step does not carry is invented.
#include "App/ActionMappings/FoundationActionMappings.h"
#include "App/ActionMappings/FoundationActionMappingsInternal.h"

#include "App/AppStrings.h"
#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/PreviousStateActionCommands.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/IO/FeatureRegistry.h"

#include <QLocale>
#include <QString>

#include <cmath>

namespace tavrin::app::FoundationActionMappings {

namespace {

using core::ForeignCommandKey;
using core::ForeignCommandMapping;
using core::ForeignMeasure;
using core::ForeignObject;
using core::ForeignReference;
using core::ForeignStep;
using core::ForeignStepTranslation;
using core::ForeignTranslationContext;
using core::ForeignUnit;
using core::ForeignValue;
using core::RecordedCommand;
using core::RecordedTarget;
using Translation = ForeignStepTranslation;

Translation notPlayable(const std::string& id) { return Translation::unsupported(core::ForeignMappingReasons::notPlayable(id)); }

/// A boolean, or an integer other than 0; `fallback` for anything else.
bool stepFlag(const ForeignObject* descriptor, const std::string& key, bool fallback)
{
    if (!descriptor) return fallback;
    const ForeignValue* value = (*descriptor)[key];
    if (!value) return fallback;
    return value->boolValue().value_or(fallback);
}

template <typename Record>
RecordedCommand documentCommand(const char* id, const Record& record)
{
    return RecordedCommand::encoding(id, 1, record, RecordedTarget::document());
}

/// A number with no or one fraction digit, in the user's locale.
std::string noteNumber(double value)
{
    const double rounded = std::round(value * 10) / 10;
    const int digits = rounded == std::floor(rounded) ? 0 : 1;
    return QLocale().toString(rounded, 'f', digits).toStdString();
}

// ---------------------------------------------------------------- stop

Translation translateStop(const ForeignStep& step, const ForeignTranslationContext& context)
{
    if (!context.isPlayable(stopID)) return notPlayable(stopID);
    ActionStopParameters parameters;
    if (step.descriptor) {
        if (const ForeignValue* message = (*step.descriptor)["Msge"];
            message && message->kind() == ForeignValue::Kind::text)
            parameters.message = *message->stringValue();
        parameters.allowsContinue = stepFlag(&*step.descriptor, "Cntn", false);
    }
    Translation result = Translation::adopted(documentCommand(stopID, parameters));
    if (!parameters.message.empty()) result.note = parameters.message;
    return result;
}

// ---------------------------------------------------------------- document properties

Translation translateDocumentProperty(const ForeignStep& step, const ForeignTranslationContext& context,
                                      bool quickMaskOn)
{
    const auto property = documentProperty(step);
    if (!property)
        return Translation::unsupported(AppStrings::s(
            "foreign.reason.documentPropertyMissing",
            "This step changes the document, but does not say which document property – there is nothing to apply, "
            "so it is skipped."));
    if (*property == "QucM") {
        if (!context.isPlayable(quickMaskID)) return notPlayable(quickMaskID);
        return Translation::adopted(documentCommand(quickMaskID, ActionQuickMaskParameters{quickMaskOn}));
    }
    return Translation::unsupported(reasonDocumentProperty(*property));
}

// ---------------------------------------------------------------- history and menus

/// The form of a link as reason texts show it.
std::string linkFormText(const ForeignReference::Link* link)
{
    if (!link) return "\u2013";
    using Kind = ForeignReference::Form::Kind;
    switch (link->form.kind()) {
    case Kind::enumerated:
    case Kind::named:
    case Kind::property: return link->form.text();
    case Kind::index:
    case Kind::identifier:
    case Kind::offset: return std::to_string(link->form.number());
    case Kind::current:
    case Kind::classOnly: return link->classID;
    }
    return link->classID;
}

const ForeignReference::Link* lastLink(const ForeignStep& step) { return step.reference ? step.reference->last() : nullptr; }

Translation translatePreviousState(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const std::string id(core::PreviousStateActionCommands::stepBackID);
    if (!context.isPlayable(id)) return notPlayable(id);
    const ForeignReference::Link* last = lastLink(step);
    const bool previous = last && last->classID == "HstS" &&
                          last->form.kind() == ForeignReference::Form::Kind::enumerated && last->form.text() == "Prvs";
    if (!previous) return Translation::unsupported(reasonHistoryStateForm(step));
    if (context.startsTheAction)
        return Translation::unsupported(AppStrings::s(
            "foreign.reason.previousStateAtStart",
            "“Select previous history state” is the first step of this action – there is no earlier state within the "
            "action to go back to, so the step is skipped."));
    return Translation::adopted(RecordedCommand(id, RecordedTarget::document()));
}

// ---------------------------------------------------------------- crop

std::optional<double> cropFraction(const ForeignObject& rect, const std::string& key)
{
    const auto measure = rect.measure(key);
    if (!measure) return std::nullopt;
    const auto fraction = measure->fraction();
    if (!fraction || *fraction < 0 || *fraction > 1) return std::nullopt;
    return fraction;
}

bool isPointsUnit(const ForeignUnit& unit)
{
    return unit.kind() == ForeignUnit::Kind::points || unit.kind() == ForeignUnit::Kind::distance;
}

Translation translateCrop(const ForeignStep& step, const ForeignTranslationContext& context)
{
    if (!context.isPlayable(cropID)) return notPlayable(cropID);
    const std::string needsSelection = AppStrings::s(
        "foreign.reason.cropNeedsSelection",
        "This step crops to the selection that exists when the action runs – it carries no rectangle of its own. With "
        "a selection the crop is exact; without one the step fails and says so, just as “Image ▸ Crop” cannot be "
        "triggered in Photoshop without a selection.");
    if (!step.descriptor)
        return Translation::approximated(documentCommand(cropID, ActionCropParameters{std::nullopt, true}),
                                         needsSelection);
    const ForeignObject& descriptor = *step.descriptor;
    if (const auto angle = descriptor.measure("Angl");
        angle && (angle->unit.kind() == ForeignUnit::Kind::angle || angle->unit.kind() == ForeignUnit::Kind::none) &&
        std::isfinite(angle->value) && std::abs(angle->value) > 0.0001)
        return Translation::unsupported(AppStrings::s(
            "foreign.reason.cropAngle", "Cropping with straightening (a rotation angle) is not played back – the step "
                                        "is skipped rather than cropped without the rotation."));
    const bool deletes = stepFlag(&descriptor, "Dlt ", true);
    bool targetSize = false;
    for (const char* key : {"Wdth", "Hght", "Rslt"})
        if (const auto measure = descriptor.measure(key); measure && measure->value != 0) targetSize = true;
    const ForeignObject* rect = descriptor.object("T   ");
    const auto fraction = rect ? fractionOfCanvas(*rect) : std::nullopt;
    const auto absoluteRect = [&] {
        return step.showsDialog
                   ? AppStrings::s("foreign.reason.cropAbsoluteRectDialog",
                                   "This step was recorded as a breakpoint: the action stops here and asks, so the "
                                   "recorded rectangle is only a starting value – and it is given in pixels or points of "
                                   "the document the action was recorded on, whose size is not in the file. The step is "
                                   "skipped instead of cutting at a guessed place; the note gives the recorded numbers "
                                   "so you can set the crop by hand.")
                   : AppStrings::s("foreign.reason.cropAbsoluteRect",
                                   "The crop rectangle is given in pixels or points of the document the action was "
                                   "recorded on, and that size is not in the file. On another image it would cut in the "
                                   "wrong place – the step is skipped.");
    };
    if (!targetSize) {
        if (rect && fraction)
            return Translation::adopted(documentCommand(cropID, ActionCropParameters{fraction, deletes}));
        if (rect) {
            Translation refused = Translation::unsupported(absoluteRect());
            refused.note = noteCropRectangle(*rect);
            return refused;
        }
        return Translation::approximated(documentCommand(cropID, ActionCropParameters{std::nullopt, deletes}),
                                         needsSelection);
    }
    if (rect && !fraction) {
        Translation refused = Translation::unsupported(absoluteRect());
        refused.note = joinedNotes({noteCropRectangle(*rect), noteCropTargetSize(descriptor)});
        return refused;
    }
    Translation refused = Translation::unsupported(AppStrings::s(
        "foreign.reason.cropResample",
        "This step crops and resamples to a fixed size in one go. Tavrin plays back both from an action, but not "
        "combined into a single step – the step is skipped instead of delivering a differently sized image."));
    refused.note = noteCropTargetSize(descriptor);
    return refused;
}

} // namespace

// ---------------------------------------------------------------- supporting functions

std::optional<std::string> documentProperty(const ForeignStep& step)
{
    if (!step.reference) return std::nullopt;
    for (const auto& link : step.reference->links)
        if (link.form.kind() == ForeignReference::Form::Kind::property) return link.form.text();
    return std::nullopt;
}

std::string reasonDocumentProperty(const std::string& property)
{
    if (property == "pixelScaleFactor")
        return AppStrings::s("foreign.reason.pixelScaleFactor",
                             "Pixel aspect ratio (non-square pixels for video) does not exist in Tavrin – the step is "
                             "skipped; the image stays as it is.");
    if (property == "HsSt")
        return AppStrings::s("foreign.reason.clearHistory", "“Clear History” would throw away the undo steps of the "
                                                            "running action itself – the step is skipped.");
    return AppStrings::s("foreign.reason.documentProperty",
                         "Photoshop sets the document property “%@” here; Tavrin has no counterpart for it – the step "
                         "is skipped.",
                         {property});
}

std::string reasonHistoryStateForm(const ForeignStep& step)
{
    return AppStrings::s("foreign.reason.historyStateForm",
                         "This step selects the history state “%@”. Only “previous state” is played back – the step is "
                         "skipped.",
                         {linkFormText(lastLink(step))});
}

std::optional<std::pair<std::string, std::string>> viewMenuCommand(const std::string& value)
{
    if (value == "FtOn") return std::pair{std::string("core.fitOnScreen"), AppStrings::s("cmd.fitOnScreen", "Fit on Screen")};
    if (value == "ZmOt") return std::pair{std::string("core.zoomOut"), AppStrings::s("cmd.zoomOut", "Zoom Out")};
    if (value == "ActP") return std::pair{std::string("core.actualPixels"), AppStrings::s("cmd.actualPixels", "100%")};
    if (value == "ZmIn") return std::pair{std::string("core.zoomIn"), AppStrings::s("cmd.zoomIn", "Zoom In")};
    return std::nullopt;
}

std::optional<std::string> panelMenuCommand(const std::string& value)
{
    if (value == "TglI") return AppStrings::s("panel.info", "Info");
    if (value == "TglN") return AppStrings::s("panel.navigator", "Navigator");
    if (value == "Tglc") return AppStrings::s("panel.color", "Color");
    if (value == "Tgly") return AppStrings::s("panel.layers", "Layers");
    if (value == "TglA") return AppStrings::s("panel.actions", "Actions");
    return std::nullopt;
}

std::string reasonMenuCommand(const ForeignStep& step)
{
    const ForeignReference::Link* last = lastLink(step);
    if (last && last->form.kind() == ForeignReference::Form::Kind::enumerated && !last->form.text().empty()) {
        const std::string& value = last->form.text();
        if (const auto view = viewMenuCommand(value))
            return AppStrings::s("foreign.reason.viewMenuCommand",
                                 "View command “%@” – it changes no pixel, and in Tavrin the view is not part of an "
                                 "action; the step is skipped.",
                                 {view->second});
        if (const auto panel = panelMenuCommand(value))
            return AppStrings::s("foreign.reason.panelMenuCommand",
                                 "This step shows or hides the “%@” panel. That changes no pixel, and in Tavrin which "
                                 "panels are open is not part of an action – the step is skipped.",
                                 {*panel});
        return AppStrings::s("foreign.reason.unknownMenuCommand",
                             "Photoshop menu command “%@” – the file does not say which command that is, so it is "
                             "skipped instead of guessing one.",
                             {value});
    }
    return AppStrings::s("foreign.reason.menuWithoutItem",
                         "This step plays a menu command, but it does not say which one – it is skipped.");
}

std::optional<ActionCropParameters::Fraction> fractionOfCanvas(const ForeignObject& rect)
{
    const auto top = cropFraction(rect, "Top ");
    const auto left = cropFraction(rect, "Left");
    const auto bottom = cropFraction(rect, "Btom");
    const auto right = cropFraction(rect, "Rght");
    if (!top || !left || !bottom || !right || !(*left < *right) || !(*top < *bottom)) return std::nullopt;
    return ActionCropParameters::Fraction{*left, *top, *right - *left, *bottom - *top};
}

std::optional<std::string> noteCropRectangle(const ForeignObject& rect)
{
    const auto top = rect.measure("Top ");
    const auto left = rect.measure("Left");
    const auto bottom = rect.measure("Btom");
    const auto right = rect.measure("Rght");
    if (!top || !left || !bottom || !right) return std::nullopt;
    for (const auto* m : {&*top, &*left, &*bottom, &*right})
        if (!std::isfinite(m->value)) return std::nullopt;
    if (!(left->value < right->value) || !(top->value < bottom->value)) return std::nullopt;
    std::string unit;
    if (isPointsUnit(left->unit))
        unit = AppStrings::s("foreign.unit.points", "pt");
    else if (left->unit.kind() == ForeignUnit::Kind::pixels)
        unit = AppStrings::s("foreign.unit.pixels", "px");
    else
        unit = left->unit.code();
    return AppStrings::s("foreign.note.cropRectangle",
                         "Recorded crop rectangle: %1$@ × %2$@ %3$@ at (%4$@, %5$@) in the document the action was "
                         "recorded on. Set the crop by hand.",
                         {noteNumber(right->value - left->value), noteNumber(bottom->value - top->value), unit,
                          noteNumber(left->value), noteNumber(top->value)});
}

std::optional<std::string> noteCropTargetSize(const ForeignObject& descriptor)
{
    const auto width = descriptor.measure("Wdth");
    const auto height = descriptor.measure("Hght");
    if (!width || !height) return std::nullopt;
    const auto resolution = descriptor.measure("Rslt");
    const double t = resolution ? resolution->value : 0;
    const auto inPixels = [t](const ForeignMeasure& m) -> std::optional<double> {
        double pixels = 0;
        if (m.unit.kind() == ForeignUnit::Kind::pixels)
            pixels = m.value;
        else if (isPointsUnit(m.unit) && t > 0)
            pixels = m.value / 72 * t;
        else
            return std::nullopt;
        if (!std::isfinite(pixels) || pixels < 1 || pixels > 300000) return std::nullopt;
        return pixels;
    };
    const auto w = inPixels(*width);
    const auto h = inPixels(*height);
    if (!w || !h) return std::nullopt;
    const QLocale locale;
    return AppStrings::s("foreign.note.cropTargetSize", "Recorded target size after the crop: %1$@ × %2$@ px.",
                         {locale.toString(std::round(*w), 'f', 0).toStdString(),
                          locale.toString(std::round(*h), 'f', 0).toStdString()});
}

std::optional<std::string> joinedNotes(std::initializer_list<std::optional<std::string>> notes)
{
    std::string joined;
    for (const auto& note : notes) {
        if (!note) continue;
        if (!joined.empty()) joined += ' ';
        joined += *note;
    }
    if (joined.empty()) return std::nullopt;
    return joined;
}

void registerFoundationStepMappings(core::FeatureRegistry& registry)
{
    const auto fromReference = [](const ForeignStep& step) {
        return RecordedTarget::fromForeign(step.reference ? &*step.reference : nullptr)
            .value_or(RecordedTarget::activeLayer());
    };
    const auto document = [](const ForeignStep&) { return RecordedTarget::document(); };
    const auto active = [](const ForeignStep&) { return RecordedTarget::activeLayer(); };
    registry.registerForeignCommand(ForeignCommandMapping::plain("copyEvent", std::nullopt, "core.copy", fromReference));
    registry.registerForeignCommand(ForeignCommandMapping::plain("copyMerged", std::nullopt, "core.copyMerged", document));
    registry.registerForeignCommand(ForeignCommandMapping::plain("cut", std::nullopt, "core.cut", fromReference));
    registry.registerForeignCommand(ForeignCommandMapping::plain("paste", std::nullopt, "core.paste", active));
    registry.registerForeignCommand(ForeignCommandMapping::plain("pasteInPlace", std::nullopt, "core.pasteInPlace", active));
    registry.registerForeignCommand(
        ForeignCommandMapping(ForeignCommandKey("stop"), std::string(stopID), std::nullopt, translateStop));
    for (const auto& [event, on] : {std::pair{"set", true}, std::pair{"clearEvent", false}}) {
        const bool isActive = on;
        registry.registerForeignCommand(ForeignCommandMapping(
            ForeignCommandKey(event, std::string("Dcmn")), std::string(quickMaskID), std::nullopt,
            [isActive](const ForeignStep& step, const ForeignTranslationContext& context) {
                return translateDocumentProperty(step, context, isActive);
            }));
    }
    registry.registerForeignCommand(
        ForeignCommandMapping(ForeignCommandKey("crop"), std::string(cropID), std::nullopt, translateCrop));
    registerImageSizeMapping(registry);
    registry.registerForeignCommand(ForeignCommandMapping(
        ForeignCommandKey("select", std::string("HstS")), std::string(core::PreviousStateActionCommands::stepBackID),
        std::nullopt, translatePreviousState, true));
    registry.registerForeignCommand(ForeignCommandMapping(
        ForeignCommandKey("select", std::string("Mn  ")), std::nullopt, std::nullopt,
        [](const ForeignStep& step, const ForeignTranslationContext&) {
            return Translation::unsupported(reasonMenuCommand(step));
        },
        false, true));
}

void registerIn(core::FeatureRegistry& registry)
{
    registerFoundationReplayCommands(registry);
    registerFoundationStepMappings(registry);
}

} // namespace tavrin::app::FoundationActionMappings
