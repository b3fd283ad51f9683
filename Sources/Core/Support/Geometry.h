#pragma once
// Places in a document: integer pixel rectangles and sizes, tile coordinates,
// identifiers, the conversion between document space (y down, origin top-left)
// and engine space (y up, origin bottom-left), and the fixed document limits.
//
// Coordinate rule: documents, tiles and the user interface count y downwards
// from the canvas's top-left corner, while the image engine counts y upwards
// from its bottom-left corner, so a document rectangle (x, y, w, h) on a canvas
// H pixels high is the engine rectangle (x, H − y − h, w, h), and nothing else
// changes between the two.
//
// Rectangles are half-open. Every sum or difference of rectangle coordinates
// saturates at the signed 64-bit bounds instead of overflowing.
//
// Thread safety: plain values and free functions; use from any thread.
#include <nlohmann/json_fwd.hpp>

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class QUuid;

namespace tavrin::core {

// ------------------------------------------------------------ floating-point geometry

struct PointF {
    double x = 0, y = 0;
    bool operator==(const PointF&) const = default;
};

struct SizeF {
    double width = 0, height = 0;
    bool operator==(const SizeF&) const = default;
};

/// A rectangle in floating point. It has a null value (no rectangle at all),
/// and a negative size is read in its standardised form by minX/maxX/minY/maxY.
struct RectF {
    double x = 0, y = 0, width = 0, height = 0;

    static RectF null();
    static RectF infinite();
    bool isNull() const;
    bool isInfinite() const;
    bool isEmpty() const;  // null, or zero width or height
    double minX() const;
    double maxX() const;
    double minY() const;
    double maxY() const;
    double standardWidth() const;
    double standardHeight() const;
    RectF standardized() const;
    RectF intersected(const RectF& other) const;  // null when they do not overlap
    RectF united(const RectF& other) const;
    RectF insetBy(double dx, double dy) const;
    RectF offsetBy(double dx, double dy) const;
    bool operator==(const RectF&) const = default;
};

/// An affine transform (a, b, c, d, tx, ty) mapping (x, y) to
/// (a·x + c·y + tx, b·x + d·y + ty).
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double radians);

    bool isIdentity() const { return *this == AffineTransform{}; }
    /// `this` applied first, then `then`.
    AffineTransform concatenating(const AffineTransform& then) const;
    /// The inverse; the transform itself when it is singular.
    AffineTransform inverted() const;
    double determinant() const { return a * d - b * c; }
    PointF apply(PointF p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    /// The bounding box of the transformed rectangle.
    RectF apply(const RectF& r) const;
    bool operator==(const AffineTransform&) const = default;
};

// ------------------------------------------------------------ integer geometry

/// Signed 64-bit addition and subtraction that saturate instead of overflowing.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) noexcept;
std::int64_t saturatingSub(std::int64_t a, std::int64_t b) noexcept;

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    /// width × height; callers keep the product within 64 bits.
    std::int64_t pixelCount() const { return width * height; }
    SizeF sizeF() const { return {double(width), double(height)}; }
    bool operator==(const PixelSize&) const = default;
};

struct TileCoord;

struct PixelRect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;

    PixelRect() = default;
    PixelRect(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height)
        : x(x), y(y), width(width), height(height) {}
    explicit PixelRect(PixelSize size) : width(size.width), height(size.height) {}
    /// The smallest integer rectangle covering `rect`; (0, 0, 0, 0) for a null
    /// or non-finite rectangle. Edges are clamped into ±2^48.
    static PixelRect enclosing(const RectF& rect);

    PixelSize size() const { return {width, height}; }
    std::int64_t maxX() const { return saturatingAdd(x, width); }
    std::int64_t maxY() const { return saturatingAdd(y, height); }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    RectF rectF() const { return {double(x), double(y), double(width), double(height)}; }
    bool contains(std::int64_t px, std::int64_t py) const;
    /// Corner containment only: an empty rectangle whose corners lie inside counts.
    bool contains(const PixelRect& other) const;
    /// Absent when the rectangles do not overlap (touching edges do not overlap).
    std::optional<PixelRect> intersection(const PixelRect& other) const;
    /// An empty operand yields the other operand unchanged.
    PixelRect united(const PixelRect& other) const;
    PixelRect offsetBy(std::int64_t dx, std::int64_t dy) const;
    PixelRect insetBy(std::int64_t dx, std::int64_t dy) const;
    /// Tiles touched by the rectangle, row by row, left to right.
    std::vector<TileCoord> tileCoords() const;

    bool operator==(const PixelRect&) const = default;
};

struct TileCoord {
    static constexpr int tileSize = 256;
    std::int32_t x = 0;
    std::int32_t y = 0;

    constexpr TileCoord() = default;
    constexpr TileCoord(std::int32_t x, std::int32_t y) : x(x), y(y) {}
    /// Clamps each value into the signed 32-bit range.
    static TileCoord clamped(std::int64_t x, std::int64_t y);

    PixelRect rect() const { return {std::int64_t(x) * tileSize, std::int64_t(y) * tileSize, tileSize, tileSize}; }

    bool operator==(const TileCoord&) const = default;
    /// Row-major order.
    std::strong_ordering operator<=>(const TileCoord& o) const
    {
        if (auto c = y <=> o.y; c != 0) return c;
        return x <=> o.x;
    }
};

struct TileCoordHash {
    std::size_t operator()(const TileCoord& c) const noexcept
    {
        return std::hash<std::uint64_t>{}((std::uint64_t(std::uint32_t(c.y)) << 32) | std::uint32_t(c.x));
    }
};

using TileCoordSet = std::unordered_set<TileCoord, TileCoordHash>;

/// Every coordinate within n columns and rows of a member; the set itself
/// when n ≤ 0 or the set is empty. Sums wrap in 32 bits.
TileCoordSet grown(const TileCoordSet& set, std::int64_t n);

/// Floor division that rounds towards minus infinity.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// ------------------------------------------------------------ identifiers

/// A UUID as its 16 bytes in network order. Qt's UUID type is met only at
/// the edge (fromQt/toQt), so this header stays free of Qt.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    /// A fresh random (version 4) UUID.
    static Uuid random();
    /// Parses the 36-character text in either case; nullopt when malformed.
    static std::optional<Uuid> parse(const std::string& text);
    static Uuid fromQt(const QUuid& uuid);
    QUuid toQt() const;
    bool isNull() const { return *this == Uuid{}; }

    bool operator==(const Uuid&) const = default;
    /// The order Qt's UUIDs have: by variant, then byte by byte.
    bool operator<(const Uuid& o) const
    {
        const int v = variant(), w = o.variant();
        return v != w ? v < w : bytes < o.bytes;
    }

private:
    int variant() const;
};

struct UuidHash {
    std::size_t operator()(const Uuid& u) const noexcept;
};
/// Hash of a QUuid for the standard containers.
struct QUuidHash {
    std::size_t operator()(const QUuid& id) const noexcept;
};

/// Upper-case 36-character text of a UUID.
std::string uuidString(const Uuid& uuid);
std::string uuidString(const QUuid& uuid);
/// Parses a UUID text in either case; nullopt when malformed.
std::optional<QUuid> parseUuid(const std::string& text);

template <typename Tag>
struct Identifier {
    Uuid raw;

    Identifier() = default;
    explicit Identifier(const Uuid& raw) : raw(raw) {}
    explicit Identifier(const QUuid& raw) : raw(Uuid::fromQt(raw)) {}
    [[nodiscard]] static Identifier make() { return Identifier(Uuid::random()); }
    std::string description() const { return uuidString(raw); }
    bool operator==(const Identifier&) const = default;
    bool operator<(const Identifier& o) const { return raw < o.raw; }
};

struct LayerIDTag;
struct TileIDTag;
struct DocumentIDTag;
/// A layer's identity, unique within a document's whole tree. `LayerID::make()`
/// gives a fresh random identifier.
using LayerID = Identifier<LayerIDTag>;
using TileID = Identifier<TileIDTag>;
/// Names an open document; never stored.
using DocumentID = Identifier<DocumentIDTag>;

struct IdentifierHash {
    template <typename Tag>
    std::size_t operator()(const Identifier<Tag>& id) const noexcept { return UuidHash{}(id.raw); }
};

// ------------------------------------------------------------ document space and limits

namespace DocumentGeometry {
/// Document rectangle → engine rectangle (y up) for a canvas of `canvasHeight`.
RectF engineRect(const PixelRect& rect, std::int64_t canvasHeight);
/// Engine rectangle → document rectangle (works on the standardised rectangle).
RectF documentRect(const RectF& engineRect, std::int64_t canvasHeight);
/// The flip (x, y) → (x, h − y); its own inverse.
AffineTransform documentToEngine(std::int64_t canvasHeight);
/// A document-space transform expressed in engine space: flip, t, flip.
AffineTransform engineTransform(const AffineTransform& documentTransform, std::int64_t canvasHeight);
} // namespace DocumentGeometry

namespace DocumentLimits {
inline constexpr std::int64_t maxCanvasEdge = 300000;
inline constexpr std::int64_t maxCoordinate = 1200000;
/// A closed interval lowerBound … upperBound.
struct DoubleRange {
    double lowerBound;
    double upperBound;
    constexpr bool contains(double v) const { return v >= lowerBound && v <= upperBound; }
};
/// The resolutions a document may have, in dots per inch.
inline constexpr DoubleRange dpiRange{1, 1000000};
inline constexpr double minDPI = dpiRange.lowerBound;
inline constexpr double maxDPI = dpiRange.upperBound;
/// Physical memory in bytes / 32, read on every call.
std::int64_t maxTransformPixels();
/// All four edges finite and within ±maxCoordinate (inclusive).
bool isWithinLimits(const RectF& rect);
/// 72 for non-finite values, otherwise clamped into 1 … 1000000.
double sanitizedDPI(double dpi);
} // namespace DocumentLimits

// ------------------------------------------------------------ coded forms
void to_json(nlohmann::json& j, const PixelSize& v);
void from_json(const nlohmann::json& j, PixelSize& v);
void to_json(nlohmann::json& j, const PixelRect& v);
void from_json(const nlohmann::json& j, PixelRect& v);
void to_json(nlohmann::json& j, const TileCoord& v);
void from_json(const nlohmann::json& j, TileCoord& v);
void to_json(nlohmann::json& j, const LayerID& v);
void from_json(const nlohmann::json& j, LayerID& v);
void to_json(nlohmann::json& j, const TileID& v);
void from_json(const nlohmann::json& j, TileID& v);

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::TileCoord> : tavrin::core::TileCoordHash {};
template <typename Tag>
struct std::hash<tavrin::core::Identifier<Tag>> : tavrin::core::IdentifierHash {};
template <>
struct std::hash<tavrin::core::Uuid> : tavrin::core::UuidHash {};
template <>
struct std::hash<tavrin::core::PixelSize> {
    std::size_t operator()(const tavrin::core::PixelSize& s) const noexcept
    {
        return std::hash<std::int64_t>{}(s.width) * 1000003u ^ std::hash<std::int64_t>{}(s.height);
    }
};
template <>
struct std::hash<tavrin::core::PixelRect> {
    std::size_t operator()(const tavrin::core::PixelRect& r) const noexcept
    {
        std::size_t h = std::hash<std::int64_t>{}(r.x);
        for (auto v : {r.y, r.width, r.height}) h = h * 1000003u ^ std::hash<std::int64_t>{}(v);
        return h;
    }
};
