#include "Features/Paint/Import/PaintActionMappings.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Actions/RecordedTarget.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/IO/FeatureRegistry.h"
#include "Features/Paint/Commands/ColorCommands.h"
#include "Features/Paint/Commands/GradientCommand.h"
#include "Features/Paint/PaintStrings.h"
#include "Features/Paint/Photoshop/PSDescriptor.h"

#include <cmath>
#include <limits>

namespace tavrin::paint::PaintActionMappings {

using core::ForeignMappingReasons::missingValue;
using core::ForeignMappingReasons::notPlayable;
using core::ForeignObject;
using core::ForeignStep;
using core::ForeignStepTranslation;
using core::ForeignTranslationContext;
using core::ForeignValue;
using core::RecordedCommand;
using core::RecordedTarget;

namespace {

/// Reason arguments lose leading and trailing spaces and tabs ("Clr " reads "Clr").
std::string paintReasonArgument(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string paintReason(const char* key, const char* english) { return PaintStrings::s(key, english); }

std::string paintReason(const char* key, const char* english, const std::string& argument)
{
    return PaintStrings::s(key, english, {core::FormatArg(paintReasonArgument(argument))});
}

/// A switch counts as on when it is a boolean true or a non-zero integer.
bool paintSwitchOn(const ForeignValue* value)
{
    if (!value) return false;
    if (value->kind() == ForeignValue::Kind::boolean) return value->boolValue().value_or(false);
    if (value->kind() == ForeignValue::Kind::integer) return value->intValue().value_or(0) != 0;
    return false;
}

/// A percent measure as a fraction (50 % gives 0.5); none for anything else.
std::optional<double> paintPercentFraction(const ForeignValue* value)
{
    if (!value || value->kind() != ForeignValue::Kind::measure) return std::nullopt;
    const std::optional<core::ForeignMeasure> measure = value->measureValue();
    return measure ? measure->fraction() : std::nullopt;
}

/// The approximation reason of an inexact colour of `colorClass`.
std::string inexactColorReason(const std::string& colorClass)
{
    return colorClass == "CMYC" ? Reasons::cmyk() : Reasons::lab();
}

/// The recorded text of "Md  " as Photoshop wrote it, "Nrml" when missing.
std::string blendText(const ForeignObject& descriptor) { return descriptor.text("Md  ").value_or("Nrml"); }

std::string blendReason(const std::string& text, const BlendModeChoice& choice)
{
    return Reasons::blendMode(text, core::title(choice.mode).resolved());
}

// ------------------------------------------------------------ fill

ForeignStepTranslation translateFill(const ForeignStep& step, const ForeignTranslationContext& context)
{
    if (!step.descriptor) return ForeignStepTranslation::unsupported(missingValue("Usng"));
    const ForeignObject& d = *step.descriptor;
    if (d["From"] || d["Tlrn"]) return ForeignStepTranslation::unsupported(Reasons::bucket());
    if (paintSwitchOn(d["PrsT"])) return ForeignStepTranslation::unsupported(Reasons::preserveTransparency());

    const std::string content = d.text("Usng").value_or("FrgC");
    const std::string modeText = blendText(d);
    const BlendModeChoice blend = blendMode(modeText);
    const double opacity = paintPercentFraction(d["Opct"]).value_or(1.0);

    std::string commandID;
    RecordedFill record;
    bool colorExact = true;
    std::string colorClass;
    if (content == "FrgC") {
        commandID = FillCommands::fillForegroundID;
        record.source = FillColorSource::foreground;
    } else if (content == "BckC") {
        commandID = FillCommands::fillBackgroundID;
        record.source = FillColorSource::background;
    } else if (content == "Blck") {
        commandID = FillCommands::fillDialogID;
    } else if (content == "Wht ") {
        commandID = FillCommands::fillDialogID;
        record.color = core::RGBAColor::white;
    } else if (content == "Gry ") {
        commandID = FillCommands::fillDialogID;
        record.color = core::RGBAColor(0.5f, 0.5f, 0.5f, 1);
    } else if (content == "Clr ") {
        const ForeignObject* object = d.object("Clr ");
        const std::optional<PSColor::ForeignColor> color = object ? PSColor::foreign(*object) : std::nullopt;
        if (!color) return ForeignStepTranslation::unsupported(missingValue("Clr "));
        commandID = FillCommands::fillDialogID;
        record.color = color->color;
        colorExact = color->isExact;
        colorClass = object->classID;
    } else if (content == "Ptrn") {
        return ForeignStepTranslation::unsupported(Reasons::pattern());
    } else {
        return ForeignStepTranslation::unsupported(Reasons::fillContent(content));
    }
    if (!context.isPlayable(commandID)) return ForeignStepTranslation::unsupported(notPlayable(commandID));

    record.blendMode = blend.mode;
    record.opacity = float(opacity);
    RecordedCommand command = RecordedCommand::encoding(commandID, 1, record, RecordedTarget::activeLayer());
    if (!blend.exact) return ForeignStepTranslation::approximated(std::move(command), blendReason(modeText, blend));
    if (!colorExact) return ForeignStepTranslation::approximated(std::move(command), inexactColorReason(colorClass));
    return ForeignStepTranslation::adopted(std::move(command));
}

// ------------------------------------------------------------ stroke

/// The stroke width of "Wdth": its integer, else its number rounded; none when
/// missing, not finite or beyond the 64-bit range, so that no unusable
/// number reaches an integer conversion.
std::optional<std::int64_t> strokeWidth(const ForeignValue* value)
{
    if (!value) return std::nullopt;
    if (const std::optional<std::int64_t> integer = value->intValue()) return integer;
    const std::optional<double> number = value->doubleValue();
    if (!number || !std::isfinite(*number)) return std::nullopt;
    const double rounded = std::round(*number);
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (rounded >= limit || rounded < -limit) return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

ForeignStepTranslation translateStroke(const std::string& commandID, const ForeignStep& step,
                                       const ForeignTranslationContext& context)
{
    if (!step.descriptor) return ForeignStepTranslation::unsupported(missingValue("Wdth"));
    const ForeignObject& d = *step.descriptor;
    if (paintSwitchOn(d["PrsT"])) return ForeignStepTranslation::unsupported(Reasons::strokePreserveTransparency());
    const std::optional<std::int64_t> width = strokeWidth(d["Wdth"]);
    if (!width || *width < 1) return ForeignStepTranslation::unsupported(missingValue("Wdth"));
    const std::optional<std::string> position = d.text("Lctn");
    if (!position) return ForeignStepTranslation::unsupported(missingValue("Lctn"));
    const std::optional<StrokeLocation> location = strokeLocation(*position);
    if (!location) return ForeignStepTranslation::unsupported(Reasons::strokeLocation(*position));
    if (!context.isPlayable(commandID)) return ForeignStepTranslation::unsupported(notPlayable(commandID));
    const std::string modeText = blendText(d);
    const BlendModeChoice blend = blendMode(modeText);
    const std::optional<double> opacity = paintPercentFraction(d["Opct"]);
    if (!opacity) return ForeignStepTranslation::unsupported(missingValue("Opct"));
    const std::optional<StrokeColor> color = strokeColor(d);
    if (!color) return ForeignStepTranslation::unsupported(missingValue("Clr "));

    RecordedStrokeSelection record;
    record.width = *width;
    record.location = *location;
    record.color = color->color;
    record.blendMode = blend.mode;
    record.opacity = float(*opacity);
    record.source = color->source;
    RecordedCommand command = RecordedCommand::encoding(commandID, 1, record, RecordedTarget::activeLayer());
    if (!blend.exact) return ForeignStepTranslation::approximated(std::move(command), blendReason(modeText, blend));
    if (!color->exact)
        return ForeignStepTranslation::approximated(std::move(command), inexactColorReason(color->colorClass));
    if (*width % 2 != 0 && *location == StrokeLocation::center)
        return ForeignStepTranslation::approximated(std::move(command), Reasons::strokeOddCenterWidth(*width));
    return ForeignStepTranslation::adopted(std::move(command));
}

// ------------------------------------------------------------ colours

ForeignStepTranslation translateSetColor(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const core::ForeignReference::Link* last = step.reference ? step.reference->last() : nullptr;
    if (!last || last->form.kind() != core::ForeignReference::Form::Kind::property)
        return ForeignStepTranslation::unsupported(Reasons::colorTarget("\u2014"));
    const std::string& property = last->form.text();
    std::string commandID;
    if (property == "FrgC")
        commandID = ColorCommands::setForegroundID;
    else if (property == "BckC")
        commandID = ColorCommands::setBackgroundID;
    else
        return ForeignStepTranslation::unsupported(Reasons::colorTarget(property));
    if (!context.isPlayable(commandID)) return ForeignStepTranslation::unsupported(notPlayable(commandID));
    const ForeignObject* object = step.descriptor ? step.descriptor->object("T   ") : nullptr;
    const std::optional<PSColor::ForeignColor> color = object ? PSColor::foreign(*object) : std::nullopt;
    if (!color) return ForeignStepTranslation::unsupported(missingValue("T   "));
    RecordedCommand command =
        RecordedCommand::encoding(commandID, 1, RecordedColorChange{color->color}, RecordedTarget::document());
    if (color->isExact) return ForeignStepTranslation::adopted(std::move(command));
    return ForeignStepTranslation::approximated(std::move(command), inexactColorReason(object->classID));
}

/// Reset and exchange: the command without parameters on the document.
ForeignStepTranslation translateParameterless(const std::string& commandID, const ForeignTranslationContext& context)
{
    if (!context.isPlayable(commandID)) return ForeignStepTranslation::unsupported(notPlayable(commandID));
    return ForeignStepTranslation::adopted(RecordedCommand(commandID, RecordedTarget::document()));
}

// ------------------------------------------------------------ gradient

/// "Lctn" / 4096 and "Mdpn" / 100 of a stop; an unusable number counts as missing.
std::pair<double, double> gradientStopPlace(const ForeignObject& stop)
{
    const ForeignValue* location = stop["Lctn"];
    const ForeignValue* midpoint = stop["Mdpn"];
    const std::int64_t l = location ? location->intValue().value_or(0) : 0;
    const std::int64_t m = midpoint ? midpoint->intValue().value_or(50) : 50;
    return {double(l) / 4096.0, double(m) / 100.0};
}

/// The colour stops of "Clrs"; none when the list or one of its stops is unreadable.
std::optional<std::vector<RecordedGradientStop>> gradientColorStops(const ForeignObject& gradient)
{
    const std::vector<ForeignValue>* list = gradient.list("Clrs");
    if (!list) return std::nullopt;
    std::vector<RecordedGradientStop> stops;
    for (const ForeignValue& element : *list) {
        const ForeignObject* stop = element.objectValue();
        if (!stop) return std::nullopt;
        RecordedGradientStop result;
        const std::string type = stop->text("Type").value_or("UsrS");
        if (type == "FrgC") {
            result.role = RecordedGradientStop::Role::foreground;
        } else if (type == "BckC") {
            result.role = RecordedGradientStop::Role::background;
        } else {
            const ForeignObject* object = stop->object("Clr ");
            const std::optional<PSColor::ForeignColor> color = object ? PSColor::foreign(*object) : std::nullopt;
            if (!color) return std::nullopt;
            result.color = color->color;
        }
        std::tie(result.location, result.midpoint) = gradientStopPlace(*stop);
        stops.push_back(result);
    }
    return stops;
}

/// The opacity stops of "Trns"; empty when it is no list, elements that are no objects skipped.
std::vector<GradientAlphaStop> gradientOpacityStops(const ForeignObject& gradient)
{
    std::vector<GradientAlphaStop> stops;
    const std::vector<ForeignValue>* list = gradient.list("Trns");
    if (!list) return stops;
    for (const ForeignValue& element : *list) {
        const ForeignObject* stop = element.objectValue();
        if (!stop) continue;
        double opacity = 1;
        if (const std::optional<double> fraction = paintPercentFraction((*stop)["Opct"]))
            opacity = *fraction;
        else if (const ForeignValue* value = (*stop)["Opct"]; value && value->doubleValue())
            opacity = *value->doubleValue() / 100.0;
        const auto [location, midpoint] = gradientStopPlace(*stop);
        // The stop's constructor limits location, midpoint and opacity.
        stops.emplace_back(location, midpoint, opacity);
    }
    return stops;
}

struct GradientPoint {
    core::PointF point;
    bool isFraction = false;
};

/// "Hrzn" and "Vrtc" of a point object: fractions when both are percent,
/// else pixels through the context's measures; none when either fails.
std::optional<GradientPoint> gradientPoint(const ForeignObject* object, const ForeignTranslationContext& context)
{
    if (!object) return std::nullopt;
    const ForeignValue* h = (*object)["Hrzn"];
    const ForeignValue* v = (*object)["Vrtc"];
    if (!h || !v || h->kind() != ForeignValue::Kind::measure || v->kind() != ForeignValue::Kind::measure)
        return std::nullopt;
    const core::ForeignMeasure x = *h->measureValue(), y = *v->measureValue();
    if (x.unit.kind() == core::ForeignUnit::Kind::percent && y.unit.kind() == core::ForeignUnit::Kind::percent) {
        const std::optional<double> fx = x.fraction(), fy = y.fraction();
        if (!fx || !fy) return std::nullopt;
        return GradientPoint{{*fx, *fy}, true};
    }
    const std::optional<core::ForeignConversion> px = x.pixels(context.measures), py = y.pixels(context.measures);
    if (!px || !py) return std::nullopt;
    return GradientPoint{{px->value, py->value}, false};
}

std::optional<GradientKind> gradientKindOf(const std::string& type)
{
    if (type == "Lnr ") return GradientKind::linear;
    if (type == "Rdl ") return GradientKind::radial;
    if (type == "Angl") return GradientKind::angle;
    if (type == "Rflc") return GradientKind::reflected;
    if (type == "Dmnd") return GradientKind::diamond;
    return std::nullopt;
}

ForeignStepTranslation translateGradient(const ForeignStep& step, const ForeignTranslationContext& context)
{
    const std::string commandID(GradientCommand::commandID);
    if (!context.isPlayable(commandID)) return ForeignStepTranslation::unsupported(notPlayable(commandID));
    if (!step.descriptor) return ForeignStepTranslation::unsupported(missingValue("Grad"));
    const ForeignObject& d = *step.descriptor;
    const ForeignObject* gradient = d.object("Grad");
    if (!gradient) return ForeignStepTranslation::unsupported(Reasons::gradientWithoutStops());
    if (const std::optional<std::string> form = gradient->text("GrdF"); form && *form != "CstS")
        return ForeignStepTranslation::unsupported(Reasons::gradientForm(*form));
    std::optional<std::vector<RecordedGradientStop>> stops = gradientColorStops(*gradient);
    if (!stops || stops->empty()) return ForeignStepTranslation::unsupported(Reasons::gradientWithoutStops());
    const std::optional<GradientPoint> start = gradientPoint(d.object("From"), context);
    if (!start) return ForeignStepTranslation::unsupported(missingValue("From"));
    const std::optional<GradientPoint> end = gradientPoint(d.object("T   "), context);
    if (!end) return ForeignStepTranslation::unsupported(missingValue("T   "));
    // One record holds both points in one space: a start in fractions of the
    // canvas with an end in pixels (or the other way round) has no honest
    // translation.
    if (start->isFraction != end->isFraction)
        return ForeignStepTranslation::unsupported(Reasons::gradientMixedPoints());
    const std::string type = d.text("Type").value_or("Lnr ");
    const std::optional<GradientKind> kind = gradientKindOf(type);
    if (!kind) return ForeignStepTranslation::unsupported(Reasons::gradientKind(type));

    const std::string modeText = blendText(d);
    const BlendModeChoice blend = blendMode(modeText);
    RecordedGradientFill record;
    record.start = start->point;
    record.end = end->point;
    record.inFractions = start->isFraction && end->isFraction;
    record.kind = *kind;
    record.stops = std::move(*stops);
    record.alphaStops = gradientOpacityStops(*gradient);
    record.reverse = paintSwitchOn(d["Rvrs"]);
    record.dither = paintSwitchOn(d["Dthr"]);
    record.blendMode = blend.mode;
    record.opacity = float(paintPercentFraction(d["Opct"]).value_or(1.0));
    RecordedCommand command = RecordedCommand::encoding(commandID, 1, record, RecordedTarget::activeLayer());
    if (!blend.exact) return ForeignStepTranslation::approximated(std::move(command), blendReason(modeText, blend));
    if (record.inFractions) return ForeignStepTranslation::adopted(std::move(command));
    return ForeignStepTranslation::approximated(std::move(command), Reasons::gradientGeometry());
}

core::ForeignCommandMapping translatedMapping(const char* event, std::optional<std::string> targetClass,
                                              std::string commandID, core::LocalizedString note,
                                              core::ForeignCommandMapping::Translate translate)
{
    return core::ForeignCommandMapping(core::ForeignCommandKey(event, std::move(targetClass)), std::move(commandID),
                                       std::move(note), std::move(translate));
}

} // namespace

BlendModeChoice blendMode(const std::string& text)
{
    using M = core::LayerBlendMode;
    struct Row {
        const char* text;
        M mode;
        bool exact;
    };
    static constexpr Row rows[] = {
        {"Nrml", M::normal, true},
        {"Dslv", M::dissolve, false},
        {"Drkn", M::darken, true},
        {"Mltp", M::multiply, true},
        {"CBrn", M::colorBurn, true},
        {"linearBurn", M::linearBurn, true},
        {"darkerColor", M::darkerColor, false},
        {"Lghn", M::lighten, true},
        {"Scrn", M::screen, true},
        {"CDdg", M::colorDodge, true},
        {"linearDodge", M::linearDodge, true},
        {"lighterColor", M::lighterColor, false},
        {"Ovrl", M::overlay, true},
        {"SftL", M::softLight, true},
        {"HrdL", M::hardLight, true},
        {"vividLight", M::vividLight, true},
        {"linearLight", M::linearLight, true},
        {"pinLight", M::pinLight, true},
        {"hardMix", M::hardMix, true},
        {"Dfrn", M::difference, true},
        {"Xclu", M::exclusion, true},
        {"blendSubtraction", M::subtract, true},
        {"blendDivide", M::divide, true},
        {"H   ", M::hue, true},
        {"Strt", M::saturation, true},
        {"Clr ", M::color, true},
        {"Lmns", M::luminosity, true},
    };
    for (const Row& row : rows)
        if (text == row.text) return {row.mode, row.exact};
    return {M::normal, false};
}

std::optional<StrokeLocation> strokeLocation(const std::string& text)
{
    const std::string trimmed = paintReasonArgument(text);
    if (trimmed == "Insd") return StrokeLocation::inside;
    if (trimmed == "Cntr") return StrokeLocation::center;
    if (trimmed == "Otsd") return StrokeLocation::outside;
    return std::nullopt;
}

std::optional<StrokeColor> strokeColor(const ForeignObject& descriptor)
{
    const ForeignObject* object = descriptor.object("Clr ");
    if (!object) return StrokeColor{core::RGBAColor::black, FillColorSource::foreground, true, {}};
    const std::optional<PSColor::ForeignColor> color = PSColor::foreign(*object);
    if (!color) return std::nullopt;
    return StrokeColor{color->color, std::nullopt, color->isExact, object->classID};
}

void registerFill(core::FeatureRegistry& registry)
{
    registry.registerForeignCommand(translatedMapping("fill", std::nullopt, std::string(FillCommands::fillDialogID),
                                                      PaintStrings::r("paint.foreign.note.fill", "Fill area with color"),
                                                      translateFill));
}

void registerStroke(core::FeatureRegistry& registry)
{
    const std::string commandID(StrokeSelectionCommands::commandID);
    registry.registerForeignCommand(translatedMapping(
        "stroke", std::nullopt, commandID, PaintStrings::r("paint.foreign.note.stroke", "Stroke the selection edge"),
        [commandID](const ForeignStep& step, const ForeignTranslationContext& context) {
            return translateStroke(commandID, step, context);
        }));
    registry.registerForeignCommand(core::ForeignCommandMapping::openGap(
        "stroke", "Path",
        PaintStrings::r("paint.foreign.reason.strokePath",
                        "This step strokes the work path with a brush. Tavrin has no paths, and a Photoshop action "
                        "carries no brush strokes \u2013 the step is skipped.")));
}

void registerColors(core::FeatureRegistry& registry)
{
    registry.registerForeignCommand(translatedMapping(
        "set", "Clr ", std::string(ColorCommands::setForegroundID),
        PaintStrings::r("paint.foreign.note.setColor", "Set foreground or background color"), translateSetColor));
    const std::string reset(ColorCommands::resetID), exchange(ColorCommands::exchangeID);
    registry.registerForeignCommand(translatedMapping(
        "reset", "Clr ", reset, PaintStrings::r("paint.foreign.note.resetColors", "Default colors (black/white)"),
        [reset](const ForeignStep&, const ForeignTranslationContext& context) {
            return translateParameterless(reset, context);
        }));
    registry.registerForeignCommand(translatedMapping(
        "exchange", "Clr ", exchange,
        PaintStrings::r("paint.foreign.note.exchangeColors", "Swap foreground and background color"),
        [exchange](const ForeignStep&, const ForeignTranslationContext& context) {
            return translateParameterless(exchange, context);
        }));
}

void registerGradient(core::FeatureRegistry& registry)
{
    registry.registerForeignCommand(translatedMapping("gradientClassEvent", std::nullopt,
                                                      std::string(GradientCommand::commandID),
                                                      PaintStrings::r("paint.foreign.note.gradient", "Draw a gradient"),
                                                      translateGradient));
}

void registerRefused(core::FeatureRegistry& registry)
{
    const core::LocalizedString brush = PaintStrings::r(
        "paint.foreign.reason.brushPreset",
        "Choosing a brush tip is a tool setting, not an action step \u2013 and a Photoshop action carries no brush "
        "strokes at all, so there is nothing for it to affect.");
    const core::LocalizedString tool = PaintStrings::r(
        "paint.foreign.reason.toolChoice",
        "The step selects a tool. Tools are not action steps; the action usually stops right afterwards and asks you "
        "to paint yourself.");
    registry.registerForeignCommand(core::ForeignCommandMapping::refused("select", "Brsh", brush));
    registry.registerForeignCommand(core::ForeignCommandMapping::refused("set", "Brsh", brush));
    for (const char* toolClass : {"PbTl", "ABTl", "ErTl", "BlTl", "DdTl"})
        registry.registerForeignCommand(core::ForeignCommandMapping::refused("select", toolClass, tool));
}

void registerAll(core::FeatureRegistry& registry)
{
    registerFill(registry);
    registerStroke(registry);
    registerColors(registry);
    registerGradient(registry);
    registerRefused(registry);
}

namespace Reasons {

std::string preserveTransparency()
{
    return paintReason("paint.foreign.reason.preserveTransparency",
                       "\u201CPreserve Transparency\u201D is not available for Fill here \u2013 filling everything "
                       "would look different, so the step is skipped.");
}

std::string strokePreserveTransparency()
{
    return paintReason("paint.foreign.reason.strokePreserveTransparency",
                       "\u201CPreserve Transparency\u201D is not available for Stroke here \u2013 stroking over "
                       "transparent pixels would look different, so the step is skipped.");
}

std::string cmyk()
{
    return paintReason("paint.foreign.reason.cmyk",
                       "The color is given in CMYK. Without an output profile that is not one definite color; it is "
                       "converted the simple way and will differ slightly.");
}

std::string lab()
{
    return paintReason("paint.foreign.reason.lab",
                       "The color is given in Lab. It is converted to RGB the simple way, without a profile, and may "
                       "differ slightly.");
}

std::string bucket()
{
    return paintReason("paint.foreign.reason.bucket",
                       "This step is the paint bucket (a click with a tolerance), not \u201CFill\u201D. Filling the "
                       "whole layer instead would destroy the image \u2013 the step is skipped.");
}

std::string pattern()
{
    return paintReason("paint.foreign.reason.pattern",
                       "Filling with a pattern is not supported \u2013 Tavrin has no pattern library, and a color "
                       "instead of the pattern would be guesswork.");
}

std::string fillContent(const std::string& content)
{
    return paintReason("paint.foreign.reason.fillContent",
                       "Fill content \u201C%@\u201D has no counterpart \u2013 the step is skipped.", content);
}

std::string strokePath()
{
    return paintReason("paint.foreign.reason.strokePath",
                       "This step strokes the work path with a brush. Tavrin has no paths, and a Photoshop action "
                       "carries no brush strokes \u2013 the step is skipped.");
}

std::string strokeLocation(const std::string& position)
{
    return paintReason("paint.foreign.reason.strokeLocation",
                       "Stroke position \u201C%@\u201D has no counterpart \u2013 the step is skipped.", position);
}

std::string strokeOddCenterWidth(std::int64_t width)
{
    return PaintStrings::s("paint.foreign.reason.strokeOddCenterWidth",
                           "A centred stroke %lld pixels wide cannot be split evenly; which side gets the extra pixel "
                           "is not documented, so the band may sit one pixel off.",
                           {core::FormatArg(width)});
}

std::string colorTarget(const std::string& property)
{
    return paintReason("paint.foreign.reason.colorTarget",
                       "The step sets \u201C%@\u201D, not the foreground or background color \u2013 it is skipped.",
                       property);
}

std::string blendMode(const std::string& photoshopText, const std::string& appliedTitle)
{
    return PaintStrings::s("paint.foreign.reason.blendMode",
                           "Blend mode \u201C%1$@\u201D is not calculated in this version \u2013 it is applied as "
                           "\u201C%2$@\u201D.",
                           {core::FormatArg(paintReasonArgument(photoshopText)),
                            core::FormatArg(paintReasonArgument(appliedTitle))});
}

std::string gradientWithoutStops()
{
    return paintReason("paint.foreign.reason.gradientWithoutStops",
                       "The step names no gradient of its own; it uses the one set in Photoshop at the time. That one "
                       "is not in the file \u2013 the step is skipped.");
}

std::string gradientForm(const std::string& form)
{
    return paintReason("paint.foreign.reason.gradientForm",
                       "Gradient type \u201C%@\u201D (noise gradient) is not supported \u2013 the step is skipped.",
                       form);
}

std::string gradientKind(const std::string& type)
{
    return paintReason("paint.foreign.reason.gradientKind",
                       "Gradient shape \u201C%@\u201D has no counterpart \u2013 the step is skipped.", type);
}

std::string gradientGeometry()
{
    return paintReason("paint.foreign.reason.gradientGeometry",
                       "The drag distance of this gradient is stored in absolute units of the document it was "
                       "recorded on \u2013 on a differently sized image the gradient sits elsewhere.");
}

std::string gradientMixedPoints()
{
    return paintReason("paint.foreign.reason.gradientMixedPoints",
                       "One end of this gradient is given as a share of the canvas and the other in absolute units "
                       "\u2013 placing both on one canvas would be guesswork, so the step is skipped.");
}

std::string brushPreset()
{
    return paintReason("paint.foreign.reason.brushPreset",
                       "Choosing a brush tip is a tool setting, not an action step \u2013 and a Photoshop action "
                       "carries no brush strokes at all, so there is nothing for it to affect.");
}

std::string toolChoice()
{
    return paintReason("paint.foreign.reason.toolChoice",
                       "The step selects a tool. Tools are not action steps; the action usually stops right afterwards "
                       "and asks you to paint yourself.");
}

} // namespace Reasons

} // namespace tavrin::paint::PaintActionMappings
