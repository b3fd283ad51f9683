#include "Core/Extensibility/LayerViewModel.h"

#include "Core/Model/SourceAvailability.h"
#include "Core/Support/MainThread.h"

namespace tavrin::core {

LayerKindSummary LayerKindSummary::of(const LayerKind& kind)
{
    switch (kind.kind()) {
    case LayerKind::Case::pixel: return pixel();
    case LayerKind::Case::content: return content(kind.payload() ? kind.payload()->typeID : std::string());
    case LayerKind::Case::adjustment: return adjustment(kind.payload() ? kind.payload()->typeID : std::string());
    case LayerKind::Case::group: return group();
    }
    return pixel();
}

bool LayerViewModel::gridChanged(const std::optional<TileGrid>& grid, const std::optional<TileGrid>& previous)
{
    if (!grid) return previous.has_value();
    if (!previous) return true;
    if (grid->fill() != previous->fill()) return true;
    // Grids that still share their tile tree are unchanged; otherwise the
    // comparison skips the subtrees they share, so an untouched layer of a
    // large document costs nothing and an edited one what the edit changed.
    if (grid->tiles().sharesStorage(previous->tiles())) return grid->format() != previous->format();
    return !grid->changedTiles(*previous).empty();
}

void LayerViewModel::refresh(const LayerNode& node, const LayerPixels* pixels, const LayerPixels* previousPixels,
                             bool hasPrevious, const HandlerLookup& handlerLookup, const StatusLookup& statusLookup,
                             const std::unordered_set<SourceID>& sources)
{
    assertMainThread();
    name_.set(node.name);
    isVisible_.set(node.isVisible);
    opacity_.set(node.opacity);
    blendMode_.set(node.blendMode);
    locks_.set(node.locks);
    isClipped_.set(node.isClipped);
    mask_.set(node.mask);
    const LayerKindSummary summary = LayerKindSummary::of(node.kind);
    kind_.set(summary);
    std::set<std::string> keys;
    for (const auto& [key, value] : *node.extensions) keys.insert(key);
    extensionKeys_.set(std::move(keys));
    isMissingHandler_.set(handlerLookup ? !handlerLookup(summary) : false);

    if (node.kind.kind() == LayerKind::Case::content && node.kind.payload()) {
        const OpaqueContent& payload = *node.kind.payload();
        if (statusLookup && statusContent_ != payload) {
            statusContent_ = payload;
            auto status = SourceAvailability::withDocumentScope(sources, [&] { return statusLookup(payload); });
            contentStatus_.set(std::move(status));
        }
    } else {
        statusContent_.reset();
        contentStatus_.set(std::nullopt);
    }

    static const std::optional<TileGrid> none;
    const auto& color = pixels ? pixels->color : none;
    const auto& maskGrid = pixels ? pixels->mask : none;
    const auto& oldColor = hasPrevious && previousPixels ? previousPixels->color : none;
    const auto& oldMask = hasPrevious && previousPixels ? previousPixels->mask : none;
    if (gridChanged(color, oldColor)) pixelRevision_.mutate([](std::int64_t& r) { ++r; });
    if (gridChanged(maskGrid, oldMask)) maskRevision_.mutate([](std::int64_t& r) { ++r; });
}

std::vector<LayerTreeItem> makeLayerTree(const std::vector<LayerNode>& nodes)
{
    std::vector<LayerTreeItem> items;
    items.reserve(nodes.size());
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if (it->kind.isGroup())
            items.push_back({it->id, makeLayerTree(it->kind.children()), it->kind.isExpanded()});
        else
            items.push_back({it->id, std::nullopt, false});
    }
    return items;
}

} // namespace tavrin::core
