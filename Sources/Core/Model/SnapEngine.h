#pragma once
// Snapping while the user drags on the canvas: a point or a rectangle is
// pulled to nearby guides, grid lines, edges and centres of other layers and
// the canvas edges when they lie within a small distance on screen.
//
// `SnapEngine` is a plain value holding everything needed; the layer edges
// are collected once per drag (`layerEdges`), after which snapping only
// compares numbers.
//
// Thread safety: values; use from any thread. `fromSettings` reads the
// settings store and is called on the main thread.
#include "Core/Model/DocumentState.h"
#include "Core/Model/Guides.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tavrin::core {

class SettingsStore;

/// What snapping snaps to; a set of flags stored as its raw integer.
struct SnapTargets {
    std::int64_t rawValue = 0;

    static constexpr SnapTargets none() { return {0}; }
    static constexpr SnapTargets guides() { return {1}; }
    static constexpr SnapTargets grid() { return {2}; }
    static constexpr SnapTargets layers() { return {4}; }
    static constexpr SnapTargets documentBounds() { return {8}; }
    static constexpr SnapTargets all() { return {15}; }
    bool contains(SnapTargets other) const { return (rawValue & other.rawValue) == other.rawValue; }
    SnapTargets intersection(SnapTargets other) const { return {rawValue & other.rawValue}; }
    SnapTargets removing(SnapTargets other) const { return {rawValue & ~other.rawValue}; }
    bool operator==(const SnapTargets&) const = default;
};
void to_json(Json& j, SnapTargets v);
void from_json(const Json& j, SnapTargets& v);

/// Which coordinates may snap.
struct SnapAxes {
    std::uint8_t rawValue = 3;
    static constexpr SnapAxes x() { return {1}; }
    static constexpr SnapAxes y() { return {2}; }
    static constexpr SnapAxes both() { return {3}; }
    bool contains(SnapAxes other) const { return (rawValue & other.rawValue) == other.rawValue; }
    bool operator==(const SnapAxes&) const = default;
};

/// Where a drawn snap line comes from.
enum class SnapTargetKind : std::uint8_t { guide, grid, layer, documentBounds };
/// "guide", "grid", "layer", "documentBounds".
std::string_view rawValue(SnapTargetKind kind);
void to_json(Json& j, SnapTargetKind v);
void from_json(const Json& j, SnapTargetKind& v);

/// A line snapped to: vertical is x = position (snapping an x), horizontal y = position.
struct SnapLine {
    GuideAxis axis = GuideAxis::vertical;
    double position = 0;
    SnapTargetKind kind = SnapTargetKind::guide;
    bool operator==(const SnapLine&) const = default;
};

struct SnapResult {
    /// Add to what was snapped (document pixels).
    PointF offset;
    /// At most one vertical line, then at most one horizontal line.
    std::vector<SnapLine> lines;

    bool didSnap() const { return !lines.empty(); }
    PointF applied(PointF point) const { return {point.x + offset.x, point.y + offset.y}; }
    RectF applied(const RectF& rect) const { return rect.offsetBy(offset.x, offset.y); }
    bool operator==(const SnapResult&) const = default;
};

struct SnapEngine {
    static constexpr double defaultToleranceInViewPoints = 8;

    bool isEnabled = true;
    SnapTargets targets = SnapTargets::all();
    /// Capture distance on screen.
    double toleranceInViewPoints = defaultToleranceInViewPoints;
    /// View points per document pixel.
    double zoom = 1;
    std::vector<Guide> guides;
    /// Grid spacing in document pixels; 0 or less: no grid.
    double gridSpacing = 0;
    /// Values below 1 count as 1.
    std::int64_t gridSubdivisions = 1;
    /// The canvas in document pixels; also the grid's origin.
    PixelRect canvas;
    /// Layer edges and centres, ascending.
    std::vector<double> layerEdgesX;
    std::vector<double> layerEdgesY;

    /// The tolerance divided by the zoom (a zoom that is not positive and finite counts as 1).
    double toleranceInDocumentPixels() const;
    /// The best line for one coordinate (x for vertical, y for horizontal).
    std::optional<SnapLine> nearest(double value, GuideAxis axis) const;
    SnapResult snap(PointF point, SnapAxes axes = SnapAxes::both(), bool bypass = false) const;
    SnapResult snap(const RectF& rect, SnapAxes axes = SnapAxes::both(), bool bypass = false) const;
    PointF snapped(PointF point, SnapAxes axes = SnapAxes::both(), bool bypass = false) const;

    struct Edges {
        std::vector<double> x, y;
    };
    /// Edges and centres of the visible content of every visible pixel or
    /// content layer not in `exclude`, within the canvas; sorted, each once.
    static Edges layerEdges(const DocumentState& state, const std::unordered_set<LayerID>& exclude);
    /// The engine as the user's settings configure it for a document.
    static SnapEngine fromSettings(SettingsStore& settings, const DocumentState& state, double pointsPerPixel,
                                   SnapTargets restrictedTo, const Edges& layerEdges);
};

} // namespace tavrin::core
