#pragma once
// Small documents and a recording host for the stroke engine's tests.
#include "Core/Painting/BrushStrokeSession.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tavrin::core::testing {

struct StrokeDoc {
    DocumentState state;
    LayerID layer;
};

/// A canvas of `size` with one pixel layer whose colour grid is `color`.
inline StrokeDoc strokeDoc(PixelSize size = {512, 512}, TileGrid color = TileGrid(TileFormat::rgba16Float))
{
    LayerNode node(LayerID::make(), "layer", LayerKind::pixel());
    std::unordered_map<LayerID, LayerPixels> pixels;
    pixels[node.id] = LayerPixels{std::move(color), std::nullopt};
    const LayerID id = node.id;
    return {DocumentState(CanvasInfo(size, {}, 72), {node}, pixels), id};
}

inline BrushStrokeStyle roundStyle(float diameter, float hardness = 1, float spacing = 0.25f)
{
    BrushStrokeStyle style;
    style.tip.diameter = diameter;
    style.tip.hardness = hardness;
    style.tip.spacing = spacing;
    style.source = StrokeSource::color(RGBAColor{1, 0, 0, 1});
    return style;
}

inline PointerSample at(double x, double y, float pressure = 1)
{
    PointerSample s;
    s.location = {x, y};
    s.pressure = pressure;
    return s;
}

/// FNV-1a over the halves of every tile of a grid in coordinate order, with
/// the fill and solid values: equal pixels give equal hashes.
inline std::uint64_t gridHash(const TileGrid& grid, const PixelRect& rect)
{
    std::uint64_t h = 1469598103934665603ull;
    const RGBABuffer pixels = grid.readRGBA(rect);
    for (const Float4& p : pixels.pixels)
        for (float v : p) {
            std::uint32_t bits;
            std::memcpy(&bits, &v, 4);
            for (int k = 0; k < 4; ++k) {
                h ^= (bits >> (8 * k)) & 0xFF;
                h *= 1099511628211ull;
            }
        }
    return h;
}

/// A host that keeps a document value and counts what the stroke tells it.
class RecordingHost : public StrokeHost {
public:
    explicit RecordingHost(DocumentState state) : state(std::move(state)) {}

    const DocumentState& strokeDocumentState() const override
    {
        ++reads;
        if (reads == changeOnRead && change) change(state);
        return state;
    }
    bool isActiveStroke(const ActiveStroke& stroke) const override { return active == &stroke; }
    void strokeDisplayChanged(TileCoordSet tiles) override
    {
        displays.push_back(std::move(tiles));
        regions.emplace_back();
    }
    void strokeDisplayChanged(TileCoordSet tiles, const PixelRect& region) override
    {
        displays.push_back(std::move(tiles));
        regions.emplace_back(region);
    }
    std::int64_t effectMarginTiles(const LayerID&, const DocumentState&) const override { return margin; }
    bool strokeEndMayWaitForDisplay() const override { return mayWait; }
    bool isDisplayCatchingUp() const override { return catchingUp; }
    Task<void> waitUntilDisplayCaughtUp(std::chrono::milliseconds timeout) override
    {
        waitedFor.push_back(timeout);
        co_return;
    }
    void commitSynchronously(DocumentState committed, const std::string& title, const std::optional<std::string>&,
                             HistoryKind, std::shared_ptr<const ActionStep> step) override
    {
        state = std::move(committed);
        titles.push_back(title);
        steps.push_back(std::move(step));
    }
    void strokeFinished(const ActiveStroke& stroke) override
    {
        ++finishedCalls;
        if (active == &stroke) active = nullptr;
    }

    mutable DocumentState state;
    mutable int reads = 0;
    int changeOnRead = -1;
    std::function<void(DocumentState&)> change;
    const ActiveStroke* active = nullptr;
    std::int64_t margin = 0;
    std::vector<TileCoordSet> displays;
    /// The region told with each display change; none: whole tiles.
    std::vector<std::optional<PixelRect>> regions;
    std::vector<std::string> titles;
    std::vector<std::shared_ptr<const ActionStep>> steps;
    int finishedCalls = 0;
    bool mayWait = false;
    bool catchingUp = false;
    std::vector<std::chrono::milliseconds> waitedFor;
};

} // namespace tavrin::core::testing
