#include "Features/Paint/Commands/GradientCommand.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/Contributions.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"
#include "Core/Support/CodingErrors.h"
#include "Features/Paint/Engine/PaintCompositor.h"
#include "Features/Paint/PaintStrings.h"

#include <algorithm>
#include <cmath>

namespace tavrin::paint {

using namespace core;

namespace {

Json gradientPointJson(const PointF& p) { return Json::array({json::number(p.x), json::number(p.y)}); }

PointF gradientPointFromJson(const Json& j, const std::string& key)
{
    if (!j.is_array() || j.size() != 2) throw DecodingError::typeMismatch(key, "array of two numbers");
    return {json::toDouble(j[0], key), json::toDouble(j[1], key)};
}

template <class T>
std::vector<T> gradientListFromJson(const Json& j, const std::string& key)
{
    if (!j.is_array()) throw DecodingError::typeMismatch(key, "array");
    std::vector<T> out;
    out.reserve(j.size());
    for (const Json& element : j) out.push_back(element.get<T>());
    return out;
}

} // namespace

void to_json(Json& j, RecordedGradientStop::Role v)
{
    switch (v) {
    case RecordedGradientStop::Role::fixed: j = "fixed"; return;
    case RecordedGradientStop::Role::foreground: j = "foreground"; return;
    case RecordedGradientStop::Role::background: j = "background"; return;
    }
}

void from_json(const Json& j, RecordedGradientStop::Role& v)
{
    const std::string raw = json::toString(j, "role");
    if (raw == "fixed")
        v = RecordedGradientStop::Role::fixed;
    else if (raw == "foreground")
        v = RecordedGradientStop::Role::foreground;
    else if (raw == "background")
        v = RecordedGradientStop::Role::background;
    else
        throw DecodingError::dataCorrupted("unknown gradient stop role \"" + raw + "\"");
}

void to_json(Json& j, const RecordedGradientStop& v)
{
    Json out = Json::object();
    out["location"] = json::number(v.location);
    out["midpoint"] = json::number(v.midpoint);
    out["role"] = v.role;
    out["color"] = v.color;
    j = std::move(out);
}

void from_json(const Json& j, RecordedGradientStop& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch("RecordedGradientStop", "object");
    RecordedGradientStop r;
    r.location = json::dbl(j, "location");
    r.midpoint = json::dbl(j, "midpoint");
    r.role = json::require(j, "role").get<RecordedGradientStop::Role>();
    r.color = json::require(j, "color").get<RGBAColor>();
    v = r;
}

void to_json(Json& j, const RecordedGradientFill& v)
{
    Json out = Json::object();
    out["start"] = gradientPointJson(v.start);
    out["end"] = gradientPointJson(v.end);
    out["inFractions"] = v.inFractions;
    out["kind"] = v.kind;
    Json stops = Json::array();
    for (const RecordedGradientStop& s : v.stops) stops.push_back(s);
    out["stops"] = std::move(stops);
    Json alphaStops = Json::array();
    for (const GradientAlphaStop& s : v.alphaStops) alphaStops.push_back(s);
    out["alphaStops"] = std::move(alphaStops);
    out["reverse"] = v.reverse;
    out["dither"] = v.dither;
    out["blendMode"] = v.blendMode;
    out["opacity"] = json::number(v.opacity);
    j = std::move(out);
}

void from_json(const Json& j, RecordedGradientFill& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch("RecordedGradientFill", "object");
    RecordedGradientFill r;
    r.start = gradientPointFromJson(json::require(j, "start"), "start");
    r.end = gradientPointFromJson(json::require(j, "end"), "end");
    r.inFractions = json::boolean(j, "inFractions");
    r.kind = json::require(j, "kind").get<GradientKind>();
    r.stops = gradientListFromJson<RecordedGradientStop>(json::require(j, "stops"), "stops");
    r.alphaStops = gradientListFromJson<GradientAlphaStop>(json::require(j, "alphaStops"), "alphaStops");
    r.reverse = json::boolean(j, "reverse");
    r.dither = json::boolean(j, "dither");
    r.blendMode = json::require(j, "blendMode").get<LayerBlendMode>();
    r.opacity = json::flt(j, "opacity");
    v = std::move(r);
}

namespace GradientCommand {

namespace {

bool gradientNeverEnabled(CommandContext&) { return false; }

Task<void> gradientPerformsNothing(CommandContext&) { co_return; }

Task<void> gradientReplayBody(RecordedGradientFill record, LayerID layer, RGBAColor foreground, RGBAColor background,
                              DocumentState& state, EditContext& edit)
{
    const PixelSize canvas = state.canvas.size;
    const GradientSpec gradient = spec(record, canvas, foreground, background);
    PaintFillSource source = PaintFillSource::image(gradient.image(PixelRect(canvas), canvas.height));
    // An empty work region (a selection beside the canvas) paints nothing and
    // is no failure: the step simply has nothing to change.
    co_await PaintCompositor::composite(std::move(source), record.blendMode, record.opacity, state.selection, layer,
                                        state, edit);
}

} // namespace

void registerIn(FeatureRegistry& registry)
{
    registry.registerCommand(CommandDescriptor(std::string(commandID),
                                               PaintStrings::r("paint.cmd.gradient", "Gradient"),
                                               std::string("square.lefthalf.filled"), std::nullopt, {}, {},
                                               gradientNeverEnabled, replay, gradientPerformsNothing));
}

GradientSpec spec(const RecordedGradientFill& record, const PixelSize& canvas, const RGBAColor& foreground,
                  const RGBAColor& background)
{
    GradientSpec result;
    if (record.inFractions) {
        const double w = double(canvas.width), h = double(canvas.height);
        result.start = {record.start.x * w, record.start.y * h};
        result.end = {record.end.x * w, record.end.y * h};
    } else {
        result.start = record.start;
        result.end = record.end;
    }

    std::vector<GradientColorStop> colorStops;
    colorStops.reserve(record.stops.size());
    for (const RecordedGradientStop& stop : record.stops) {
        RGBAColor color = stop.color;
        if (stop.role == RecordedGradientStop::Role::foreground) color = foreground;
        if (stop.role == RecordedGradientStop::Role::background) color = background;
        // The stop's constructor limits the location and the midpoint.
        colorStops.emplace_back(stop.location, stop.midpoint, color);
    }
    const GradientDefinition definition(Uuid::random(), "", std::move(colorStops), record.alphaStops, false, false);

    std::vector<GradientRamp::Sample> samples(GradientRamp::sampleCount);
    for (std::size_t i = 0; i < GradientRamp::sampleCount; ++i) {
        const double p = std::clamp(double(i) / double(GradientRamp::sampleCount - 1), 0.0, 1.0);
        // The definition always has a colour stop, so the foreground given
        // here is never used; alpha is 1 without opacity stops.
        const RGBAColor c = definition.colorAt(p, RGBAColor::black, RGBAColor::black);
        samples[i] = {c.r, c.g, c.b, std::clamp(c.a, 0.0f, 1.0f)};
    }
    result.kind = record.kind;
    result.from = RGBAColor::black;
    result.to = RGBAColor::white;
    result.reverse = record.reverse;
    result.dither = record.dither;
    result.ramp = std::make_shared<const GradientRamp>(std::move(samples));
    return result;
}

Task<void> replay(ActionStepContext& step)
{
    RecordedGradientFill record = step.decode<RecordedGradientFill>();
    const LayerID layer = step.layer();
    // The colours of this moment, so that a colour step earlier in the same
    // action is honoured.
    const RGBAColor foreground = step.colors ? step.colors->foreground() : RGBAColor::black;
    const RGBAColor background = step.colors ? step.colors->background() : RGBAColor::white;
    auto body = [record = std::move(record), layer, foreground, background](DocumentState& state,
                                                                             EditContext& edit) {
        return gradientReplayBody(record, layer, foreground, background, state, edit);
    };
    co_await step.update(std::move(body));
}

} // namespace GradientCommand

} // namespace tavrin::paint
