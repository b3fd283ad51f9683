#pragma once
// The pixelate filters Mosaic, Crystallize, Pointillize and Color Halftone,
// and the cell operations they draw with. Every cell grid is anchored at a
// fixed point (the filters pass the document's origin), so a partial render
// or a layer that starts elsewhere gets its cells in the same places.
//
// The cell operations, for an anchor a and a size c in image pixels:
// - pixellate: square cells of edge c with corners at a + (i, j) · c; every
//   pixel takes the source pixel under its cell's centre.
// - crystallize: one seed in every square of edge c (anchored as above), at
//   a + (i + u, j + v) · c where u and v are the random generator's red and
//   green at (i, j); every pixel takes the source pixel under the seed nearest
//   to its centre (the first in scan order on a tie).
// - pointillize: the same seeds on squares of edge 2c, each the centre of a
//   dot of radius c; a pixel inside a dot takes the source pixel under the
//   nearest dot's seed, a pixel in no dot is white.
// - CMYK halftone of cell width w, angle θ and sharpness k: cyan, magenta,
//   yellow and black are 1 − r, 1 − g, 1 − b and their minimum, the black
//   taken out of the three colours by half (grey component 1, under-colour
//   removal 0.5). Each ink has its own square screen of cell width w turned
//   by θ + 15° (cyan), θ + 75° (magenta), θ (yellow) and θ + 45° (black);
//   in every cell a round dot of area ink × w² centred on the cell, its ink
//   read under the cell's centre, its edge fading inwards over 0.5 + (1 − k)
//   × w / 2 pixels (so no ink gives no dot). Inks multiply: red = (1 − cyan
//   dot) × (1 − black dot), green with magenta, blue with yellow.
// All read the source at most 2c (Crystallize, Pointillize), c (Mosaic) or w
// (Color Halftone) away from a pixel, and a pixel's value depends only on its
// position, so tiles join without seams.
//
// Thread safety: stateless types and pure functions; any thread.
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Support/JsonFwd.h"
#include "Features/Effects/Editors/EditorBinding.h"

#include <memory>

class QWidget;

namespace tavrin::core {
class EditorContext;
}

namespace tavrin::effects {

namespace Pixelate {
/// Size v in document pixels at render scale s, limited to 1 … maximum (3
/// when not finite), then max(s × size, 1) image pixels.
double cellSize(double v, double scale, double maximum);
core::Image pixellate(const core::Image& source, const core::PointF& anchor, double c, const core::RectF& extent);
core::Image crystallize(const core::Image& source, const core::PointF& anchor, double c, const core::RectF& extent);
core::Image pointillize(const core::Image& source, const core::PointF& anchor, double c, const core::RectF& extent);
core::Image cmykHalftone(const core::Image& source, const core::PointF& anchor, double width, double angle,
                         double sharpness, const core::RectF& extent);
} // namespace Pixelate

struct MosaicParameters {
    double cellSize = 8;  ///< cell edge in document pixels, 1 … 200
    bool operator==(const MosaicParameters&) const = default;
};
struct CrystallizeParameters {
    double cellSize = 10;  ///< cell radius in document pixels, 1 … 300
    bool operator==(const CrystallizeParameters&) const = default;
};
struct PointillizeParameters {
    double cellSize = 6;  ///< dot radius in document pixels, 1 … 300
    bool operator==(const PointillizeParameters&) const = default;
};
struct ColorHalftoneParameters {
    double radius = 8;       ///< screen cell width in document pixels, 4 … 127
    double angle = 108;      ///< degrees
    double sharpness = 0.7;  ///< 0 … 1
    bool operator==(const ColorHalftoneParameters&) const = default;
};
void to_json(core::Json& j, const MosaicParameters& v);
void from_json(const core::Json& j, MosaicParameters& v);
void to_json(core::Json& j, const CrystallizeParameters& v);
void from_json(const core::Json& j, CrystallizeParameters& v);
void to_json(core::Json& j, const PointillizeParameters& v);
void from_json(const core::Json& j, PointillizeParameters& v);
void to_json(core::Json& j, const ColorHalftoneParameters& v);
void from_json(const core::Json& j, ColorHalftoneParameters& v);

/// Square cells; the alpha goes through the cells with the colours.
class MosaicFilter final : public core::TypedImageFilter<MosaicParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<MosaicParameters> parameters, std::shared_ptr<core::EditorContext> context);
    static const core::FilterDescriptor& staticDescriptor();
    const core::FilterDescriptor& descriptor() const override { return staticDescriptor(); }
    std::int64_t margin(const Parameters& parameters, double scale) const override;
    core::Image apply(const core::Image& image, const Parameters& parameters,
                      const core::FilterRenderContext& context) const override;
};

/// Polygon cells from opaque colours; the layer keeps its own alpha.
class CrystallizeFilter final : public core::TypedImageFilter<CrystallizeParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<CrystallizeParameters> parameters, std::shared_ptr<core::EditorContext> context);
    static const core::FilterDescriptor& staticDescriptor();
    const core::FilterDescriptor& descriptor() const override { return staticDescriptor(); }
    std::int64_t margin(const Parameters& parameters, double scale) const override;
    core::Image apply(const core::Image& image, const Parameters& parameters,
                      const core::FilterRenderContext& context) const override;
};

/// Dots on white from opaque colours; the layer keeps its own alpha.
class PointillizeFilter final : public core::TypedImageFilter<PointillizeParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<PointillizeParameters> parameters, std::shared_ptr<core::EditorContext> context);
    static const core::FilterDescriptor& staticDescriptor();
    const core::FilterDescriptor& descriptor() const override { return staticDescriptor(); }
    std::int64_t margin(const Parameters& parameters, double scale) const override;
    core::Image apply(const core::Image& image, const Parameters& parameters,
                      const core::FilterRenderContext& context) const override;
};

/// A CMYK halftone screen from opaque colours; the layer keeps its own alpha.
class ColorHalftoneFilter final : public core::TypedImageFilter<ColorHalftoneParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<ColorHalftoneParameters> parameters, std::shared_ptr<core::EditorContext> context);
    static const core::FilterDescriptor& staticDescriptor();
    const core::FilterDescriptor& descriptor() const override { return staticDescriptor(); }
    std::int64_t margin(const Parameters& parameters, double scale) const override;
    core::Image apply(const core::Image& image, const Parameters& parameters,
                      const core::FilterRenderContext& context) const override;
    /// The screen cell width in image pixels: radius (8 when not finite)
    /// limited to 4 … 127, times the scale, at least 1.
    static double dotWidth(const Parameters& parameters, double scale);
};

} // namespace tavrin::effects
