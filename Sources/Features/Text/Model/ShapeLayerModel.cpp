#include "Features/Text/Model/ShapeLayerModel.h"

#include "Features/Text/TextStrings.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace tavrin::text {

QPainterPath ShapeLayerModel::localPath() const
{
    QPainterPath path;
    if (kind == Kind::line) {
        path.moveTo(0, 0);
        path.lineTo(width, height);
        return path;
    }
    const QRectF rect = QRectF(0, 0, width, height).normalized();
    if (kind == Kind::ellipse) {
        path.addEllipse(rect);
        return path;
    }
    const double radius = std::min(std::max(cornerRadius, 0.0), std::min(rect.width(), rect.height()) / 2);
    if (radius > 0) path.addRoundedRect(rect, radius, radius);
    else path.addRect(rect);
    return path;
}

QPainterPath ShapeLayerModel::documentPath() const
{
    const QTransform t(transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty);
    return t.map(localPath());
}

bool ShapeLayerModel::isEmpty() const
{
    const bool strokes = stroke.has_value() && strokeWidth > 0;
    if (kind == Kind::line) return !strokes || (width == 0 && height == 0);
    return width == 0 || height == 0 || (!fill && !strokes);
}

core::RectF ShapeLayerModel::inkBounds() const
{
    if (isEmpty()) return core::RectF::null();
    const double effective = stroke && strokeWidth > 0 ? strokeWidth : 0;
    const QRectF box = documentPath().boundingRect();
    const double grow = effective / 2 + 2;
    return core::RectF{box.x(), box.y(), box.width(), box.height()}.insetBy(-grow, -grow);
}

namespace {
QColor shapeColor(const core::RGBAColor& c)
{
    if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b) || !std::isfinite(c.a))
        return QColor(Qt::black);
    return QColor::fromRgbF(c.r, c.g, c.b, std::clamp(c.a, 0.f, 1.f));
}
} // namespace

void ShapeLayerModel::draw(QPainter& painter, const QColorSpace&) const
{
    if (isEmpty()) return;
    const QPainterPath path = documentPath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, antiAlias);
    if (kind != Kind::line && fill) painter.fillPath(path, shapeColor(*fill));
    if (stroke && strokeWidth > 0) {
        QPen pen(shapeColor(*stroke), strokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        painter.strokePath(path, pen);
    }
    painter.restore();
}

ShapeLayerModel ShapeLayerModel::sanitized() const
{
    const auto clamp = [](double v, double lo, double hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0; };
    ShapeLayerModel m = *this;
    m.width = clamp(width, -maxExtent, maxExtent);
    m.height = clamp(height, -maxExtent, maxExtent);
    m.strokeWidth = clamp(strokeWidth, 0, maxStrokeWidth);
    m.cornerRadius = clamp(cornerRadius, 0, maxCornerRadius);
    m.transform = transform.limited();
    return m;
}

std::optional<ShapeLayerModel> ShapeLayerModel::transformed(const core::AffineTransform& t) const
{
    const ContentMatrix next = transform.followed(t);
    if (!next.isValid()) return std::nullopt;
    ShapeLayerModel m = *this;
    m.transform = next;
    return m;
}

const std::vector<ContentMergeField<ShapeLayerModel>>& ShapeLayerModel::mergeFields()
{
    using M = ShapeLayerModel;
    static const std::vector<ContentMergeField<M>> fields{
        {"kind", &M::kind},     {"width", &M::width},       {"height", &M::height},
        {"fill", &M::fill},     {"stroke", &M::stroke},     {"strokeWidth", &M::strokeWidth},
        {"cornerRadius", &M::cornerRadius}, {"antiAlias", &M::antiAlias}, {"transform", &M::transform},
    };
    return fields;
}

std::string ShapeLayerModel::title(Kind kind)
{
    switch (kind) {
    case Kind::rectangle: return TextStrings::s("text.shape.rectangle", "Rectangle");
    case Kind::ellipse: return TextStrings::s("text.shape.ellipse", "Ellipse");
    case Kind::line: return TextStrings::s("text.shape.line", "Line");
    }
    return {};
}

std::int64_t ShapeLayerModel::wholePixels(double value)
{
    if (!std::isfinite(value)) return 0;
    return std::int64_t(std::clamp(std::round(value), 0.0, 1e15));
}

void to_json(core::Json& j, const ShapeLayerModel& v)
{
    static const char* const kinds[] = {"rectangle", "ellipse", "line"};
    j = core::Json::object();
    j["antiAlias"] = v.antiAlias;
    j["cornerRadius"] = core::json::number(v.cornerRadius);
    if (v.fill) j["fill"] = *v.fill;
    j["height"] = core::json::number(v.height);
    j["kind"] = kinds[int(v.kind)];
    if (v.stroke) j["stroke"] = *v.stroke;
    j["strokeWidth"] = core::json::number(v.strokeWidth);
    j["transform"] = v.transform;
    j["width"] = core::json::number(v.width);
}

void from_json(const core::Json& j, ShapeLayerModel& v)
{
    if (!j.is_object()) throw core::DecodingError::typeMismatch("", "an object");
    ShapeLayerModel m;
    const std::string kind = core::json::string(j, "kind");
    if (kind == "rectangle") m.kind = ShapeLayerModel::Kind::rectangle;
    else if (kind == "ellipse") m.kind = ShapeLayerModel::Kind::ellipse;
    else if (kind == "line") m.kind = ShapeLayerModel::Kind::line;
    else throw core::DecodingError::dataCorrupted("Cannot initialize Kind from invalid String value " + kind);
    m.width = core::json::dbl(j, "width");
    m.height = core::json::dbl(j, "height");
    if (const core::Json* x = core::json::optional(j, "fill")) m.fill = x->get<core::RGBAColor>();
    if (const core::Json* x = core::json::optional(j, "stroke")) m.stroke = x->get<core::RGBAColor>();
    m.strokeWidth = core::json::dbl(j, "strokeWidth");
    m.cornerRadius = core::json::dbl(j, "cornerRadius");
    m.antiAlias = core::json::boolean(j, "antiAlias");
    m.transform = core::json::require(j, "transform").get<ContentMatrix>();
    v = std::move(m);
}

} // namespace tavrin::text
