#pragma once
// A gradient turned into pixels: where it starts and ends on the canvas, its
// shape, its colours (two, or a ramp of 1024 samples of a many-stop
// gradient), reversal and dither. `GradientSpec::image` gives an engine image
// whose pixels are computed tile by tile, only when a render pulls them.
//
// Thread safety: gradient descriptions are plain values and ramps are immutable
// after creation; both may be read from any number of threads at once (the
// engine asks the provider for several tiles in parallel).
#include "Core/Color/Color.h"
#include "Core/Imaging/Image.h"
#include "Core/Support/Geometry.h"
#include "Features/Paint/Model/FillToolOptions.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavrin::paint {

/// The colours of a many-stop gradient as 1024 straight-alpha samples; sample
/// i is the colour at position i / 1023. Compared by identity.
class GradientRamp {
public:
    static constexpr std::size_t sampleCount = 1024;
    using Sample = std::array<float, 4>;

    /// A ramp with a new identity; throws std::invalid_argument unless there
    /// are exactly `sampleCount` samples.
    explicit GradientRamp(std::vector<Sample> values);

    const core::Uuid& id() const { return id_; }
    const std::vector<Sample>& values() const { return values_; }
    /// The straight colour at `position`, mixing the two nearest samples;
    /// sample 0 for a position that is not finite.
    Sample color(float position) const;
    /// One channel of the samples as a table of sampleCount + 1 floats whose
    /// last entry repeats the last sample, so that a lookup at position 1
    /// needs no case of its own.
    const float* channel(std::size_t c) const { return channels_.data() + c * (sampleCount + 1); }

private:
    core::Uuid id_;
    std::vector<Sample> values_;
    std::vector<float> channels_;
};

struct GradientSpec {
    /// Document pixels, y down.
    core::PointF start;
    core::PointF end;
    GradientKind kind = GradientKind::linear;
    /// Colours at positions 0 and 1 when there is no ramp (straight alpha).
    core::RGBAColor from = core::RGBAColor::black;
    core::RGBAColor to = core::RGBAColor::white;
    bool reverse = false;
    /// Noise of at most half an 8-bit step on the colour channels.
    bool dither = false;
    std::shared_ptr<const GradientRamp> ramp;

    bool operator==(const GradientSpec& o) const;

    /// The gradient over the document rectangle `region` of a canvas
    /// `canvasHeight` high, in engine space; the empty image for a region
    /// narrower or lower than one pixel.
    core::Image image(const core::PixelRect& region, std::int64_t canvasHeight) const;
    /// The position (0 … 1) at a document point; 0 everywhere when start and
    /// end coincide.
    float position(double x, double y) const;
    /// The premultiplied colour of a document pixel (sampled at its centre).
    std::array<float, 4> pixel(std::int64_t x, std::int64_t y) const;

    /// The 16-bit noise value of a pixel's dither.
    static std::uint32_t ditherHash(std::int64_t x, std::int64_t y);
    /// The dither offset of a pixel: within ±0.5 / 255.
    static float ditherNoise(std::int64_t x, std::int64_t y);
};

/// Serves the engine the pixels of a gradient description over a document region.
class GradientImageProvider {
public:
    GradientImageProvider(GradientSpec spec, const core::PixelRect& region, std::int64_t canvasHeight);
    /// Fills the engine rectangle `part` of the image, top row first.
    void operator()(const core::PixelRect& part, float* out, std::int64_t rowStride) const;

private:
    GradientSpec spec_;
    core::PixelRect region_;
    std::int64_t canvasHeight_;
};

} // namespace tavrin::paint
