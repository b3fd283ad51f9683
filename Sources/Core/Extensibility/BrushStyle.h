#pragma once
// How a brush stroke paints and into what: the records a painting tool hands
// to its tool context's `beginStroke`. The stroke engine interprets them and
// clamps where it reads them; the records keep the values they are given.
//
// Also the two brush values a tip carries: its per-dab variation
// (BrushDynamics) and an optional bitmap tip (BrushTipMask).
//
// Thread safety: plain values (a mask is immutable and shared); copy and read
// on any thread.
#include "Core/Color/Color.h"
#include "Core/Model/Layers.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/Json.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavrin::core {

/// The per-dab random variation of a brush tip. Every field is clamped on construction.
struct BrushDynamics {
    float sizeJitter = 0;           ///< 0 … 1
    float minSizeFactor = 0.1f;     ///< 0 … 1
    float angleJitter = 0;          ///< 0 … 1, a fraction of ±180°
    bool angleFollowsDirection = false;
    float roundnessJitter = 0;      ///< 0 … 1
    float minRoundnessFactor = 0.25f;  ///< 0 … 1
    float scatter = 0;              ///< 0 … 16 dab sizes
    bool scatterBothAxes = false;
    std::int64_t count = 1;         ///< 1 … 16
    float countJitter = 0;          ///< 0 … 1
    float flowJitter = 0;           ///< 0 … 1

    BrushDynamics() = default;
    /// Non-finite floats take their default, the others are limited to their range.
    BrushDynamics(float sizeJitter, float minSizeFactor, float angleJitter, bool angleFollowsDirection,
                  float roundnessJitter, float minRoundnessFactor, float scatter, bool scatterBothAxes,
                  std::int64_t count, float countJitter, float flowJitter);

    /// No variation: each dab exactly as the tip describes it.
    static BrushDynamics none() { return {}; }
    /// No jitter, no scatter, no direction, one dab per placement.
    bool isIdentity() const;

    bool operator==(const BrushDynamics&) const = default;
};
/// All eleven keys. Reading: each key on its own, a missing or unreadable key
/// takes its default; anything but an object fails.
void to_json(Json& j, const BrushDynamics& v);
void from_json(const Json& j, BrushDynamics& v);

/// An 8-bit coverage bitmap of a brush tip. Masks compare by `id` alone: two
/// masks with one id are taken to hold the same pixels.
class BrushTipMask : public std::enable_shared_from_this<BrushTipMask> {
public:
    static constexpr std::int64_t maxSide = 2048;

    /// nullptr when a side lies outside 1 … maxSide or the coverage does not
    /// hold width × height values. An original size below the size is raised to it.
    static std::shared_ptr<const BrushTipMask> make(std::string id, std::int64_t width, std::int64_t height,
                                                    std::vector<std::uint8_t> coverage,
                                                    std::optional<std::int64_t> originalWidth = std::nullopt,
                                                    std::optional<std::int64_t> originalHeight = std::nullopt);

    /// A mask from coverage of any size: a side above maxSide scales the whole
    /// image down (box means) until its longer side is maxSide, the original
    /// size being kept. nullptr when a side is below 1 or the coverage does
    /// not hold width × height values.
    static std::shared_ptr<const BrushTipMask> make(std::int64_t width, std::int64_t height,
                                                    const std::vector<std::uint8_t>& coverage, std::string id);

    /// The mask mirrored left-right (`x`) and/or top-bottom (`y`) under a new
    /// id; this very mask when neither is asked.
    std::shared_ptr<const BrushTipMask> flipped(bool x, bool y) const;
    /// The share of coverage values that are not 0.
    double inkRatio() const;

    /// Upper-case UUID text.
    const std::string& id() const { return id_; }
    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    const std::vector<std::uint8_t>& coverage() const { return coverage_; }
    std::int64_t originalWidth() const { return originalWidth_; }
    std::int64_t originalHeight() const { return originalHeight_; }

    bool operator==(const BrushTipMask& other) const { return id_ == other.id_; }

private:
    BrushTipMask() = default;
    std::string id_;
    std::int64_t width_ = 0, height_ = 0, originalWidth_ = 0, originalHeight_ = 0;
    std::vector<std::uint8_t> coverage_;
};
/// Resampling of 8-bit coverage to another size, shared by masks, stamps and
/// thumbnails. Shrinking along either axis takes box means; growing along both
/// interpolates bilinearly with pixel centres aligned. Returns W × H values in
/// 0 … 1, row-major. Sizes must be at least 1 and `source` must hold w × h bytes.
namespace BrushCoverage {
std::vector<float> resampled(const std::uint8_t* source, std::int64_t w, std::int64_t h, std::int64_t W,
                             std::int64_t H);
}

/// Keys "id", "width", "height", "coverage", "originalWidth", "originalHeight", all required.
void to_json(Json& j, const BrushTipMask& v);
/// Throws DecodingError for missing keys, wrong types and an invalid mask.
std::shared_ptr<const BrushTipMask> brushTipMaskFromJson(const Json& j);

/// The shape of one dab.
struct BrushTip {
    float diameter = 0;   ///< document pixels
    float hardness = 0;   ///< 0 soft … 1 hard
    float roundness = 1;  ///< short axis / long axis
    float angle = 0;      ///< degrees
    float spacing = 0;    ///< distance between dabs as a fraction of the dab diameter
    std::shared_ptr<const BrushTipMask> mask;  ///< none: the computed round tip
    BrushDynamics dynamics;

    static constexpr float maxDiameter = 5000;
    /// 1 for a non-finite value, otherwise the value limited to 1 … 5000.
    static float clampedDiameter(float value);

    /// The five numbers, the masks by identity (both absent or equal ids) and the dynamics.
    bool operator==(const BrushTip& other) const;
};
/// "mask" is left out when there is none; reading accepts it absent or null.
void to_json(Json& j, const BrushTip& v);
void from_json(const Json& j, BrushTip& v);

/// How a stroke combines with its target.
enum class StrokeMode : std::uint8_t { paint, erase, behind };
/// "paint", "erase", "behind"; any other text (letter case included) fails.
void to_json(Json& j, StrokeMode v);
void from_json(const Json& j, StrokeMode& v);

/// Where a sampling stroke reads pixels: one layer's own pixels, or the composite.
struct SampleSource {
    std::optional<LayerID> layer;  ///< none: the composite

    static SampleSource composite() { return {}; }
    static SampleSource ofLayer(LayerID id) { return {id}; }
    bool operator==(const SampleSource&) const = default;
};

/// What a stroke paints with: a colour, or pixels cloned from a source.
struct StrokeSource {
    struct Clone {
        SampleSource from;
        /// Document pixels between the painted point and the point it copies.
        PointF offset;
    };
    std::variant<RGBAColor, Clone> value;

    static StrokeSource color(RGBAColor c) { return {c}; }
    static StrokeSource clone(SampleSource from, PointF offset) { return {Clone{from, offset}}; }
};

/// What a stroke paints into. While the document's quick mask is active the
/// session paints into the selection whatever the target.
struct StrokeTarget {
    enum class Kind : std::uint8_t { layerPixels, layerMask, selection };
    Kind kind = Kind::selection;
    LayerID layer;  ///< for the first two kinds

    static StrokeTarget layerPixels(LayerID id) { return {Kind::layerPixels, id}; }
    static StrokeTarget layerMask(LayerID id) { return {Kind::layerMask, id}; }
    static StrokeTarget selection() { return {}; }
    bool operator==(const StrokeTarget& o) const
    {
        return kind == o.kind && (kind == Kind::selection || layer == o.layer);
    }
};

/// Everything about one stroke but its path and target.
struct BrushStrokeStyle {
    BrushTip tip;
    StrokeSource source;
    float opacity = 1;
    float flow = 1;
    LayerBlendMode blendMode = LayerBlendMode::normal;
    StrokeMode mode = StrokeMode::paint;
    bool pressureSize = false;
    bool pressureOpacity = false;
    float smoothing = 0;   ///< 0 … 0.95 as the engine reads it
    bool hardEdgePencil = false;
};

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::StrokeTarget> {
    std::size_t operator()(const tavrin::core::StrokeTarget& t) const noexcept
    {
        const std::size_t kind = std::size_t(t.kind);
        if (t.kind == tavrin::core::StrokeTarget::Kind::selection) return kind;
        return kind * 1000003u ^ tavrin::core::IdentifierHash()(t.layer);
    }
};
