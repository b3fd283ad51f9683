#pragma once
// The payload of a frame layer: a rectangle of the document that can hold one
// placed source image under a placement of its own, with a fit mode and
// mirror flags, stored as the layer's content of type "core.frame", version 1.
//
// Document space is integer pixels with y down; image space is the placed
// picture's pixel grid (origin at its top-left corner, y down). A placement
// maps image space into document space.
//
// Decoding fills defaults only; every reader applies `sanitized` afterwards,
// which brings all numbers and names within bounds without ever failing.
//
// Thread safety: plain values and pure functions; use from any thread.
#include "Core/Model/DocumentSources.h"
#include "Core/Support/Geometry.h"
#include "Core/Model/OpaqueContent.h"
#include "Core/Support/JsonFwd.h"

#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::core {

/// How a newly placed image is fitted into its frame.
enum class FrameFitMode : std::uint8_t { fill, fit, stretch, none };

namespace FrameFitModes {
inline constexpr std::array<FrameFitMode, 4> allCases = {FrameFitMode::fill, FrameFitMode::fit,
                                                          FrameFitMode::stretch, FrameFitMode::none};
std::optional<FrameFitMode> fromRawValue(std::string_view raw);
std::string_view rawValue(FrameFitMode mode);
/// The localized title ("Fill", "Fit", "Stretch", "Actual size").
std::string title(FrameFitMode mode);
} // namespace FrameFitModes

/// An affine map from image space to document space:
/// x′ = a·x + c·y + tx, y′ = b·x + d·y + ty.
struct FrameTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    FrameTransform() = default;
    FrameTransform(double a, double b, double c, double d, double tx, double ty)
        : a(a), b(b), c(c), d(d), tx(tx), ty(ty) {}
    explicit FrameTransform(const AffineTransform& t) : a(t.a), b(t.b), c(t.c), d(t.d), tx(t.tx), ty(t.ty) {}

    static FrameTransform identity() { return {}; }
    AffineTransform cg() const { return {a, b, c, d, tx, ty}; }

    /// The bounding rectangle of the mapped rectangle.
    RectF apply(const RectF& rect) const { return cg().apply(rect); }
    PointF apply(PointF point) const { return cg().apply(point); }
    /// The length of the mapped x axis, √(a² + b²).
    double scale() const;
    /// This transform, then `then`.
    FrameTransform concatenating(const AffineTransform& then) const;
    /// The image mirrored about its vertical centre line (x → imageWidth − x) before this transform.
    FrameTransform flippedHorizontally(double imageWidth) const;
    /// The image mirrored about its horizontal centre line (y → imageHeight − y) before this transform.
    FrameTransform flippedVertically(double imageHeight) const;
    /// Components finite and within ±1,200,000 (a non-finite one takes its
    /// identity value); a transform that cannot be inverted gets the identity's
    /// linear part and keeps its translation.
    FrameTransform sanitized() const;

    bool operator==(const FrameTransform&) const = default;
};

struct FrameContent {
    inline static const std::string typeID = "core.frame";
    static constexpr std::int64_t currentVersion = 1;
    /// Document pixels by which an image may fall short of a frame edge and still cover it.
    static constexpr double gapTolerance = 0.01;

    PixelRect rect;
    bool aspectLocked = true;
    double cornerRadius = 0;
    FrameFitMode fit = FrameFitMode::fill;
    std::optional<SourceID> sourceID;
    std::optional<std::string> sourceName;
    FrameTransform placement;
    bool flippedH = false;
    bool flippedV = false;
    std::optional<QUuid> placementGroup;
    std::optional<std::string> exampleAsset;
    std::optional<std::string> role;
    std::optional<double> aspectRatio;

    bool isFilled() const { return sourceID.has_value(); }
    RectF frameRect() const { return rect.rectF(); }
    /// `aspectRatio` when finite and positive, else the rectangle's width ÷ height
    /// when both are positive, else 1.
    double nominalAspect() const;

    /// A copy within the bounds every reader relies on.
    FrameContent sanitized() const;

    /// The placement of an image of `imageSize` fitted by `mode` (the record's
    /// own `fit` when absent), centred on the frame, with the flips applied.
    FrameTransform placementFor(PixelSize imageSize, std::optional<FrameFitMode> mode = std::nullopt) const;
    /// The bounding rectangle of the image (0, 0, width, height) under `placement`.
    RectF imageRect(PixelSize imageSize) const;
    /// Whether the placed image leaves part of the frame uncovered (beyond gapTolerance).
    bool leavesGap(PixelSize imageSize) const;
    /// The placement that follows a frame rectangle changing from `from` to `to`.
    static FrameTransform scaledPlacement(const FrameTransform& placement, const PixelRect& from, const PixelRect& to,
                                          FrameFitMode fit);

    /// The layer content: type "core.frame", version 1, not sanitized first.
    /// Throws EncodingError for a non-finite number.
    OpaqueContent content() const;

    bool operator==(const FrameContent&) const = default;
};

void to_json(Json& j, const FrameTransform& v);
void from_json(const Json& j, FrameTransform& v);
void to_json(Json& j, const FrameContent& v);
/// Fails with DecodingError for a missing "rect", a wrong JSON type, an unknown
/// "fit" or an incomplete "placement". JSON null counts as a missing key.
void from_json(const Json& j, FrameContent& v);

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::FrameTransform> {
    std::size_t operator()(const tavrin::core::FrameTransform& t) const noexcept;
};
template <>
struct std::hash<tavrin::core::FrameContent> {
    std::size_t operator()(const tavrin::core::FrameContent& c) const noexcept;
};
