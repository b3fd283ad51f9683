#include "Features/Effects/Adjustments/AutoAdjustments.h"

#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "Features/Effects/Engine/ColorMath.h"

#include <algorithm>
#include <cmath>

namespace tavrin::effects {

namespace {

std::vector<double> autoCountsOf(const core::Histogram::Counts& counts)
{
    return std::vector<double>(counts.begin(), counts.end());
}

std::size_t autoBinOf(float u, std::int64_t bins)
{
    if (!std::isfinite(u)) return 0;
    const auto bin = std::int64_t(std::clamp(u, 0.0f, 1.0f) * float(bins));
    return std::size_t(std::min(bin, bins - 1));
}

constexpr std::array<ToneChannel, 3> autoColorChannels{ToneChannel::red, ToneChannel::green, ToneChannel::blue};

} // namespace

ToneHistogram::ToneHistogram(const core::Histogram& histogram)
    : red(autoCountsOf(histogram.red)), green(autoCountsOf(histogram.green)), blue(autoCountsOf(histogram.blue)),
      luminance(autoCountsOf(histogram.luminance)), bins(std::int64_t(histogram.red.size())), isCentered(true)
{
}

ToneHistogram::ToneHistogram(const std::vector<float>& pixels, std::int64_t binCount)
    : bins(std::max<std::int64_t>(binCount, 1)), isCentered(false)
{
    red.assign(std::size_t(bins), 0.0);
    green = blue = luminance = red;
    std::array<std::vector<double>*, 3> channels{&red, &green, &blue};
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const float a = pixels[i + 3];
        if (!(a > 0.0001f)) continue;
        float luma = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            const float u = pixels[i + c] / a;
            (*channels[c])[autoBinOf(u, bins)] += 1;
            const float clamped = std::isnan(u) ? 0.0f : std::clamp(u, 0.0f, 1.0f);
            luma += clamped * ColorMath::luma601[c];
        }
        luminance[autoBinOf(luma, bins)] += 1;
    }
}

const std::vector<double>& ToneHistogram::operator[](ToneChannel channel) const
{
    switch (channel) {
    case ToneChannel::rgb: return luminance;
    case ToneChannel::red: return red;
    case ToneChannel::green: return green;
    case ToneChannel::blue: return blue;
    }
    return luminance;
}

namespace AutoAdjustments {

core::LocalizedString title(Kind kind)
{
    switch (kind) {
    case Kind::tone: return EffectsStrings::r("effects.auto.tone", "Auto Tone");
    case Kind::contrast: return EffectsStrings::r("effects.auto.contrast", "Auto Contrast");
    case Kind::color: return EffectsStrings::r("effects.auto.color", "Auto Color");
    }
    return EffectsStrings::r("effects.auto.tone", "Auto Tone");
}

std::optional<std::pair<double, double>> clipPoints(const std::vector<double>& counts, double clip, bool isCentered)
{
    const std::size_t n = counts.size();
    if (n < 2) return std::nullopt;
    double total = 0;
    for (double c : counts) total += c;
    const double target = clip * total;
    if (!(total > 0)) return std::nullopt;
    const double d = isCentered ? double(n - 1) : double(n);
    const auto lowerEdge = [&](std::size_t i) { return isCentered ? double(i) - 0.5 : double(i); };
    double black = 0, white = 1;
    double below = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double c = counts[i];
        if (c > 0 && target <= below + c) {
            black = std::clamp((lowerEdge(i) + (target - below) / c) / d, 0.0, 1.0);
            break;
        }
        below += c;
    }
    double above = 0;
    for (std::size_t j = n; j-- > 0;) {
        const double c = counts[j];
        if (c > 0 && target <= above + c) {
            white = std::clamp((lowerEdge(j) + 1 - (target - above) / c) / d, 0.0, 1.0);
            break;
        }
        above += c;
    }
    if (!(white - black >= smallestClipDistance)) return std::nullopt;
    return std::pair{black, white};
}

double mean(const std::vector<double>& counts, bool isCentered, const LevelsChannel& channel, bool applyGamma)
{
    const std::size_t n = counts.size();
    if (n <= 1) return 0.5;
    const LevelsChannel s = channel.sanitized();
    // Only the input range and gamma count; the output range is left out.
    LevelsChannel inputOnly = s;
    inputOnly.outputBlack = 0;
    inputOnly.outputWhite = 255;
    if (!applyGamma) inputOnly.gamma = 1;
    double sum = 0, weight = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double c = counts[i];
        if (!(c > 0)) continue;
        const double x = isCentered ? double(i) / double(n - 1) : (double(i) + 0.5) / double(n);
        sum += c * double(inputOnly.map(float(x)));
        weight += c;
    }
    return weight > 0 ? sum / weight : 0.5;
}

double gamma(double target, const std::vector<double>& counts, bool isCentered, const LevelsChannel& channel,
             int steps)
{
    const LevelsChannel s = channel.sanitized();
    const auto through = [&](double g) {
        return mean(counts, isCentered, LevelsChannel{s.inputBlack, s.inputWhite, g, 0, 255}, true);
    };
    if (target < through(0.1)) return 0.1;
    if (through(9.99) < target) return 9.99;
    double lo = 0.1, hi = 9.99;
    for (int i = 0; i < steps; ++i) {
        const double mid = (lo + hi) * 0.5;
        // A larger gamma lightens, so the mean grows with it.
        if (through(mid) < target) lo = mid;
        else hi = mid;
    }
    const double g = std::round((lo + hi) * 0.5 * 100) / 100;
    if (std::fabs(g - 1) < 0.005) return 1;
    return std::clamp(g, 0.1, 9.99);
}

LevelsParameters autoTone(const ToneHistogram& histogram, const LevelsParameters& base)
{
    LevelsParameters p = base;
    for (ToneChannel c : autoColorChannels) {
        const auto points = clipPoints(histogram[c], clipFraction, histogram.isCentered);
        if (!points) continue;
        p[c].inputBlack = 255 * points->first;
        p[c].inputWhite = 255 * points->second;
        p[c].gamma = 1;
    }
    return p;
}

LevelsParameters autoColor(const ToneHistogram& histogram, const LevelsParameters& base)
{
    LevelsParameters p = autoTone(histogram, base);
    std::array<double, 3> means{};
    for (std::size_t i = 0; i < 3; ++i) {
        const ToneChannel c = autoColorChannels[i];
        means[i] = mean(histogram[c], histogram.isCentered, p[c], false);
        if (!(means[i] > 0.001 && means[i] < 0.999)) return p;
    }
    const double target = (means[0] + means[1] + means[2]) / 3;
    if (!(target > 0.001 && target < 0.999)) return p;
    for (ToneChannel c : autoColorChannels)
        p[c].gamma = gamma(target, histogram[c], histogram.isCentered, p[c], gammaSearchSteps);
    return p;
}

LevelsParameters parameters(Kind kind, const ToneHistogram& histogram)
{
    switch (kind) {
    case Kind::tone: return autoTone(histogram, LevelsParameters());
    case Kind::contrast: {
        LevelsParameters p;
        if (const auto points = clipPoints(histogram.luminance, clipFraction, histogram.isCentered)) {
            p.master.inputBlack = 255 * points->first;
            p.master.inputWhite = 255 * points->second;
        }
        return p;
    }
    case Kind::color: return autoColor(histogram, LevelsParameters());
    }
    return LevelsParameters();
}

} // namespace AutoAdjustments

} // namespace tavrin::effects
