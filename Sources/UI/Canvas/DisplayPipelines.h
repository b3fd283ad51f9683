#pragma once
// The display's drawing functions ("pipelines") and their warm-up. Without a
// GPU the pipelines are C++ functions that paint with QPainter: the
// transparency checkerboard and the tile quads with the pixel grid. Building
// them is a cheap self-check, but it keeps its place in the launch sequence
// and still reports, so start-up traces read the same on every machine.
#include "UI/Canvas/DisplayTiles.h"

#include <QRectF>

#include <cstdint>
#include <memory>
#include <optional>

class QPainter;
class QImage;

namespace tavrin::ui {

/// Values of one frame that every drawing function reads.
struct DisplayUniforms {
    float scale[2] = {1, 1};
    float offset[2] = {0, 0};
    float canvas[4] = {0, 0, 0, 0};  ///< x0, y0, x1, y1 in document pixels
    float zoom = 1;
    float checker = 8;   ///< checker square side in drawable pixels
    float gridMinZoom = 8;
    float nearest = 0;
};

enum class SamplerFilter : std::uint8_t { linear, nearest };
struct DisplaySampler {
    SamplerFilter minification = SamplerFilter::linear;
    SamplerFilter magnification = SamplerFilter::linear;
    SamplerFilter mip = SamplerFilter::linear;
    bool operator==(const DisplaySampler&) const = default;
};

/// Paints the checkerboard over `target` (drawable pixels), squares aligned
/// to the drawable's top-left corner.
using CheckerPipeline = void (*)(QPainter& painter, const QRectF& target, const DisplayUniforms& u);
/// Paints `source` (pixels of `image`) into `target` (drawable pixels), then
/// the pixel grid over it when the zoom calls for it. `docTarget` is the same
/// quad in document pixels.
using TilePipeline = void (*)(QPainter& painter, const QRectF& target, const QRectF& docTarget, const QImage& image,
                              const QRectF& source, const DisplayUniforms& u);

struct Pipelines {
    CheckerPipeline checker = nullptr;
    TilePipeline tile = nullptr;
    DisplaySampler linear;
    DisplaySampler nearest;
};

namespace DisplayShading {
/// The checker value at a drawable pixel: 1.0 where column + row of its cell
/// is even, 0.8 where odd; the cell side is `checker`, at least 1.
float checkerValue(double x, double y, float checker);
/// Whether the pixel grid shows at this zoom.
bool showsGrid(float zoom, float gridMinZoom);
/// Which sampler a frame uses: nearest at zoom 2 and above or when the view
/// is pixel exact.
bool usesNearest(double zoom, bool pixelExact);
} // namespace DisplayShading

/// Builds the pipelines once per device, ahead of the first window.
///
/// Thread safety: any thread; the state is behind one lock, and a condition
/// variable orders a waiting renderer after the warm-up's result.
namespace PipelineWarmup {
/// Begins building for the device on a thread of its own, once per device.
void start(const std::shared_ptr<DisplayDevice>& device);
/// The device's pipelines: waits for a warm-up in progress, or builds on the
/// calling thread when none was started; none when building failed.
std::optional<Pipelines> take(const std::shared_ptr<DisplayDevice>& device);
/// How many builds ran in this process (for tests of the once-only rule).
std::int64_t compileCount();
} // namespace PipelineWarmup

} // namespace tavrin::ui
