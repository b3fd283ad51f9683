#include "Features/Selection/Model/SelectionPayloads.h"

#include "Core/Support/CodingErrors.h"
#include "Core/Support/Json.h"

#include <algorithm>
#include <cmath>

namespace tavrin::selection {

using namespace core;

namespace {

SelectionModeOption decodeMode(const Json& j) { return json::require(j, "mode").get<SelectionModeOption>(); }

std::optional<bool> optionalBool(const Json& j, const std::string& key)
{
    if (const Json* v = json::optional(j, key)) return json::toBool(*v, key);
    return std::nullopt;
}

/// "frame" when present; otherwise "relative" true reads as fraction, else pixels.
RecordedLengthFrame decodeFrame(const Json& j)
{
    if (const Json* f = json::optional(j, "frame")) return f->get<RecordedLengthFrame>();
    return optionalBool(j, "relative").value_or(false) ? RecordedLengthFrame::fraction : RecordedLengthFrame::pixels;
}

void requireObject(const Json& j, const char* type)
{
    if (!j.is_object()) throw DecodingError::typeMismatch(type, "object");
}

/// Rounded half away from zero and kept within the document's coordinate
/// limit, so that no conversion of an absurd value is undefined.
std::int64_t limitedWhole(double v)
{
    if (!std::isfinite(v)) return 0;
    const double limit = double(DocumentLimits::maxCoordinate);
    return std::int64_t(std::round(std::clamp(v, -limit, limit)));
}

} // namespace

std::string_view rawValue(RecordedLengthFrame frame)
{
    switch (frame) {
    case RecordedLengthFrame::pixels: return "pixels";
    case RecordedLengthFrame::fraction: return "fraction";
    case RecordedLengthFrame::points: return "points";
    }
    return "pixels";
}

PointF pixelPoint(double x, double y, RecordedLengthFrame frame, const CanvasInfo& canvas)
{
    switch (frame) {
    case RecordedLengthFrame::pixels: return PointF{x, y};
    case RecordedLengthFrame::fraction: return PointF{x * double(canvas.size.width), y * double(canvas.size.height)};
    case RecordedLengthFrame::points: return PointF{x * canvas.dpi / 72.0, y * canvas.dpi / 72.0};
    }
    return PointF{x, y};
}

std::optional<PointF> RecordedWandClick::point(const CanvasInfo& canvas) const
{
    const PointF p = pixelPoint(x, y, frame, canvas);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    return p;
}

std::optional<QPainterPath> RecordedShapeSelection::path(const CanvasInfo& canvas) const
{
    std::vector<PointF> converted;
    for (const Point& p : points) {
        const PointF q = pixelPoint(p.x, p.y, frame, canvas);
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) return std::nullopt;
        converted.push_back(q);
    }
    QPainterPath outline;
    if (shape == Shape::polygon) {
        if (converted.size() < 3) return std::nullopt;
        outline.moveTo(converted[0].x, converted[0].y);
        for (std::size_t i = 1; i < converted.size(); ++i) outline.lineTo(converted[i].x, converted[i].y);
        outline.closeSubpath();
        const QRectF box = outline.boundingRect();
        if (!(box.width() > 0) || !(box.height() > 0)) return std::nullopt;
        return outline;
    }
    if (converted.size() != 2) return std::nullopt;
    const double left = std::min(converted[0].x, converted[1].x);
    const double right = std::max(converted[0].x, converted[1].x);
    const double top = std::min(converted[0].y, converted[1].y);
    const double bottom = std::max(converted[0].y, converted[1].y);
    if (!(right - left > 0) || !(bottom - top > 0)) return std::nullopt;
    const QRectF box(left, top, right - left, bottom - top);
    if (shape == Shape::rectangle)
        outline.addRect(box);
    else
        outline.addEllipse(box);
    return outline;
}

std::pair<std::int64_t, std::int64_t> RecordedSelectionOffset::pixels(const CanvasInfo& canvas) const
{
    const PointF p = pixelPoint(dx, dy, frame, canvas);
    return {limitedWhole(p.x), limitedWhole(p.y)};
}

void to_json(Json& j, RecordedLengthFrame v) { j = std::string(rawValue(v)); }

void from_json(const Json& j, RecordedLengthFrame& v)
{
    const std::string raw = json::toString(j, "frame");
    for (RecordedLengthFrame f :
         {RecordedLengthFrame::pixels, RecordedLengthFrame::fraction, RecordedLengthFrame::points}) {
        if (rawValue(f) == raw) {
            v = f;
            return;
        }
    }
    throw DecodingError::dataCorrupted("Unknown length frame \"" + raw + "\"");
}

void to_json(Json& j, const RecordedWandClick& v)
{
    j = Json{{"x", json::number(v.x)},   {"y", json::number(v.y)},           {"frame", v.frame},
             {"tolerance", v.tolerance}, {"antiAlias", v.antiAlias},         {"mode", v.mode}};
    if (v.contiguous) j["contiguous"] = *v.contiguous;
    if (v.sampleAllLayers) j["sampleAllLayers"] = *v.sampleAllLayers;
}

void from_json(const Json& j, RecordedWandClick& v)
{
    requireObject(j, "RecordedWandClick");
    RecordedWandClick r;
    r.x = json::dbl(j, "x");
    r.y = json::dbl(j, "y");
    r.frame = json::require(j, "frame").get<RecordedLengthFrame>();
    r.tolerance = json::int64(j, "tolerance");
    r.antiAlias = json::boolean(j, "antiAlias");
    r.contiguous = optionalBool(j, "contiguous");
    r.sampleAllLayers = optionalBool(j, "sampleAllLayers");
    r.mode = decodeMode(j);
    v = r;
}

void to_json(Json& j, const RecordedGrow& v)
{
    j = Json::object();
    if (v.tolerance) j["tolerance"] = *v.tolerance;
}

void from_json(const Json& j, RecordedGrow& v)
{
    requireObject(j, "RecordedGrow");
    RecordedGrow r;
    if (const Json* t = json::optional(j, "tolerance")) r.tolerance = json::toInt64(*t, "tolerance");
    v = r;
}

void to_json(Json& j, const RecordedModification& v) { j = Json{{"value", json::number(v.value)}}; }

void from_json(const Json& j, RecordedModification& v)
{
    requireObject(j, "RecordedModification");
    v.value = json::dbl(j, "value");
}

void to_json(Json& j, const RecordedSavedSelection& v)
{
    j = Json{{"name", v.name}, {"intoExisting", v.intoExisting}, {"mode", v.mode}};
}

void from_json(const Json& j, RecordedSavedSelection& v)
{
    requireObject(j, "RecordedSavedSelection");
    RecordedSavedSelection r;
    r.name = json::string(j, "name");
    r.intoExisting = json::boolean(j, "intoExisting");
    r.mode = decodeMode(j);
    v = r;
}

void to_json(Json& j, const RecordedChannelName& v) { j = Json{{"name", v.name}}; }

void from_json(const Json& j, RecordedChannelName& v)
{
    requireObject(j, "RecordedChannelName");
    v.name = json::string(j, "name");
}

void to_json(Json& j, const RecordedLoadSelection& v) { j = Json{{"name", v.name}, {"mode", v.mode}}; }

void from_json(const Json& j, RecordedLoadSelection& v)
{
    requireObject(j, "RecordedLoadSelection");
    RecordedLoadSelection r;
    r.name = json::string(j, "name");
    r.mode = decodeMode(j);
    v = r;
}

void to_json(Json& j, const RecordedEditTarget& v)
{
    j = Json{{"kind", v.kind == RecordedEditTarget::Kind::layerMask ? "layerMask" : "layerPixels"}};
}

void from_json(const Json& j, RecordedEditTarget& v)
{
    requireObject(j, "RecordedEditTarget");
    const std::string raw = json::string(j, "kind");
    if (raw == "layerPixels")
        v.kind = RecordedEditTarget::Kind::layerPixels;
    else if (raw == "layerMask")
        v.kind = RecordedEditTarget::Kind::layerMask;
    else
        throw DecodingError::dataCorrupted("Unknown edit target \"" + raw + "\"");
}

void to_json(Json& j, const RecordedLayerMaskSelection& v) { j = Json{{"mode", v.mode}}; }

void from_json(const Json& j, RecordedLayerMaskSelection& v)
{
    requireObject(j, "RecordedLayerMaskSelection");
    v.mode = decodeMode(j);
}

void to_json(Json& j, const RecordedShapeSelection& v)
{
    Json points = Json::array();
    for (const auto& p : v.points) points.push_back(Json{{"x", json::number(p.x)}, {"y", json::number(p.y)}});
    const char* shape = v.shape == RecordedShapeSelection::Shape::rectangle ? "rectangle"
                        : v.shape == RecordedShapeSelection::Shape::ellipse ? "ellipse"
                                                                            : "polygon";
    j = Json{{"shape", shape}, {"points", points}, {"frame", v.frame}, {"antiAlias", v.antiAlias}, {"mode", v.mode}};
}

void from_json(const Json& j, RecordedShapeSelection& v)
{
    requireObject(j, "RecordedShapeSelection");
    RecordedShapeSelection r;
    const std::string shape = json::string(j, "shape");
    if (shape == "rectangle")
        r.shape = RecordedShapeSelection::Shape::rectangle;
    else if (shape == "ellipse")
        r.shape = RecordedShapeSelection::Shape::ellipse;
    else if (shape == "polygon")
        r.shape = RecordedShapeSelection::Shape::polygon;
    else
        throw DecodingError::dataCorrupted("Unknown shape \"" + shape + "\"");
    const Json& points = json::require(j, "points");
    if (!points.is_array()) throw DecodingError::typeMismatch("points", "array");
    for (const Json& p : points) {
        requireObject(p, "point");
        r.points.push_back({json::dbl(p, "x"), json::dbl(p, "y")});
    }
    r.frame = decodeFrame(j);
    r.antiAlias = json::boolean(j, "antiAlias");
    r.mode = decodeMode(j);
    v = std::move(r);
}

void to_json(Json& j, const RecordedSelectionOffset& v)
{
    j = Json{{"dx", json::number(v.dx)}, {"dy", json::number(v.dy)}, {"frame", v.frame}};
}

void from_json(const Json& j, RecordedSelectionOffset& v)
{
    requireObject(j, "RecordedSelectionOffset");
    RecordedSelectionOffset r;
    r.dx = json::dbl(j, "dx");
    r.dy = json::dbl(j, "dy");
    r.frame = decodeFrame(j);
    v = r;
}

} // namespace tavrin::selection
