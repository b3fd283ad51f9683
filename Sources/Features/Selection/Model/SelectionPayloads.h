#pragma once
// The parameters that recorded selection steps carry, stored as JSON with
// sorted keys inside the step, and how a replay places them on a canvas.
//
// Thread safety: plain values.
#include "Core/Model/CanvasInfo.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/JsonFwd.h"
#include "Features/Selection/Model/SelectionOptions.h"

#include <QPainterPath>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::selection {

/// The unit of recorded coordinates: document pixels, fractions of the canvas
/// width and height, or points of 1/72 inch at the document resolution.
enum class RecordedLengthFrame : std::uint8_t { pixels, fraction, points };

std::string_view rawValue(RecordedLengthFrame frame);
/// (x, y) in `frame` as document pixels of `canvas`.
core::PointF pixelPoint(double x, double y, RecordedLengthFrame frame, const core::CanvasInfo& canvas);

struct RecordedWandClick {
    double x = 0;
    double y = 0;
    RecordedLengthFrame frame = RecordedLengthFrame::pixels;
    std::int64_t tolerance = 32;
    bool antiAlias = true;
    std::optional<bool> contiguous;
    std::optional<bool> sampleAllLayers;
    SelectionModeOption mode = SelectionModeOption::newSelection;

    /// The click in document pixels; none when a coordinate is not finite.
    std::optional<core::PointF> point(const core::CanvasInfo& canvas) const;
    bool operator==(const RecordedWandClick&) const = default;
};

struct RecordedGrow {
    std::optional<std::int64_t> tolerance;
    bool operator==(const RecordedGrow&) const = default;
};

struct RecordedModification {
    double value = 0;
    bool operator==(const RecordedModification&) const = default;
};

struct RecordedSavedSelection {
    std::string name;
    bool intoExisting = false;
    SelectionModeOption mode = SelectionModeOption::newSelection;
    bool operator==(const RecordedSavedSelection&) const = default;
};

struct RecordedChannelName {
    std::string name;
    bool operator==(const RecordedChannelName&) const = default;
};

struct RecordedLoadSelection {
    std::string name;
    SelectionModeOption mode = SelectionModeOption::newSelection;
    bool operator==(const RecordedLoadSelection&) const = default;
};

struct RecordedEditTarget {
    enum class Kind : std::uint8_t { layerPixels, layerMask };
    Kind kind = Kind::layerPixels;
    bool operator==(const RecordedEditTarget&) const = default;
};

struct RecordedLayerMaskSelection {
    SelectionModeOption mode = SelectionModeOption::newSelection;
    bool operator==(const RecordedLayerMaskSelection&) const = default;
};

/// A rectangle, ellipse or polygon combined with the selection.
struct RecordedShapeSelection {
    enum class Shape : std::uint8_t { rectangle, ellipse, polygon };
    struct Point {
        double x = 0;
        double y = 0;
        bool operator==(const Point&) const = default;
    };
    Shape shape = Shape::rectangle;
    std::vector<Point> points;
    RecordedLengthFrame frame = RecordedLengthFrame::pixels;
    bool antiAlias = true;
    SelectionModeOption mode = SelectionModeOption::newSelection;

    /// The closed outline in document pixels; none when it is no usable shape.
    std::optional<QPainterPath> path(const core::CanvasInfo& canvas) const;
    bool operator==(const RecordedShapeSelection&) const = default;
};

/// An offset by which the selection is moved.
struct RecordedSelectionOffset {
    double dx = 0;
    double dy = 0;
    RecordedLengthFrame frame = RecordedLengthFrame::pixels;

    /// Whole pixels, halves away from zero; a value that is not finite is 0 and
    /// the result stays within the document's coordinate limit.
    std::pair<std::int64_t, std::int64_t> pixels(const core::CanvasInfo& canvas) const;
    bool operator==(const RecordedSelectionOffset&) const = default;
};

void to_json(core::Json& j, RecordedLengthFrame v);
void from_json(const core::Json& j, RecordedLengthFrame& v);
void to_json(core::Json& j, const RecordedWandClick& v);
void from_json(const core::Json& j, RecordedWandClick& v);
void to_json(core::Json& j, const RecordedGrow& v);
void from_json(const core::Json& j, RecordedGrow& v);
void to_json(core::Json& j, const RecordedModification& v);
void from_json(const core::Json& j, RecordedModification& v);
void to_json(core::Json& j, const RecordedSavedSelection& v);
void from_json(const core::Json& j, RecordedSavedSelection& v);
void to_json(core::Json& j, const RecordedChannelName& v);
void from_json(const core::Json& j, RecordedChannelName& v);
void to_json(core::Json& j, const RecordedLoadSelection& v);
void from_json(const core::Json& j, RecordedLoadSelection& v);
void to_json(core::Json& j, const RecordedEditTarget& v);
void from_json(const core::Json& j, RecordedEditTarget& v);
void to_json(core::Json& j, const RecordedLayerMaskSelection& v);
void from_json(const core::Json& j, RecordedLayerMaskSelection& v);
void to_json(core::Json& j, const RecordedShapeSelection& v);
void from_json(const core::Json& j, RecordedShapeSelection& v);
void to_json(core::Json& j, const RecordedSelectionOffset& v);
void from_json(const core::Json& j, RecordedSelectionOffset& v);

} // namespace tavrin::selection
