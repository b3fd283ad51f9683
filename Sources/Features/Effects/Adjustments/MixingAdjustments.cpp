#include "Features/Effects/Adjustments/MixingAdjustments.h"

#include "Core/Support/Json.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin::effects {

namespace {

float mixingUnit(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

ColorCube::RGB mixingUnit(const ColorCube::RGB& c) { return {mixingUnit(c[0]), mixingUnit(c[1]), mixingUnit(c[2])}; }

// Not finite: 0; otherwise limited to −limit … limit.
double sanitizedShare(double v, double limit)
{
    if (!std::isfinite(v)) return 0;
    if (v <= -limit) return -limit;
    return v > limit ? limit : v;
}

} // namespace

// ------------------------------------------------------------ Channel Mixer

ChannelMixerBand ChannelMixerBand::sanitized() const
{
    return {sanitizedShare(red, 200), sanitizedShare(green, 200), sanitizedShare(blue, 200),
            sanitizedShare(constant, 200)};
}

void to_json(core::Json& j, const ChannelMixerBand& v)
{
    using core::json::number;
    j = core::Json{
        {"red", number(v.red)}, {"green", number(v.green)}, {"blue", number(v.blue)}, {"constant", number(v.constant)}};
}

void from_json(const core::Json& j, ChannelMixerBand& v)
{
    using core::json::dbl;
    v = {dbl(j, "red"), dbl(j, "green"), dbl(j, "blue"), dbl(j, "constant")};
}

void to_json(core::Json& j, const ChannelMixerParameters& v)
{
    j = core::Json{
        {"red", v.red}, {"green", v.green}, {"blue", v.blue}, {"monochrome", v.monochrome}, {"gray", v.gray}};
}

void from_json(const core::Json& j, ChannelMixerParameters& v)
{
    using core::json::require;
    ChannelMixerParameters read;
    read.red = require(j, "red").get<ChannelMixerBand>();
    read.green = require(j, "green").get<ChannelMixerBand>();
    read.blue = require(j, "blue").get<ChannelMixerBand>();
    read.monochrome = core::json::boolean(j, "monochrome");
    read.gray = require(j, "gray").get<ChannelMixerBand>();
    v = read;
}

const core::AdjustmentDescriptor& ChannelMixerAdjustment::descriptor() const
{
    static const core::AdjustmentDescriptor d{"effects.channelMixer",
                                              EffectsStrings::r("effects.channelMixer", "Channel Mixer"),
                                              "slider.horizontal.3", 60, "color"};
    return d;
}

ColorCube::Transfer ChannelMixerAdjustment::transfer(const Parameters& p) const
{
    // Weights of red, green, blue and the constant, as fractions.
    using Recipe = std::array<float, 4>;
    const auto recipe = [](const ChannelMixerBand& band) {
        const ChannelMixerBand s = band.sanitized();
        return Recipe{float(s.red / 100), float(s.green / 100), float(s.blue / 100), float(s.constant / 100)};
    };
    const auto mixed = [](const Recipe& w, const ColorCube::RGB& c) {
        return mixingUnit((w[0] * c[0] + w[1] * c[1]) + w[2] * c[2] + w[3]);
    };
    if (p.monochrome) {
        const Recipe grey = recipe(p.gray);
        return [grey, mixed](const ColorCube::RGB& in) {
            const float y = mixed(grey, mixingUnit(in));
            return ColorCube::RGB{y, y, y};
        };
    }
    const std::array<Recipe, 3> channels{recipe(p.red), recipe(p.green), recipe(p.blue)};
    return [channels, mixed](const ColorCube::RGB& in) {
        const ColorCube::RGB c = mixingUnit(in);
        return ColorCube::RGB{mixed(channels[0], c), mixed(channels[1], c), mixed(channels[2], c)};
    };
}

// ------------------------------------------------------------ Selective Color

namespace {

struct SelectiveRangeRow {
    const char* raw;
    const char* english;
};

constexpr SelectiveRangeRow selectiveRangeRows[9] = {
    {"reds", "Reds"},     {"yellows", "Yellows"}, {"greens", "Greens"},     {"cyans", "Cyans"},  {"blues", "Blues"},
    {"magentas", "Magentas"}, {"whites", "Whites"}, {"neutrals", "Neutrals"}, {"blacks", "Blacks"},
};

struct ActiveSelectiveRange {
    SelectiveColorRange range;
    std::array<float, 4> shifts;  // cyan, magenta, yellow, black
};

} // namespace

std::string_view rawValue(SelectiveColorRange range) { return selectiveRangeRows[std::size_t(range)].raw; }

std::optional<SelectiveColorRange> selectiveColorRange(std::string_view raw)
{
    for (SelectiveColorRange r : selectiveColorRanges)
        if (rawValue(r) == raw) return r;
    return std::nullopt;
}

core::LocalizedString title(SelectiveColorRange range)
{
    const SelectiveRangeRow& row = selectiveRangeRows[std::size_t(range)];
    return EffectsStrings::r(std::string("effects.selective.") + row.raw, row.english);
}

void to_json(core::Json& j, const SelectiveColorBand& v)
{
    using core::json::number;
    j = core::Json{{"cyan", number(v.cyan)},
                   {"magenta", number(v.magenta)},
                   {"yellow", number(v.yellow)},
                   {"black", number(v.black)}};
}

void from_json(const core::Json& j, SelectiveColorBand& v)
{
    using core::json::dbl;
    v = {dbl(j, "cyan"), dbl(j, "magenta"), dbl(j, "yellow"), dbl(j, "black")};
}

SelectiveColorBand& SelectiveColorParameters::operator[](SelectiveColorRange range)
{
    SelectiveColorBand* bands[9] = {&reds, &yellows, &greens, &cyans, &blues, &magentas, &whites, &neutrals, &blacks};
    return *bands[std::size_t(range)];
}

const SelectiveColorBand& SelectiveColorParameters::operator[](SelectiveColorRange range) const
{
    return const_cast<SelectiveColorParameters&>(*this)[range];
}

void to_json(core::Json& j, const SelectiveColorParameters& v)
{
    j = core::Json::object();
    for (SelectiveColorRange r : selectiveColorRanges) j[std::string(rawValue(r))] = v[r];
    j["isAbsolute"] = v.isAbsolute;
}

void from_json(const core::Json& j, SelectiveColorParameters& v)
{
    SelectiveColorParameters read;
    for (SelectiveColorRange r : selectiveColorRanges)
        read[r] = core::json::require(j, std::string(rawValue(r))).get<SelectiveColorBand>();
    read.isAbsolute = core::json::boolean(j, "isAbsolute");
    v = read;
}

const core::AdjustmentDescriptor& SelectiveColorAdjustment::descriptor() const
{
    static const core::AdjustmentDescriptor d{"effects.selectiveColor",
                                              EffectsStrings::r("effects.selectiveColor", "Selective Color"),
                                              "eyedropper.halffull", 50, "color"};
    return d;
}

std::map<SelectiveColorRange, float> SelectiveColorAdjustment::weights(const ColorCube::RGB& c)
{
    using R = SelectiveColorRange;
    const float r = c[0], g = c[1], b = c[2];
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const float mid = std::max(std::min(r, g), std::min(b, std::max(r, g)));
    R primary, secondary;
    if (mx == r && mn == b) primary = R::reds, secondary = R::yellows;
    else if (mx == g && mn == b) primary = R::greens, secondary = R::yellows;
    else if (mx == g && mn == r) primary = R::greens, secondary = R::cyans;
    else if (mx == b && mn == r) primary = R::blues, secondary = R::cyans;
    else if (mx == b && mn == g) primary = R::blues, secondary = R::magentas;
    else primary = R::reds, secondary = R::magentas;
    std::map<R, float> w;
    w[primary] = mx - mid;
    w[secondary] = mid - mn;
    const float whites = std::max(2 * mn - 1, 0.0f);
    const float blacks = std::max(1 - 2 * mx, 0.0f);
    w[R::whites] = whites;
    w[R::blacks] = blacks;
    w[R::neutrals] = std::max(1 - whites - blacks, 0.0f);
    return w;
}

ColorCube::Transfer SelectiveColorAdjustment::transfer(const Parameters& p) const
{
    std::vector<ActiveSelectiveRange> active;
    for (SelectiveColorRange r : selectiveColorRanges) {
        const SelectiveColorBand& band = p[r];
        const double s[4] = {sanitizedShare(band.cyan, 100), sanitizedShare(band.magenta, 100),
                             sanitizedShare(band.yellow, 100), sanitizedShare(band.black, 100)};
        if (s[0] == 0 && s[1] == 0 && s[2] == 0 && s[3] == 0) continue;
        active.push_back({r, {float(s[0] / 100), float(s[1] / 100), float(s[2] / 100), float(s[3] / 100)}});
    }
    if (active.empty()) return [](const ColorCube::RGB& in) { return mixingUnit(in); };
    const bool absolute = p.isAbsolute;
    return [active = std::move(active), absolute](const ColorCube::RGB& in) {
        const ColorCube::RGB c = mixingUnit(in);
        const auto w = weights(c);
        const float mx = std::max({c[0], c[1], c[2]});
        std::array<float, 4> cmyk{0, 0, 0, 1};
        if (mx > 0.000001f) cmyk = {(mx - c[0]) / mx, (mx - c[1]) / mx, (mx - c[2]) / mx, 1 - mx};
        std::array<float, 4> change{0, 0, 0, 0};
        for (const ActiveSelectiveRange& range : active) {
            const auto found = w.find(range.range);
            if (found == w.end() || !(found->second > 0.000001f)) continue;
            const float weight = found->second;
            for (std::size_t k = 0; k < 4; ++k) {
                const float a = range.shifts[k];
                if (a == 0) continue;
                if (absolute) change[k] += weight * a;
                else change[k] += a > 0 ? weight * a * (1 - cmyk[k]) : weight * a * cmyk[k];
            }
        }
        for (std::size_t k = 0; k < 4; ++k) cmyk[k] = mixingUnit(cmyk[k] + change[k]);
        const float keep = 1 - cmyk[3];
        return ColorCube::RGB{mixingUnit((1 - cmyk[0]) * keep), mixingUnit((1 - cmyk[1]) * keep),
                              mixingUnit((1 - cmyk[2]) * keep)};
    };
}

} // namespace tavrin::effects
