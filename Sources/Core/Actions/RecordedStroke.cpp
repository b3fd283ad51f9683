#include "Core/Actions/RecordedStroke.h"

#include "Core/Actions/Internal/RecordedCoding.h"
#include "Core/Support/Json.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tavrin::core {

std::string_view rawValue(StrokeCoordinateSpace space)
{
    return space == StrokeCoordinateSpace::absolute ? "absolute" : "relativeToCanvas";
}

std::optional<StrokeCoordinateSpace> strokeCoordinateSpaceFromRawValue(std::string_view raw)
{
    if (raw == "absolute") return StrokeCoordinateSpace::absolute;
    if (raw == "relativeToCanvas") return StrokeCoordinateSpace::relativeToCanvas;
    return std::nullopt;
}

// ------------------------------------------------------------ brush reference

std::optional<BrushStyleRef> BrushStyleRef::make(const BrushStrokeStyle& style)
{
    const RGBAColor* color = std::get_if<RGBAColor>(&style.source.value);
    if (!color) return std::nullopt; // pixels cloned from the image cannot be described
    BrushStyleRef ref;
    ref.diameter = style.tip.diameter;
    ref.hardness = style.tip.hardness;
    ref.roundness = style.tip.roundness;
    ref.angle = style.tip.angle;
    ref.spacing = style.tip.spacing;
    if (style.tip.mask) ref.tipMaskID = style.tip.mask->id();
    ref.dynamics = style.tip.dynamics;
    ref.opacity = style.opacity;
    ref.flow = style.flow;
    ref.blendMode = style.blendMode;
    ref.mode = style.mode;
    ref.pressureSize = style.pressureSize;
    ref.pressureOpacity = style.pressureOpacity;
    ref.smoothing = style.smoothing;
    ref.hardEdgePencil = style.hardEdgePencil;
    ref.color = *color;
    return ref;
}

BrushStyleRef::Style BrushStyleRef::style(const MaskLookup* maskLookup, float diameterScale) const
{
    Style out;
    std::shared_ptr<const BrushTipMask> mask;
    if (tipMaskID) {
        if (maskLookup && *maskLookup) mask = (*maskLookup)(*tipMaskID);
        out.maskMissing = mask == nullptr;
    }
    const float factor = diameterScale > 0 ? diameterScale : 1;
    const float d = factor * diameter;
    BrushTip tip;
    tip.diameter = std::isfinite(d) ? std::clamp(d, 1.0f, BrushTip::maxDiameter) : 1.0f;
    tip.hardness = hardness;
    tip.roundness = roundness;
    tip.angle = angle;
    tip.spacing = spacing;
    tip.mask = std::move(mask);
    tip.dynamics = dynamics;
    out.style.tip = std::move(tip);
    out.style.source = StrokeSource::color(color);
    out.style.opacity = opacity;
    out.style.flow = flow;
    out.style.blendMode = blendMode;
    out.style.mode = mode;
    out.style.pressureSize = pressureSize;
    out.style.pressureOpacity = pressureOpacity;
    out.style.smoothing = smoothing;
    out.style.hardEdgePencil = hardEdgePencil;
    return out;
}

// ------------------------------------------------------------ capture and fitting

namespace {

/// A size as a divisor: sizes below 2 (0 and 1 alike) count as 1.
double divisor(std::int64_t size) { return size < 2 ? 1.0 : double(size); }

} // namespace

std::optional<RecordedStroke> RecordedStroke::make(BrushStyleRef style, RecordedTarget target, std::uint64_t seed,
                                                   StrokeCoordinateSpace coordinates, const CanvasInfo& canvas,
                                                   bool wasClippedBySelection, const std::vector<PointerSample>& rawSamples)
{
    std::vector<PointerSample> kept;
    for (std::size_t i = 0; i < rawSamples.size(); ++i) {
        const PointerSample& sample = rawSamples[i];
        bool keep = kept.empty() || i + 1 == rawSamples.size();
        if (!keep) {
            const double dx = sample.location.x - kept.back().location.x;
            const double dy = sample.location.y - kept.back().location.y;
            keep = std::sqrt(dx * dx + dy * dy) >= minSampleDistance;
        }
        if (!keep) continue;
        if (kept.size() == maxSamples) return std::nullopt; // too long; never truncated
        kept.push_back(sample);
    }
    if (coordinates == StrokeCoordinateSpace::relativeToCanvas) {
        const double w = divisor(canvas.size.width);
        const double h = divisor(canvas.size.height);
        for (PointerSample& sample : kept) {
            sample.location.x /= w;
            sample.location.y /= h;
        }
    }
    return RecordedStroke(std::move(style), std::move(target), seed, coordinates, canvas.size, wasClippedBySelection,
                          std::move(kept));
}

std::vector<PointerSample> RecordedStroke::documentSamples(const CanvasInfo& canvas) const
{
    if (coordinates == StrokeCoordinateSpace::absolute || samples.empty()) return samples;
    const double rw = divisor(canvasSize.width), rh = divisor(canvasSize.height);
    const double cw = divisor(canvas.size.width), ch = divisor(canvas.size.height);
    const double s = std::min(ch / rh, cw / rw);
    const double fittedWidth = rw * s, fittedHeight = rh * s;
    const double offsetX = (cw - fittedWidth) / 2, offsetY = (ch - fittedHeight) / 2;
    std::vector<PointerSample> out = samples;
    for (PointerSample& sample : out) {
        sample.location.x = offsetX + fittedWidth * sample.location.x;
        sample.location.y = offsetY + fittedHeight * sample.location.y;
    }
    return out;
}

double RecordedStroke::scale(const CanvasInfo& canvas) const
{
    if (coordinates == StrokeCoordinateSpace::absolute) return 1;
    return std::min(divisor(canvas.size.width) / divisor(canvasSize.width),
                    divisor(canvas.size.height) / divisor(canvasSize.height));
}

bool RecordedStroke::aspectRatioDiffers(const CanvasInfo& canvas, double tolerance) const
{
    if (coordinates == StrokeCoordinateSpace::absolute) return false;
    const double a = divisor(canvasSize.width) / divisor(canvasSize.height);
    const double b = divisor(canvas.size.width) / divisor(canvas.size.height);
    return std::fabs(a - b) / std::max(a, b) > tolerance;
}

// ------------------------------------------------------------ coded forms

void to_json(Json& j, const BrushStyleRef& v)
{
    j = Json{{"diameter", json::number(v.diameter)},
             {"hardness", json::number(v.hardness)},
             {"roundness", json::number(v.roundness)},
             {"angle", json::number(v.angle)},
             {"spacing", json::number(v.spacing)},
             {"dynamics", Json(v.dynamics)},
             {"opacity", json::number(v.opacity)},
             {"flow", json::number(v.flow)},
             {"blendMode", std::string(rawValue(v.blendMode))},
             {"mode", Json(v.mode)},
             {"pressureSize", v.pressureSize},
             {"pressureOpacity", v.pressureOpacity},
             {"smoothing", json::number(v.smoothing)},
             {"hardEdgePencil", v.hardEdgePencil},
             {"color", Json(v.color)}};
    if (v.tipMaskID) j["tipMaskID"] = *v.tipMaskID;
}

void from_json(const Json& j, BrushStyleRef& v)
{
    using recorded::inside;
    BrushStyleRef out;
    out.diameter = json::flt(j, "diameter");
    out.hardness = json::flt(j, "hardness");
    out.roundness = json::flt(j, "roundness");
    out.angle = json::flt(j, "angle");
    out.spacing = json::flt(j, "spacing");
    if (const Json* mask = json::optional(j, "tipMaskID")) {
        auto uuid = Uuid::parse(json::toString(*mask, "tipMaskID"));
        if (!uuid)
            throw DecodingError::dataCorrupted("Attempted to decode UUID from invalid UUID string.").inside("tipMaskID");
        out.tipMaskID = uuidString(*uuid);
    }
    out.dynamics = inside("dynamics", [&] { return json::require(j, "dynamics").get<BrushDynamics>(); });
    out.opacity = json::flt(j, "opacity");
    out.flow = json::flt(j, "flow");
    const std::string blendMode = json::string(j, "blendMode");
    auto mode = layerBlendModeFromRawValue(blendMode);
    if (!mode)
        throw DecodingError::dataCorrupted("Cannot initialize LayerBlendMode from invalid String value " + blendMode + ".")
            .inside("blendMode");
    out.blendMode = *mode;
    out.mode = inside("mode", [&] { return json::require(j, "mode").get<StrokeMode>(); });
    out.pressureSize = json::boolean(j, "pressureSize");
    out.pressureOpacity = json::boolean(j, "pressureOpacity");
    out.smoothing = json::flt(j, "smoothing");
    out.hardEdgePencil = json::boolean(j, "hardEdgePencil");
    out.color = inside("color", [&] { return json::require(j, "color").get<RGBAColor>(); });
    v = std::move(out);
}

void to_json(Json& j, const RecordedStroke& v)
{
    Json samples = Json::array();
    for (const PointerSample& sample : v.samples) samples.push_back(Json(sample));
    j = Json{{"style", Json(v.style)},
             {"target", Json(v.target)},
             {"seed", v.seed},
             {"coordinates", std::string(rawValue(v.coordinates))},
             {"canvasSize", Json(v.canvasSize)},
             {"wasClippedBySelection", v.wasClippedBySelection},
             {"samples", std::move(samples)}};
}

namespace {

std::uint64_t decodeSeed(const Json& j)
{
    const Json& seed = json::require(j, "seed");
    if (seed.is_number_unsigned()) return seed.get<std::uint64_t>();
    if (seed.is_number_integer()) {
        if (seed.get<std::int64_t>() >= 0) return std::uint64_t(seed.get<std::int64_t>());
    } else if (seed.is_number_float()) {
        const double d = seed.get<double>();
        if (d >= 0 && d < 18446744073709551616.0 && d == std::trunc(d)) return std::uint64_t(d);
    } else {
        throw DecodingError::typeMismatch("seed", "an integer");
    }
    throw DecodingError::dataCorrupted("Number " + seed.dump() + " is not representable in UInt64.").inside("seed");
}

} // namespace

void from_json(const Json& j, RecordedStroke& v)
{
    using recorded::inside;
    RecordedStroke out;
    out.style = inside("style", [&] { return json::require(j, "style").get<BrushStyleRef>(); });
    out.target = inside("target", [&] { return json::require(j, "target").get<RecordedTarget>(); });
    out.seed = decodeSeed(j);
    const std::string coordinates = json::string(j, "coordinates");
    auto space = strokeCoordinateSpaceFromRawValue(coordinates);
    if (!space)
        throw DecodingError::dataCorrupted("Cannot initialize StrokeCoordinateSpace from invalid String value " +
                                           coordinates + ".")
            .inside("coordinates");
    out.coordinates = *space;
    out.canvasSize = inside("canvasSize", [&] { return json::require(j, "canvasSize").get<PixelSize>(); });
    if (const Json* clipped = json::optional(j, "wasClippedBySelection"))
        out.wasClippedBySelection = json::toBool(*clipped, "wasClippedBySelection");
    const Json& samples = json::require(j, "samples");
    if (!samples.is_array()) throw DecodingError::typeMismatch("samples", "an array");
    out.samples.reserve(samples.size());
    inside("samples", [&] {
        for (std::size_t i = 0; i < samples.size(); ++i)
            out.samples.push_back(inside(recorded::indexComponent(i), [&] { return samples[i].get<PointerSample>(); }));
        return 0;
    });
    v = std::move(out);
}

} // namespace tavrin::core

namespace {
inline std::size_t combine(std::size_t h, std::size_t v) { return h * 1000003u ^ v; }
inline std::size_t hashFloat(float f) { return std::hash<float>{}(f == 0 ? 0.0f : f); }

std::size_t hashDynamics(const tavrin::core::BrushDynamics& d)
{
    std::size_t h = hashFloat(d.sizeJitter);
    h = combine(h, hashFloat(d.minSizeFactor));
    h = combine(h, hashFloat(d.angleJitter));
    h = combine(h, d.angleFollowsDirection ? 1u : 0u);
    h = combine(h, hashFloat(d.roundnessJitter));
    h = combine(h, hashFloat(d.minRoundnessFactor));
    h = combine(h, hashFloat(d.scatter));
    h = combine(h, d.scatterBothAxes ? 1u : 0u);
    h = combine(h, std::hash<std::int64_t>{}(d.count));
    h = combine(h, hashFloat(d.countJitter));
    return combine(h, hashFloat(d.flowJitter));
}
} // namespace

std::size_t std::hash<tavrin::core::BrushStyleRef>::operator()(const tavrin::core::BrushStyleRef& v) const noexcept
{
    std::size_t h = hashFloat(v.diameter);
    h = combine(h, hashFloat(v.hardness));
    h = combine(h, hashFloat(v.roundness));
    h = combine(h, hashFloat(v.angle));
    h = combine(h, hashFloat(v.spacing));
    h = combine(h, v.tipMaskID ? 1u + std::hash<std::string>{}(*v.tipMaskID) : 0u);
    h = combine(h, hashDynamics(v.dynamics));
    h = combine(h, hashFloat(v.opacity));
    h = combine(h, hashFloat(v.flow));
    h = combine(h, std::size_t(v.blendMode));
    h = combine(h, std::size_t(v.mode));
    h = combine(h, v.pressureSize ? 1u : 0u);
    h = combine(h, v.pressureOpacity ? 1u : 0u);
    h = combine(h, hashFloat(v.smoothing));
    h = combine(h, v.hardEdgePencil ? 1u : 0u);
    return combine(h, std::hash<tavrin::core::RGBAColor>{}(v.color));
}

std::size_t std::hash<tavrin::core::RecordedStroke>::operator()(const tavrin::core::RecordedStroke& v) const noexcept
{
    std::size_t h = std::hash<tavrin::core::BrushStyleRef>{}(v.style);
    h = combine(h, v.target.hash());
    h = combine(h, std::hash<std::uint64_t>{}(v.seed));
    h = combine(h, std::size_t(v.coordinates));
    h = combine(h, std::hash<tavrin::core::PixelSize>{}(v.canvasSize));
    h = combine(h, v.wasClippedBySelection ? 1u : 0u);
    for (const auto& sample : v.samples) h = combine(h, std::hash<tavrin::core::PointerSample>{}(sample));
    return h;
}
