#pragma once
// Readers that build the recorded shape selection and selection offset from
// the descriptor objects of an imported Photoshop action. Coordinates keep the
// unit Photoshop recorded (pixels, a fraction of the canvas, or points) and
// become pixels only when the step is replayed on a document.
//
// Thread safety: pure functions; any thread.
#include "Features/Selection/Model/SelectionOptions.h"
#include "Features/Selection/Model/SelectionPayloads.h"

#include <optional>
#include <string>
#include <variant>

namespace tavrin::core {
class ForeignObject;
class ForeignValue;
} // namespace tavrin::core

namespace tavrin::selection::SelectionShapeImport {

/// A coordinate read from a descriptor: its value in `frame`.
struct Number {
    double value = 0;
    RecordedLengthFrame frame = RecordedLengthFrame::pixels;
    bool operator==(const Number&) const = default;
};

/// A shape, or the reason the step cannot become one.
using ShapeResult = std::variant<RecordedShapeSelection, std::string>;

/// A measure in pixels, percent (as a fraction), points, distance or a length
/// unit (as points); none for anything else. Values that are not finite pass.
std::optional<Number> number(const core::ForeignValue* value);
/// A rectangle ("Rctn"), ellipse ("Elps") or polygon ("Plgn").
ShapeResult shape(const core::ForeignObject& object, SelectionModeOption mode, bool antiAlias);
/// A polygon from its "Pts " lists of horizontal and vertical measures.
ShapeResult polygon(const core::ForeignObject& object, SelectionModeOption mode, bool antiAlias);
/// The offset "Hrzn", "Vrtc" in one frame; none otherwise.
std::optional<RecordedSelectionOffset> offset(const core::ForeignObject& object);

/// The reason texts of the readers.
std::string reasonPolygonPoints();
std::string reasonMixedUnits();
std::string reasonEmptyShape();
/// The step sets a selection from coordinates of a class that is no shape.
std::string reasonGeometry(const std::string& classCode);

} // namespace tavrin::selection::SelectionShapeImport
