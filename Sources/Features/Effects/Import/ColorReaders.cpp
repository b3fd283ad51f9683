#include "Features/Effects/Import/ColorReaders.h"

#include "Features/Effects/Import/Internal/ForeignText.h"
#include "Features/Effects/Import/ToneReaders.h"

#include <cmath>
#include <set>

namespace tavrin::effects::EffectsActionMappings {

namespace {

using core::ForeignObject;
using core::ForeignValue;

std::string hueRangesReason(const std::string& inner)
{
    return foreigntext::text("effects.foreign.hueRanges",
                             "A color range in this step cannot be applied (%@); it is left out, the other ranges take "
                             "effect.",
                             {inner});
}

/// A limit brought into 0 … 360 (the remainder keeps the sign, so a negative one gets 360 added).
double hueWrappedDegrees(double value)
{
    double r = std::fmod(value, 360.0);
    if (r < 0) r += 360.0;
    return r;
}

ColorBalanceBand colorBalanceBand(const ForeignObject& object, const std::string& key)
{
    ColorBalanceBand band;
    const auto* list = object.list(key);
    if (!list || list->size() < 3) return band;
    band.cyanRed = (*list)[0].doubleValue().value_or(0);
    band.magentaGreen = (*list)[1].doubleValue().value_or(0);
    band.yellowBlue = (*list)[2].doubleValue().value_or(0);
    return band;
}

} // namespace

std::string HueRangeRefusal::text() const
{
    switch (kind) {
    case Kind::unknownIndex: return Reasons::hueRangeUnknownIndex(index);
    case Kind::missingBounds:
        return foreigntext::text("effects.foreign.hueRangeMissingBounds",
                                 "the step does not name all four range limits");
    case Kind::outOfOrder: break;
    }
    return foreigntext::text("effects.foreign.hueRangeOutOfOrder",
                             "the limits %1$.0f°, %2$.0f°, %3$.0f°, %4$.0f° are not in order around the color wheel",
                             {limits[0], limits[1], limits[2], limits[3]});
}

std::string Reasons::hueRangeUnknownIndex(std::optional<std::int64_t> index)
{
    return foreigntext::text("effects.foreign.hueRangeUnknownIndex",
                             "range number %@ is not one of the six color ranges",
                             {index ? std::to_string(*index) : std::string("–")});
}

std::variant<HueRangeEntry, HueRangeRefusal> hueSaturationRange(const core::ForeignObject& entry)
{
    const ForeignValue* number = entry["LclR"];
    const std::optional<std::int64_t> index = number ? number->intValue() : std::nullopt;
    if (!index) return HueRangeRefusal{HueRangeRefusal::Kind::unknownIndex, std::nullopt, {}};
    const std::optional<HueSaturationRangeKind> kind = hueSaturationRangeKind(*index);
    if (!kind) return HueRangeRefusal{HueRangeRefusal::Kind::unknownIndex, index, {}};

    std::array<double, 4> limits{};
    const std::array<const char*, 4> keys{"BgnR", "BgnS", "EndS", "EndR"};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto value = foreigntext::number(entry, keys[i]);
        if (!value || !std::isfinite(*value)) return HueRangeRefusal{HueRangeRefusal::Kind::missingBounds, {}, {}};
        limits[i] = *value;
    }
    HueSaturationRange range;
    range.beginRamp = hueWrappedDegrees(limits[0]);
    range.beginRange = hueWrappedDegrees(limits[1]);
    range.endRange = hueWrappedDegrees(limits[2]);
    range.endRamp = hueWrappedDegrees(limits[3]);
    range.hue = foreigntext::number(entry, "H   ").value_or(0);
    range.saturation = foreigntext::number(entry, "Strt").value_or(0);
    range.lightness = foreigntext::number(entry, "Lght").value_or(0);
    if (!range.offsets()) return HueRangeRefusal{HueRangeRefusal::Kind::outOfOrder, {}, limits};
    return HueRangeEntry{*kind, range};
}

ForeignReading<HueSaturationParameters> hueSaturationParameters(const core::ForeignObject& object)
{
    ForeignReading<HueSaturationParameters> result;
    auto& p = result.parameters;
    p.colorize = foreigntext::flag(object, "Clrz").value_or(false);

    std::vector<const ForeignObject*> entries;
    if (const auto* list = object.list("Adjs"))
        for (const ForeignValue& element : *list)
            if (const ForeignObject* entry = element.objectValue()) entries.push_back(entry);
    if (entries.empty()) {
        if (p.colorize)
            result.reasons.push_back(foreigntext::text(
                "effects.foreign.colorizeWithoutValues",
                "This step switches on “Colorize” without naming hue or saturation. It therefore runs with "
                "Photoshop's defaults (hue 0, saturation 25) and does tint the image."));
        return result;
    }

    std::vector<const ForeignObject*> masters, ranges;
    for (const ForeignObject* entry : entries) ((*entry)["LclR"] ? ranges : masters).push_back(entry);
    if (!masters.empty()) {
        const ForeignObject& master = *masters.front();
        if (p.colorize) {
            p.colorizeHue = foreigntext::number(master, "H   ").value_or(0);
            p.colorizeSaturation = foreigntext::number(master, "Strt").value_or(25);
            p.hue = 0;
            p.saturation = 0;
        } else {
            p.hue = foreigntext::number(master, "H   ").value_or(0);
            p.saturation = foreigntext::number(master, "Strt").value_or(0);
            p.colorizeHue = 0;
            p.colorizeSaturation = 25;
        }
        p.lightness = foreigntext::number(master, "Lght").value_or(0);
        if (masters.size() >= 2)
            foreigntext::addReason(result.reasons,
                                   foreigntext::text("effects.foreign.hueExtraMasters",
                                                     "This step has %lld entries without a color range; only the "
                                                     "first takes effect as Master, the others are left out.",
                                                     {static_cast<long long>(masters.size())}));
    }

    std::set<HueSaturationRangeKind> taken;
    for (const ForeignObject* entry : ranges) {
        auto read = hueSaturationRange(*entry);
        if (const auto* refusal = std::get_if<HueRangeRefusal>(&read)) {
            foreigntext::addReason(result.reasons, hueRangesReason(refusal->text()));
            continue;
        }
        const HueRangeEntry& range = std::get<HueRangeEntry>(read);
        if (!taken.insert(range.kind).second) {
            foreigntext::addReason(
                result.reasons,
                hueRangesReason(foreigntext::text("effects.foreign.hueRangeDuplicate",
                                                  "range number %lld appears twice; only the first entry is used",
                                                  {static_cast<long long>(range.kind)})));
            continue;
        }
        if (p.colorize && (range.range.hue != 0 || range.range.saturation != 0 || range.range.lightness != 0))
            foreigntext::addReason(
                result.reasons,
                hueRangesReason(foreigntext::text(
                    "effects.foreign.hueRangeWithColorize",
                    "the step colorizes and also sets a color range; with Colorize there is only Master")));
        p[range.kind] = range.range;
    }
    return result;
}

ColorBalanceParameters colorBalanceParameters(const core::ForeignObject& object)
{
    ColorBalanceParameters p;
    p.shadows = colorBalanceBand(object, "ShdL");
    p.midtones = colorBalanceBand(object, "MdtL");
    p.highlights = colorBalanceBand(object, "HghL");
    p.preserveLuminosity = foreigntext::flag(object, "PrsL").value_or(true);
    return p;
}

std::optional<std::pair<double, double>> hueSaturation(const core::ForeignObject& color)
{
    const auto red = foreigntext::number(color, "Rd  ");
    const auto green = foreigntext::number(color, "Grn ");
    const auto blue = foreigntext::number(color, "Bl  ");
    if (!red || !green || !blue) return std::nullopt;
    const float r = float(*red) / 255.0f, g = float(*green) / 255.0f, b = float(*blue) / 255.0f;
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    const float d = max - min;
    if (!(max > 0.000001f && d > 0.000001f)) return std::pair{0.0, 0.0};
    float hue;
    if (max == r)
        hue = 60.0f * ((g - b) / d);
    else if (max == g)
        hue = 60.0f * ((b - r) / d + 2.0f);
    else
        hue = 60.0f * ((r - g) / d + 4.0f);
    if (hue < 0) hue += 360.0f;
    const float saturation = d / max * 100.0f;
    return std::pair{double(hue), double(saturation)};
}

ForeignReading<BlackWhiteParameters> blackWhiteParameters(const core::ForeignObject& object)
{
    ForeignReading<BlackWhiteParameters> result;
    auto& p = result.parameters;
    p.reds = foreigntext::number(object, "Rd  ").value_or(40);
    p.yellows = foreigntext::number(object, "Yllw").value_or(60);
    p.greens = foreigntext::number(object, "Grn ").value_or(40);
    p.cyans = foreigntext::number(object, "Cyn ").value_or(60);
    p.blues = foreigntext::number(object, "Bl  ").value_or(20);
    p.magentas = foreigntext::number(object, "Mgnt").value_or(80);
    p.tint = foreigntext::flag(object, "useTint").value_or(false);
    p.tintHue = 35;
    p.tintSaturation = 20;
    if (!p.tint) return result;
    if (const ForeignObject* color = object.object("tintColor"))
        if (const auto hs = hueSaturation(*color)) std::tie(p.tintHue, p.tintSaturation) = *hs;
    result.reasons.push_back(foreigntext::text("effects.foreign.blackWhiteTint",
                                               "The tint color is converted to hue and saturation – a tint with a "
                                               "different brightness looks slightly different."));
    return result;
}

std::optional<SelectiveColorRange> selectiveRange(const std::optional<std::string>& code)
{
    if (!code) return std::nullopt;
    static const std::pair<const char*, SelectiveColorRange> table[] = {
        {"Rds ", SelectiveColorRange::reds},     {"Ylws", SelectiveColorRange::yellows},
        {"Grns", SelectiveColorRange::greens},   {"Cyns", SelectiveColorRange::cyans},
        {"Bls ", SelectiveColorRange::blues},    {"Mgnt", SelectiveColorRange::magentas},
        {"Whts", SelectiveColorRange::whites},   {"Ntrl", SelectiveColorRange::neutrals},
        {"Blks", SelectiveColorRange::blacks},
    };
    for (const auto& [text, range] : table)
        if (*code == text) return range;
    return std::nullopt;
}

ForeignReading<SelectiveColorParameters> selectiveColorParameters(const core::ForeignObject& object)
{
    if (!object["ClrC"] && object["Usng"])
        throw ForeignRefusal(foreigntext::text("effects.foreign.selectiveColorPreset",
                                               "This step loads a saved Selective Color preset. Its layout is "
                                               "undocumented, so the values cannot be read – guessing them would "
                                               "change the colors."));
    ForeignReading<SelectiveColorParameters> result;
    auto& p = result.parameters;
    const ForeignValue* method = object["Mthd"];
    p.isAbsolute = method && method->kind() == ForeignValue::Kind::enumeration && method->stringValue() == "Absl";

    std::vector<std::string> unknown;
    if (const auto* list = object.list("ClrC")) {
        for (const ForeignValue& element : *list) {
            const ForeignObject* entry = element.objectValue();
            if (!entry) continue;
            const ForeignValue* colors = (*entry)["Clrs"];
            const std::optional<std::string> code =
                colors && colors->kind() == ForeignValue::Kind::enumeration ? colors->stringValue() : std::nullopt;
            const auto range = selectiveRange(code);
            if (!range) {
                unknown.push_back(code.value_or("?"));
                continue;
            }
            SelectiveColorBand band;
            band.cyan = percentOrNumber(*entry, "Cyn ").value_or(0);
            band.magenta = percentOrNumber(*entry, "Mgnt").value_or(0);
            band.yellow = percentOrNumber(*entry, "Ylw ").value_or(0);
            band.black = percentOrNumber(*entry, "Blck").value_or(0);
            p[*range] = band;
        }
    }
    if (!unknown.empty()) {
        std::string names;
        for (std::size_t i = 0; i < unknown.size(); ++i) names += (i ? ", " : "") + unknown[i];
        result.reasons.push_back(foreigntext::text(
            "effects.foreign.selectiveColorUnknownRange",
            "The color range “%@” is unknown – that part of the Selective Color step is left out.", {names}));
    }
    return result;
}

ChannelMixerBand mixerBand(const core::ForeignObject& band, int identity)
{
    if (!band["Rd  "] && !band["Grn "] && !band["Bl  "]) {
        ChannelMixerBand own;
        (identity == 0 ? own.red : identity == 1 ? own.green : own.blue) = 100;
        return own;
    }
    ChannelMixerBand read;
    read.red = percentOrNumber(band, "Rd  ").value_or(0);
    read.green = percentOrNumber(band, "Grn ").value_or(0);
    read.blue = percentOrNumber(band, "Bl  ").value_or(0);
    read.constant = percentOrNumber(band, "Cnst").value_or(0);
    return read;
}

ChannelMixerParameters channelMixerParameters(const core::ForeignObject& object)
{
    ChannelMixerParameters p;
    if (foreigntext::flag(object, "Mnch").value_or(false)) {
        p.monochrome = true;
        if (const ForeignObject* gray = object.object("Gry ")) p.gray = mixerBand(*gray, 0);
        return p;
    }
    if (const ForeignObject* band = object.object("Rd  ")) p.red = mixerBand(*band, 0);
    if (const ForeignObject* band = object.object("Grn ")) p.green = mixerBand(*band, 1);
    if (const ForeignObject* band = object.object("Bl  ")) p.blue = mixerBand(*band, 2);
    return p;
}

} // namespace tavrin::effects::EffectsActionMappings
