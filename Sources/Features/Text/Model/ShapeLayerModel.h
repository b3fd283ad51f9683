#pragma once
// A live shape layer: a rectangle (optionally rounded), an ellipse or a
// straight line, with an optional fill and stroke, drawn from this small
// description. Stored as the content "text.shape", version 1 ("fill" and
// "stroke" only when set). Decoding clamps nothing; `sanitized` does.
//
// Thread safety: plain value; any thread.
#include "Features/Text/Model/ContentMatrix.h"
#include "Features/Text/Model/RenderableContent.h"

#include "Core/Color/Color.h"

#include <QPainterPath>

#include <optional>
#include <string>
#include <string_view>

namespace tavrin::text {

struct ShapeLayerModel {
    enum class Kind : std::uint8_t { rectangle, ellipse, line };

    static constexpr std::string_view typeID = "text.shape";
    static constexpr std::int64_t currentVersion = 1;
    static constexpr double maxStrokeWidth = 1000;
    static constexpr double maxCornerRadius = 10000;
    static constexpr double maxExtent = 1'200'000;

    Kind kind = Kind::rectangle;
    /// Local extents; for a line the vector from its start to its end.
    double width = 0;
    double height = 0;
    std::optional<core::RGBAColor> fill;
    std::optional<core::RGBAColor> stroke;
    /// In document pixels; does not scale with `transform`.
    double strokeWidth = 0;
    double cornerRadius = 0;
    bool antiAlias = true;
    ContentMatrix transform;

    bool operator==(const ShapeLayerModel&) const = default;

    QPainterPath localPath() const;
    QPainterPath documentPath() const;
    bool isEmpty() const;
    core::RectF inkBounds() const;
    void draw(QPainter& painter, const QColorSpace& colorSpace) const;
    ShapeLayerModel sanitized() const;
    std::optional<ShapeLayerModel> transformed(const core::AffineTransform& t) const;
    static const std::vector<ContentMergeField<ShapeLayerModel>>& mergeFields();

    /// "Rectangle", "Ellipse", "Line".
    static std::string title(Kind kind);
    /// Rounded half away from zero, 0 … 10^15; 0 when not finite.
    static std::int64_t wholePixels(double value);
};

void to_json(core::Json& j, const ShapeLayerModel& v);
void from_json(const core::Json& j, ShapeLayerModel& v);

static_assert(RenderableContent<ShapeLayerModel>);

} // namespace tavrin::text
