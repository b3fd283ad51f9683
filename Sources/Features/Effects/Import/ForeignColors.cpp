#include "Features/Effects/Import/ForeignColors.h"

#include "Features/Effects/Import/Internal/ForeignText.h"

#include <algorithm>
#include <cmath>

namespace tavrin::effects::EffectsActionMappings {

namespace {

using core::ForeignObject;
using core::ForeignValue;

double foreignClamp01(double v)
{
    if (!std::isfinite(v) || v <= 0) return 0;
    return v > 1 ? 1 : v;
}

core::RGBAColor foreignOpaque(double r, double g, double b)
{
    return {float(foreignClamp01(r)), float(foreignClamp01(g)), float(foreignClamp01(b)), 1.0f};
}

/// The sRGB transfer curve, mirrored for negative values; non-finite gives 0.
double encodedSymmetric(double x)
{
    if (!std::isfinite(x)) return 0;
    const double a = std::abs(x);
    const double e = a <= 0.0031308 ? 12.92 * a : 1.055 * std::pow(a, 1.0 / 2.4) - 0.055;
    return x < 0 ? -e : e;
}

float photoFilterEncoded(float v)
{
    if (v <= 0) return 0;
    if (v > 1) return 1;
    if (v <= 0.0031308f) return 12.92f * v;
    return 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

constexpr double foreignHalfStep = 0.5 / 255.0;

std::string colorOutsideWorkingSpace(const std::string& classID, double steps)
{
    return foreigntext::text("effects.foreign.colorOutsideWorkingSpace",
                             "The color is stored as “%1$@” and lies outside the document's working space; it is "
                             "clipped by up to %2$.1f of 255 steps per channel.",
                             {classID, steps});
}

std::string colorWithoutProfile(const std::string& classID)
{
    return foreigntext::text("effects.foreign.colorWithoutProfile",
                             "The color is given as “%@”. Without that color profile the conversion is an estimate, "
                             "so the shade may differ.",
                             {classID});
}

ForeignRefusal colorSpaceRefusal(const std::string& classID)
{
    return ForeignRefusal(foreigntext::text("effects.foreign.colorSpace",
                                            "Color model “%@” cannot be converted without a profile – the step is "
                                            "skipped instead of showing a different color.",
                                            {classID}));
}

ForeignRefusal gradientMapWithoutStops()
{
    return ForeignRefusal(foreigntext::text(
        "effects.foreign.gradientMapWithoutStops",
        "This step creates a Gradient Map layer without naming a gradient – Photoshop then uses the gradient "
        "currently selected there, which the file does not carry. Tavrin's default is black to white and would "
        "convert the image to grayscale, so the step is skipped instead."));
}

} // namespace

double ForeignColor::overshootOf(const std::array<double, 3>& encoded)
{
    double largest = 0;
    for (double v : encoded) {
        if (!std::isfinite(v)) continue;
        const double beyond = std::max(v - 1, -v);
        if (beyond >= 0) largest = std::max(largest, beyond);
    }
    return largest;
}

std::optional<ForeignColor> foreignColor(const core::ForeignObject& object)
{
    const auto numbers = [&](std::initializer_list<const char*> keys) -> std::optional<std::vector<double>> {
        std::vector<double> values;
        for (const char* key : keys) {
            const auto value = foreigntext::number(object, key);
            if (!value) return std::nullopt;
            values.push_back(*value);
        }
        return values;
    };
    const std::string& model = object.classID;
    if (model == "RGBC") {
        const auto v = numbers({"Rd  ", "Grn ", "Bl  "});
        if (!v) return std::nullopt;
        return ForeignColor{foreignOpaque((*v)[0] / 255, (*v)[1] / 255, (*v)[2] / 255), 0, false, std::nullopt};
    }
    if (model == "HSBC") {
        const auto v = numbers({"H   ", "Strt", "Brgh"});
        if (!v) return std::nullopt;
        return ForeignColor{hsbColor((*v)[0], (*v)[1], (*v)[2]), 0, false, std::nullopt};
    }
    if (model == "Grsc" || model == "GRYC") {
        const auto v = numbers({"Gry "});
        if (!v) return std::nullopt;
        const double g = foreignClamp01((*v)[0] / 100);
        return ForeignColor{foreignOpaque(g, g, g), 0, false, std::nullopt};
    }
    if (model == "LbCl") {
        const auto v = numbers({"Lmnc", "A   ", "B   "});
        if (!v) return std::nullopt;
        return labForeignColor((*v)[0], (*v)[1], (*v)[2]);
    }
    if (model == "CMYC") {
        const auto v = numbers({"Cyn ", "Mgnt", "Ylw ", "Blck"});
        if (!v) return std::nullopt;
        std::array<double, 4> ink{};
        for (std::size_t i = 0; i < 4; ++i) ink[i] = double(float(foreignClamp01((*v)[i] / 100)));
        const std::array<double, 3> rgb{1 - (ink[0] + ink[3]), 1 - (ink[1] + ink[3]), 1 - (ink[2] + ink[3])};
        return ForeignColor{foreignOpaque(rgb[0], rgb[1], rgb[2]), ForeignColor::overshootOf(rgb), true, std::nullopt};
    }
    return std::nullopt;
}

core::RGBAColor hsbColor(double h, double s, double b)
{
    double hue = 0;
    if (std::isfinite(h)) {
        hue = std::fmod(h, 360.0);
        if (hue < 0) hue += 360.0;
    }
    const double sector = hue / 60.0;
    const double S = double(float(foreignClamp01(s / 100))), V = double(float(foreignClamp01(b / 100)));
    const double C = V * S;
    const double f = sector - 2 * std::trunc(sector / 2);
    const double X = C * (1 - std::abs(f - 1));
    const double m = V - C;
    double r, g, bl;
    switch (static_cast<int>(std::trunc(sector))) {
    case 0: r = C, g = X, bl = 0; break;
    case 1: r = X, g = C, bl = 0; break;
    case 2: r = 0, g = C, bl = X; break;
    case 3: r = 0, g = X, bl = C; break;
    case 4: r = X, g = 0, bl = C; break;
    default: r = C, g = 0, bl = X; break;
    }
    return foreignOpaque(r + m, g + m, bl + m);
}

std::array<double, 3> labLinearRGB(double l, double a, double b)
{
    const double fy = (l + 16) / 116;
    const double fx = fy + a / 500;
    const double fz = fy - b / 200;
    const auto inverse = [](double t) {
        return t > 0.20689655172413793 ? t * t * t : (t - 0.13793103448275862) * 0.12841854934601665;
    };
    const double X = 0.9642 * inverse(fx);
    const double Y = inverse(fy);
    const double Z = 0.8249 * inverse(fz);
    return {3.1338561 * X - 1.6168667 * Y - 0.4906146 * Z, -0.9787684 * X + 1.9161415 * Y + 0.033454 * Z,
            0.0719453 * X - 0.2289914 * Y + 1.4052427 * Z};
}

ForeignColor labForeignColor(double l, double a, double b)
{
    if (!std::isfinite(l) || !std::isfinite(a) || !std::isfinite(b))
        return ForeignColor{core::RGBAColor::black, 0, false, std::nullopt};
    const std::array<double, 3> lin = labLinearRGB(l, a, b);
    const std::array<double, 3> encoded{encodedSymmetric(lin[0]), encodedSymmetric(lin[1]), encodedSymmetric(lin[2])};
    ForeignColor color{foreignOpaque(encoded[0], encoded[1], encoded[2]), ForeignColor::overshootOf(encoded), false, lin};
    // Huge finite inputs can overflow to infinity; such values cannot be compared with anything.
    if (!std::all_of(lin.begin(), lin.end(), [](double v) { return std::isfinite(v); }))
        color.unclippedLinear.reset();
    return color;
}

std::optional<std::string> approximation(const ForeignColor& color, const std::string& classID)
{
    if (color.isEstimate) return colorWithoutProfile(classID);
    if (color.overshoot <= foreignHalfStep) return std::nullopt;
    return colorOutsideWorkingSpace(classID, color.overshoot * 255);
}

std::optional<PhotoFilterPreset> matchingPhotoFilterPreset(const core::RGBAColor& given)
{
    constexpr double tolerance = 1.0 / 255.0 + 0.000001;
    for (PhotoFilterPreset preset : photoFilterPresets) {
        if (preset == PhotoFilterPreset::custom) continue;
        const core::RGBAColor c = color(preset);
        const float dr = std::abs(c.r - given.r), dg = std::abs(c.g - given.g), db = std::abs(c.b - given.b);
        if (double(dr) <= tolerance && double(dg) <= tolerance && double(db) <= tolerance) return preset;
    }
    return std::nullopt;
}

double photoFilterClippingSteps(const std::array<double, 3>& unclipped, const PhotoFilterParameters& parameters)
{
    const std::array<float, 3> clamped = PhotoFilterAdjustment::gains(parameters);
    const std::array<float, 3> exact = PhotoFilterAdjustment::gains(
        {float(unclipped[0]), float(unclipped[1]), float(unclipped[2])}, parameters.density,
        parameters.preserveLuminosity);
    float largest = 0;
    bool undefined = false;
    for (std::size_t c = 0; c < 3; ++c)
        for (int j = 0; j <= 255; ++j) {
            const float x = float(j) / 255.0f;
            const float lin = x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
            const float difference = std::abs(photoFilterEncoded(clamped[c] * lin) - photoFilterEncoded(exact[c] * lin));
            if (std::isnan(difference)) undefined = true;
            largest = std::max(largest, difference);
        }
    // A difference that cannot be measured counts as the whole range rather than as none.
    return undefined ? 255.0 : 255.0 * double(largest);
}

std::optional<std::string> photoFilterApproximation(const ForeignColor& color, const std::string& classID,
                                                    const PhotoFilterParameters& parameters)
{
    if (color.isEstimate) return colorWithoutProfile(classID);
    if (color.overshoot <= foreignHalfStep) return std::nullopt;
    if (!color.unclippedLinear) return colorOutsideWorkingSpace(classID, color.overshoot * 255);
    const double steps = photoFilterClippingSteps(*color.unclippedLinear, parameters);
    if (steps <= 0.5) return std::nullopt;
    return foreigntext::text("effects.foreign.colorOutsideWorkingSpaceInImage",
                             "The color is stored as “%1$@” and lies outside the document's working space. After "
                             "clipping, the filter differs by up to %2$.1f of 255 steps per channel in the image.",
                             {classID, steps});
}

ForeignReading<PhotoFilterParameters> photoFilterParameters(const core::ForeignObject& object)
{
    ForeignReading<PhotoFilterParameters> result;
    auto& p = result.parameters;
    p.preset = "warming85";
    p.customColor = core::RGBAColor(0.93f, 0.54f, 0, 1);
    p.density = 25;
    p.preserveLuminosity = true;
    if (const auto density = foreigntext::number(object, "Dnst")) p.density = *density;
    p.preserveLuminosity = foreigntext::flag(object, "PrsL").value_or(true);

    const ForeignValue* entry = object["Clr "];
    if (!entry) {
        result.reasons.push_back(foreigntext::text(
            "effects.foreign.photoFilterWithoutColor",
            "This step only names the filter density, not the filter color. Tavrin therefore uses Photoshop's "
            "default “Warming Filter (85)” – if the layer had a different color before, the tint will be wrong."));
        return result;
    }
    const ForeignObject* colorObject = entry->objectValue();
    if (!colorObject) return result;
    const auto converted = foreignColor(*colorObject);
    if (!converted) throw colorSpaceRefusal(colorObject->classID);
    if (const auto preset = matchingPhotoFilterPreset(converted->color)) {
        p.preset = std::string(rawValue(*preset));
        return result;
    }
    p.preset = std::string(rawValue(PhotoFilterPreset::custom));
    p.customColor = converted->color;
    if (auto reason = photoFilterApproximation(*converted, colorObject->classID, p))
        foreigntext::addReason(result.reasons, std::move(*reason));
    return result;
}

ForeignReading<GradientMapParameters> gradientMapParameters(const core::ForeignObject& object)
{
    ForeignReading<GradientMapParameters> result;
    result.parameters.isReversed = foreigntext::flag(object, "Rvrs").value_or(false);
    const ForeignObject* gradient = object.object("Grad");
    if (!gradient) {
        if (object["Rvrs"])
            throw ForeignRefusal(foreigntext::text(
                "effects.foreign.gradientMapWithoutGradient",
                "This step only reverses the gradient of an existing Gradient Map layer. The file does not say which "
                "gradient that is, so the step is skipped instead of reversing a made-up one."));
        throw gradientMapWithoutStops();
    }
    const ForeignValue* formValue = (*gradient)["GrdF"];
    const std::string form = formValue && formValue->kind() == ForeignValue::Kind::enumeration
                                 ? formValue->stringValue().value_or("CstS")
                                 : std::string("CstS");
    if (form != "CstS")
        throw ForeignRefusal(foreigntext::text("effects.foreign.gradientForm",
                                               "Gradient type “%@” has no color stops to read – the step is skipped "
                                               "instead of inventing a gradient.",
                                               {form}));

    std::vector<GradientMapStop> stops;
    if (const auto* list = gradient->list("Clrs")) {
        for (const ForeignValue& element : *list) {
            const ForeignObject* stop = element.objectValue();
            if (!stop) continue;
            const ForeignObject* colorObject = stop->object("Clr ");
            if (!colorObject) continue;
            const auto converted = foreignColor(*colorObject);
            if (!converted) throw colorSpaceRefusal(colorObject->classID);
            if (auto reason = approximation(*converted, colorObject->classID))
                foreigntext::addReason(result.reasons, std::move(*reason));
            double position = foreigntext::number(*stop, "Lctn").value_or(0) / 4096;
            if (std::isnan(position) || position <= 0) position = 0;
            if (position > 1) position = 1;
            double midpoint = foreigntext::number(*stop, "Mdpn").value_or(50) / 100;
            midpoint = std::isfinite(midpoint) ? std::clamp(midpoint, 0.05, 0.95) : 0.5;
            stops.push_back(GradientMapStop{core::Uuid::random(), position, converted->color, midpoint});
        }
    }
    if (stops.size() < 2) throw gradientMapWithoutStops();

    if (const auto* list = gradient->list("Trns")) {
        for (const ForeignValue& element : *list) {
            const ForeignObject* stop = element.objectValue();
            if (!stop) continue;
            const ForeignValue* value = (*stop)["Opct"];
            double opacity = 100;
            if (value) {
                if (const auto measure = value->measureValue())
                    opacity = measure->value;
                else
                    opacity = value->doubleValue().value_or(100);
            }
            if (std::abs(opacity - 100) > 0.5) {
                foreigntext::addReason(result.reasons,
                                       foreigntext::text("effects.foreign.gradientTransparency",
                                                         "The gradient also changes opacity along its length. A "
                                                         "gradient map has no opacity in Tavrin – only the colors "
                                                         "come across."));
                break;
            }
        }
    }
    result.parameters.stops = std::move(stops);
    return result;
}

} // namespace tavrin::effects::EffectsActionMappings
