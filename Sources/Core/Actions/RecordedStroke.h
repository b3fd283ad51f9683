#pragma once
// One brush stroke as a recorded step keeps it, so that it can be painted
// again on another document: a self-contained description of the brush
// (`BrushStyleRef`), the target, the seed of the brush's random dynamics,
// the thinned pointer track, the canvas size it was recorded on, how the
// track's positions are stored, and whether a selection limited it.
//
// Coded as {"style", "target", "seed", "coordinates", "canvasSize",
// "wasClippedBySelection", "samples"}; a missing or null
// "wasClippedBySelection" reads as false.
//
// Thread safety: plain values; copy and read on any thread.
#include "Core/Actions/RecordedTarget.h"
#include "Core/Color/Color.h"
#include "Core/Extensibility/BrushStyle.h"
#include "Core/Extensibility/InputEvents.h"
#include "Core/Model/CanvasInfo.h"
#include "Core/Model/Layers.h"
#include "Core/Support/Geometry.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::core {

/// How the samples of a recorded stroke store their positions.
enum class StrokeCoordinateSpace : std::uint8_t {
    /// Document pixels of the recorded document, y down.
    absolute,
    /// Fractions of the recorded canvas (x / width, y / height).
    relativeToCanvas,
};
/// "absolute", "relativeToCanvas".
std::string_view rawValue(StrokeCoordinateSpace space);
/// None for any other text.
std::optional<StrokeCoordinateSpace> strokeCoordinateSpaceFromRawValue(std::string_view raw);

/// A brush described without pixel data; a bitmap tip is kept by its id only.
struct BrushStyleRef {
    float diameter = 0;
    float hardness = 0;
    float roundness = 1;
    float angle = 0;
    float spacing = 0;
    /// The id (upper-case UUID text) of the tip's bitmap mask; none for a round tip.
    std::optional<std::string> tipMaskID;
    BrushDynamics dynamics;
    float opacity = 1;
    float flow = 1;
    LayerBlendMode blendMode = LayerBlendMode::normal;
    StrokeMode mode = StrokeMode::paint;
    bool pressureSize = false;
    bool pressureOpacity = false;
    float smoothing = 0;
    bool hardEdgePencil = false;
    /// The paint colour.
    RGBAColor color;

    BrushStyleRef() = default;
    /// The description of `style`; none for a stroke that clones pixels from
    /// the image, which cannot be recorded.
    static std::optional<BrushStyleRef> make(const BrushStrokeStyle& style);

    /// Finds a bitmap tip by its id; none when the library no longer has it.
    using MaskLookup = std::function<std::shared_ptr<const BrushTipMask>(const std::string& id)>;
    struct Style {
        BrushStrokeStyle style;
        /// The bitmap tip could not be found; the round tip stands in.
        bool maskMissing = false;
    };
    /// The brush style again, with its diameter scaled by `diameterScale`
    /// (when above 0) and limited to 1 … 5000.
    Style style(const MaskLookup* maskLookup, float diameterScale) const;

    bool operator==(const BrushStyleRef&) const = default;
};

struct RecordedStroke {
    /// The most samples a recorded stroke keeps.
    static constexpr std::size_t maxSamples = 20000;
    /// The least distance in document pixels between two kept samples (the
    /// first and the last sample excepted).
    static constexpr double minSampleDistance = 2;

    BrushStyleRef style;
    /// A layer's pixels, a layer's mask (`maskOf`) or the selection.
    RecordedTarget target;
    /// Seed of the brush's random dynamics; a replay draws the same sequence.
    std::uint64_t seed = 0;
    StrokeCoordinateSpace coordinates = StrokeCoordinateSpace::relativeToCanvas;
    PixelSize canvasSize;
    bool wasClippedBySelection = false;
    std::vector<PointerSample> samples;

    RecordedStroke() = default;
    RecordedStroke(BrushStyleRef style, RecordedTarget target, std::uint64_t seed, StrokeCoordinateSpace coordinates,
                   PixelSize canvasSize, bool wasClippedBySelection, std::vector<PointerSample> samples)
        : style(std::move(style)), target(std::move(target)), seed(seed), coordinates(coordinates),
          canvasSize(canvasSize), wasClippedBySelection(wasClippedBySelection), samples(std::move(samples)) {}

    /// Captures a stroke from the raw samples (document coordinates): thins
    /// them, converts the positions to `coordinates`, and keeps the canvas
    /// size. None when more than `maxSamples` samples remain; nothing is cut off.
    static std::optional<RecordedStroke> make(BrushStyleRef style, RecordedTarget target, std::uint64_t seed,
                                              StrokeCoordinateSpace coordinates, const CanvasInfo& canvas,
                                              bool wasClippedBySelection, const std::vector<PointerSample>& rawSamples);

    /// The samples in the pixel coordinates of a document with `canvas`: the
    /// track scaled uniformly to fit and centred.
    std::vector<PointerSample> documentSamples(const CanvasInfo& canvas) const;
    /// The factor by which track and brush size are scaled on `canvas`.
    double scale(const CanvasInfo& canvas) const;
    /// Whether the aspect ratio of `canvas` differs from the recorded one by
    /// more than `tolerance` (relative).
    bool aspectRatioDiffers(const CanvasInfo& canvas, double tolerance) const;
    /// `canvas` has exactly the recorded size.
    bool matchesRecordedCanvas(const CanvasInfo& canvas) const { return canvas.size == canvasSize; }

    bool operator==(const RecordedStroke&) const = default;
};

void to_json(nlohmann::json& j, const BrushStyleRef& v);
/// Every key but "tipMaskID" is required.
void from_json(const nlohmann::json& j, BrushStyleRef& v);
void to_json(nlohmann::json& j, const RecordedStroke& v);
/// Throws DecodingError (with its coding path) on a missing key, a wrong
/// type, an unknown "coordinates", "mode" or "blendMode", or a seed outside
/// the unsigned 64-bit range.
void from_json(const nlohmann::json& j, RecordedStroke& v);

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::BrushStyleRef> {
    std::size_t operator()(const tavrin::core::BrushStyleRef& v) const noexcept;
};
template <>
struct std::hash<tavrin::core::RecordedStroke> {
    std::size_t operator()(const tavrin::core::RecordedStroke& v) const noexcept;
};
