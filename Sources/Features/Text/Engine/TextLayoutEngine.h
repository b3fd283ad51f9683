#pragma once
// Turns a text model into laid-out lines, measures them and draws them: the
// one place where a layer's text meets Qt's text system, so the rendered
// layer, its ink bounds and the editors share one geometry.
//
// Qt rounds a font's pixel size to whole pixels and drops letter spacing when
// laying out for a paint device, so lines are laid out without a device at a
// whole reference size and scaled into layer units: fractional sizes measure
// exactly. Every line is exactly the model's line height high.
//
// Thread safety: no shared state; every call builds its own layout. Any thread.
#include "Features/Text/Model/TextLayerModel.h"

#include "Core/Support/Geometry.h"

#include <array>
#include <vector>

class QColorSpace;
class QPainter;

namespace tavrin::text {

struct PlatformFont;

struct TextGeometry {
    /// The text's frame in layer coordinates: for point text the first
    /// baseline at y = 0 and the alignment edge at x = 0; paragraph text at (0, 0).
    core::RectF box;
    core::SizeF containerSize;
    /// Paragraph text measured for overflow only: not all text fits the box.
    bool overflow = false;
    bool usesSubstituteFont = false;
    bool operator==(const TextGeometry&) const = default;
};

namespace TextLayoutEngine {

TextGeometry geometry(const TextLayerModel& model, const PlatformFont& font, bool usesSubstitute,
                      bool measureOverflow);
/// The geometry with the model's resolved font.
TextGeometry geometry(const TextLayerModel& model, bool measureOverflow);
/// Document-space rectangle drawing can touch; null for blank text.
core::RectF inkBounds(const TextLayerModel& model);
/// The box's corners in document coordinates: top-left, top-right, bottom-right, bottom-left.
std::array<core::PointF, 4> boxCorners(const TextLayerModel& model, const TextGeometry* geometry = nullptr);
/// The caret before a UTF-16 index of the text: top point and height in layer units.
struct Caret {
    core::PointF top;
    double height = 0;
};
Caret caret(const TextLayerModel& model, int index);
/// The carets before every index 0 … length of the text, from one layout.
std::vector<Caret> carets(const TextLayerModel& model);
/// The UTF-16 index of the insertion point nearest to a point in layer units.
int index(const TextLayerModel& model, core::PointF layerPoint);
/// Draws into a painter whose coordinates are document pixels (y down).
void draw(const TextLayerModel& model, QPainter& painter, const QColorSpace& colorSpace);

} // namespace TextLayoutEngine

} // namespace tavrin::text
