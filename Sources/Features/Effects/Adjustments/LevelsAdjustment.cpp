#include "Features/Effects/Adjustments/LevelsAdjustment.h"

#include "Core/Support/Json.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"

#include <algorithm>
#include <cmath>

namespace tavrin::effects {

// ------------------------------------------------------------ tone channels

std::string_view rawValue(ToneChannel channel)
{
    switch (channel) {
    case ToneChannel::rgb: return "rgb";
    case ToneChannel::red: return "red";
    case ToneChannel::green: return "green";
    case ToneChannel::blue: return "blue";
    }
    return "rgb";
}

std::optional<ToneChannel> toneChannelFromRawValue(std::string_view raw)
{
    for (ToneChannel c : allToneChannels)
        if (rawValue(c) == raw) return c;
    return std::nullopt;
}

core::LocalizedString title(ToneChannel channel)
{
    switch (channel) {
    case ToneChannel::rgb: return EffectsStrings::r("effects.channel.rgb", "RGB");
    case ToneChannel::red: return EffectsStrings::r("effects.channel.red", "Red");
    case ToneChannel::green: return EffectsStrings::r("effects.channel.green", "Green");
    case ToneChannel::blue: return EffectsStrings::r("effects.channel.blue", "Blue");
    }
    return EffectsStrings::r("effects.channel.rgb", "RGB");
}

// ------------------------------------------------------------ one channel

namespace {

// `low` when v ≤ low, `high` when v > high, `fallback` when v is not finite.
double limited(double v, double low, double high, double fallback)
{
    if (!std::isfinite(v)) return fallback;
    if (v <= low) return low;
    return v > high ? high : v;
}

float narrowedLevel(double level) { return float(level / 255.0); }

// A picked component in 0 … 1 (NaN as 0).
double pickedUnit(float component) { return std::fmin(std::fmax(double(component), 0.0), 1.0); }

std::array<float, 3> components(const core::RGBAColor& c) { return {c.r, c.g, c.b}; }

constexpr std::array<ToneChannel, 3> colorChannels{ToneChannel::red, ToneChannel::green, ToneChannel::blue};

} // namespace

LevelsChannel LevelsChannel::sanitized() const
{
    LevelsChannel c;
    c.inputWhite = limited(inputWhite, 2, 255, 255);
    c.inputBlack = limited(inputBlack, 0, 255, 0);
    c.gamma = limited(gamma, 0.1, 9.99, 1);
    c.outputBlack = limited(outputBlack, 0, 255, 0);
    c.outputWhite = limited(outputWhite, 0, 255, 255);
    c.inputBlack = std::min(c.inputBlack, c.inputWhite - 2);
    return c;
}

float LevelsChannel::map(float v) const
{
    const float lo = narrowedLevel(inputBlack), hi = narrowedLevel(inputWhite);
    float t;
    if (lo < hi) {
        t = std::clamp((v - lo) / (hi - lo), 0.0f, 1.0f);
        if (std::isnan(t)) t = 0;
    } else {
        t = v >= lo ? 1.0f : 0.0f;
    }
    const float g = gamma <= 0.1 ? 0.1f : gamma > 9.99 ? 9.99f : float(gamma);
    if (g != 1) t = std::pow(t, 1 / g);
    const float ob = narrowedLevel(outputBlack), ow = narrowedLevel(outputWhite);
    return t * (ow - ob) + ob;
}

LevelsChannel LevelsChannel::settingInputBlack(double value) const
{
    LevelsChannel c = *this;
    if (std::isnan(value)) return c;
    const double upper = std::clamp(inputWhite - 2, 0.0, 253.0);
    c.inputBlack = std::min(upper, value > 0 ? value : 0.0);
    return c;
}

LevelsChannel LevelsChannel::settingInputWhite(double value) const
{
    LevelsChannel c = *this;
    if (std::isnan(value)) return c;
    const double lower = std::clamp(inputBlack + 2, 2.0, 255.0);
    c.inputWhite = std::min(255.0, value > lower ? value : lower);
    return c;
}

void to_json(core::Json& j, const LevelsChannel& v)
{
    using core::json::number;
    j = core::Json{{"inputBlack", number(v.inputBlack)},   {"inputWhite", number(v.inputWhite)},
                   {"gamma", number(v.gamma)},             {"outputBlack", number(v.outputBlack)},
                   {"outputWhite", number(v.outputWhite)}};
}

void from_json(const core::Json& j, LevelsChannel& v)
{
    using core::json::dbl;
    LevelsChannel read;
    read.inputBlack = dbl(j, "inputBlack");
    read.inputWhite = dbl(j, "inputWhite");
    read.gamma = dbl(j, "gamma");
    read.outputBlack = dbl(j, "outputBlack");
    read.outputWhite = dbl(j, "outputWhite");
    v = read.sanitized();
}

// ------------------------------------------------------------ parameters

LevelsChannel& LevelsParameters::operator[](ToneChannel channel)
{
    switch (channel) {
    case ToneChannel::rgb: return master;
    case ToneChannel::red: return red;
    case ToneChannel::green: return green;
    case ToneChannel::blue: return blue;
    }
    return master;
}

const LevelsChannel& LevelsParameters::operator[](ToneChannel channel) const
{
    return const_cast<LevelsParameters&>(*this)[channel];
}

void to_json(core::Json& j, const LevelsParameters& v)
{
    j = core::Json{{"master", v.master}, {"red", v.red}, {"green", v.green}, {"blue", v.blue}};
}

void from_json(const core::Json& j, LevelsParameters& v)
{
    using core::json::require;
    LevelsParameters read;
    read.master = require(j, "master").get<LevelsChannel>();
    read.red = require(j, "red").get<LevelsChannel>();
    read.green = require(j, "green").get<LevelsChannel>();
    read.blue = require(j, "blue").get<LevelsChannel>();
    v = read;
}

// ------------------------------------------------------------ the adjustment

const core::AdjustmentDescriptor& LevelsAdjustment::descriptor() const
{
    static const core::AdjustmentDescriptor d{"effects.levels", EffectsStrings::r("effects.levels", "Levels"),
                                              "chart.bar.xaxis", 20, "tone"};
    return d;
}

ColorCube::Transfer LevelsAdjustment::transfer(const Parameters& parameters) const
{
    const LevelsChannel master = parameters.master.sanitized();
    const std::array<LevelsChannel, 3> own{parameters.red.sanitized(), parameters.green.sanitized(),
                                           parameters.blue.sanitized()};
    return [master, own](const ColorCube::RGB& in) {
        ColorCube::RGB out;
        for (std::size_t c = 0; c < 3; ++c) {
            // The colour's own levels first, the master's on their result.
            const float v = master.map(own[c].map(in[c]));
            out[c] = std::fmin(std::fmax(v, 0.0f), 1.0f);
        }
        return out;
    };
}

LevelsAdjustment::Parameters LevelsAdjustment::settingBlackPoint(const Parameters& parameters,
                                                                 const core::RGBAColor& picked)
{
    Parameters p = parameters;
    const auto values = components(picked);
    for (std::size_t i = 0; i < 3; ++i) {
        LevelsChannel& c = p[colorChannels[i]];
        c.inputBlack = std::round(std::min(c.inputWhite - 2, pickedUnit(values[i]) * 255));
    }
    return p;
}

LevelsAdjustment::Parameters LevelsAdjustment::settingWhitePoint(const Parameters& parameters,
                                                                 const core::RGBAColor& picked)
{
    Parameters p = parameters;
    const auto values = components(picked);
    for (std::size_t i = 0; i < 3; ++i) {
        LevelsChannel& c = p[colorChannels[i]];
        const double level = pickedUnit(values[i]) * 255;
        c.inputWhite = std::round(level > c.inputBlack + 2 ? level : c.inputBlack + 2);
    }
    return p;
}

LevelsAdjustment::Parameters LevelsAdjustment::settingGrayPoint(const Parameters& parameters,
                                                                const core::RGBAColor& picked)
{
    Parameters p = parameters;
    const auto values = components(picked);
    std::array<double, 3> v{};
    for (std::size_t i = 0; i < 3; ++i) {
        const LevelsChannel& c = p[colorChannels[i]];
        const double lo = c.inputBlack / 255, hi = c.inputWhite / 255;
        v[i] = lo < hi ? std::clamp((double(values[i]) - lo) / (hi - lo), 0.0, 1.0) : 0.5;
    }
    const double mean = (v[0] + v[1] + v[2]) / 3;
    if (!(mean > 0.001 && mean < 0.999)) return p;
    for (std::size_t i = 0; i < 3; ++i) {
        if (!(v[i] > 0.001 && v[i] < 0.999)) continue;
        // The gamma for which v^(1/gamma) equals the mean.
        p[colorChannels[i]].gamma = std::clamp(std::log(v[i]) / std::log(mean), 0.1, 9.99);
    }
    return p;
}

} // namespace tavrin::effects
