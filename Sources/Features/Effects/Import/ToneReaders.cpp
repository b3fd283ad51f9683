#include "Features/Effects/Import/ToneReaders.h"

#include "Features/Effects/Import/Internal/ForeignText.h"

namespace tavrin::effects::EffectsActionMappings {

namespace {

using core::ForeignObject;
using core::ForeignValue;

std::string targetChannelReason()
{
    return foreigntext::text("effects.foreign.targetChannel",
                             "The step changes “the selected channel”; which one that is only shows at playback – it "
                             "is applied to RGB.");
}

/// The objects among the elements of "Adjs", in order.
std::vector<const ForeignObject*> toneAdjustmentEntries(const ForeignObject& object)
{
    std::vector<const ForeignObject*> entries;
    if (const auto* list = object.list("Adjs"))
        for (const ForeignValue& element : *list)
            if (const ForeignObject* entry = element.objectValue()) entries.push_back(entry);
    return entries;
}

/// Black and white of an "Inpt" or "Otpt" pair; the defaults unless the list holds two values.
std::pair<double, double> toneLevelsPair(const ForeignObject& entry, const std::string& key)
{
    const auto* list = entry.list(key);
    if (!list || list->size() < 2) return {0, 255};
    return {(*list)[0].doubleValue().value_or(0), (*list)[1].doubleValue().value_or(255)};
}

bool toneFlagSet(const ForeignObject& object, const std::string& key)
{
    return foreigntext::flag(object, key).value_or(false);
}

} // namespace

std::optional<double> percentOrNumber(const core::ForeignObject& object, const std::string& key)
{
    const ForeignValue* value = object[key];
    if (!value) return std::nullopt;
    if (const auto measure = value->measureValue(); measure && measure->unit.kind() == core::ForeignUnit::Kind::percent)
        return measure->value;
    return value->doubleValue();
}

std::optional<std::string> autoLevelsOption(const core::ForeignObject& object)
{
    if (toneFlagSet(object, "autoBlackWhite") && toneFlagSet(object, "autoNeutrals")) return "autoBlackWhite + autoNeutrals";
    if (toneFlagSet(object, "AuCo")) return "AuCo";
    if (toneFlagSet(object, "Auto")) return "Auto";
    return std::nullopt;
}

ForeignReading<LevelsParameters> levelsParameters(const core::ForeignObject& object)
{
    ForeignReading<LevelsParameters> result;
    for (const ForeignObject* entry : toneAdjustmentEntries(object)) {
        LevelsChannel channel;
        std::tie(channel.inputBlack, channel.inputWhite) = toneLevelsPair(*entry, "Inpt");
        channel.gamma = foreigntext::number(*entry, "Gmm ").value_or(1.0);
        std::tie(channel.outputBlack, channel.outputWhite) = toneLevelsPair(*entry, "Otpt");
        const std::optional<ToneChannel> chosen = toneChannel(entry->reference("Chnl"));
        if (chosen) {
            result.parameters[*chosen] = channel;
        } else {
            result.parameters.master = channel;
            foreigntext::addReason(result.reasons, targetChannelReason());
        }
    }
    return result;
}

std::optional<ToneChannel> toneChannel(const core::ForeignReference* reference)
{
    if (!reference) return std::nullopt;
    const core::ForeignReference::Link* link = reference->link("Chnl");
    if (!link || link->form.kind() != core::ForeignReference::Form::Kind::enumerated) return std::nullopt;
    const std::string& value = link->form.text();
    if (value == "Cmps") return ToneChannel::rgb;
    if (value == "Rd  ") return ToneChannel::red;
    if (value == "Grn ") return ToneChannel::green;
    if (value == "Bl  ") return ToneChannel::blue;
    return std::nullopt;
}

ForeignReading<CurvesParameters> curvesParameters(const core::ForeignObject& object)
{
    ForeignReading<CurvesParameters> result;
    for (const ForeignObject* entry : toneAdjustmentEntries(object)) {
        const auto* curve = entry->list("Crv ");
        if (!curve) continue;
        std::vector<CurvePoint> points;
        for (const ForeignValue& element : *curve) {
            const ForeignObject* point = element.objectValue();
            if (!point) continue;
            const auto x = foreigntext::number(*point, "Hrzn");
            const auto y = foreigntext::number(*point, "Vrtc");
            if (x && y) points.push_back(CurvePoint{*x, *y});
        }
        if (points.size() < 2) continue;
        const std::optional<ToneChannel> chosen = toneChannel(entry->reference("Chnl"));
        if (chosen) {
            result.parameters[*chosen] = std::move(points);
        } else {
            result.parameters.master = std::move(points);
            foreigntext::addReason(result.reasons, targetChannelReason());
        }
    }
    return result;
}

ForeignReading<BrightnessContrastParameters> brightnessContrastParameters(const core::ForeignObject& object)
{
    ForeignReading<BrightnessContrastParameters> result;
    result.parameters.brightness = foreigntext::number(object, "Brgh").value_or(0);
    result.parameters.contrast = foreigntext::number(object, "Cntr").value_or(0);
    if (toneFlagSet(object, "useLegacy"))
        result.reasons.push_back(foreigntext::text("effects.foreign.legacyBrightness",
                                                   "This step uses Photoshop's legacy brightness/contrast, which clips "
                                                   "highlights and shadows; ours rolls them off."));
    return result;
}

ExposureParameters exposureParameters(const core::ForeignObject& object)
{
    ExposureParameters parameters;
    parameters.exposure = foreigntext::number(object, "Exps").value_or(0);
    parameters.offset = foreigntext::number(object, "Ofst").value_or(0);
    parameters.gamma = foreigntext::number(object, "gammaCorrection").value_or(1.0);
    return parameters;
}

} // namespace tavrin::effects::EffectsActionMappings
