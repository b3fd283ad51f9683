#include "Core/IO/LayerTransfer.h"

#include "Core/Extensibility/FrameLayerHandler.h"
#include "Core/IO/LayerTransferPasteboard.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/MainThread.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace tavrin::core {

namespace {

/// 8 bytes a pixel; the product capped so that the byte count cannot overflow,
/// and half the largest value when the pixel count itself overflows.
std::int64_t bytesFor(const PixelRect& rect)
{
    if (rect.width < 1 || rect.height < 1) return 0;
    std::int64_t pixels = 0;
    if (__builtin_mul_overflow(rect.width, rect.height, &pixels)) return std::numeric_limits<std::int64_t>::max() / 2;
    return std::min<std::int64_t>(pixels, std::numeric_limits<std::int64_t>::max() / 16) * 8;
}

const LayerPixels emptyPixels{};

std::int64_t roundedDPI(double dpi)
{
    // Resolutions that are no number compare as themselves would not; count them as 0.
    return std::isfinite(dpi) ? std::llround(dpi) : 0;
}

} // namespace

// ------------------------------------------------------------ capture

LayerTransfer LayerTransfer::make(const DocumentState& state, const LayerID& layer,
                                  std::optional<DocumentID> document, std::string documentName,
                                  std::optional<PointF> grabOffset, bool includeSelection)
{
    const LayerNode* node = state.findNode(layer);
    if (!node) throw EditError::layerNotFound();
    const LayerPixels* own = state.pixels.get(layer);
    LayerPixels pixels = own ? *own : LayerPixels{};
    std::unordered_map<LayerID, LayerPixels> children;
    collectChildPixels(*node, state, children);
    std::optional<Selection> selection =
        includeSelection && !node->kind.isGroup() ? state.selection : std::nullopt;
    const PixelRect occupiedRect = occupied(*node, pixels, children, state.canvas);
    PixelRect bounds = occupiedRect;
    if (selection) {
        const std::optional<PixelRect> meet = selection->bounds.intersection(occupiedRect);
        if (!meet) throw EditError::emptySelection();
        bounds = *meet;
    }
    if (bounds.width < 1 || bounds.height < 1) throw EditError::emptySelection();
    return LayerTransfer{uuidString(Uuid::random()), document, std::move(documentName), state.canvas, *node,
                         std::move(pixels), std::move(children), std::move(selection), bounds, grabOffset};
}

void LayerTransfer::collectChildPixels(const LayerNode& node, const DocumentState& state,
                                       std::unordered_map<LayerID, LayerPixels>& into)
{
    if (!node.kind.isGroup()) return;
    for (const LayerNode& child : node.children()) {
        const LayerPixels* pixels = state.pixels.get(child.id);
        into.insert_or_assign(child.id, pixels ? *pixels : LayerPixels{});
        collectChildPixels(child, state, into);
    }
}

namespace {

std::optional<PixelRect> colourBounds(const LayerNode& node, const LayerPixels& pixels,
                                      const std::unordered_map<LayerID, LayerPixels>& children)
{
    std::optional<PixelRect> result = pixels.color ? pixels.color->tightBounds() : std::nullopt;
    if (!node.kind.isGroup()) return result;
    for (const LayerNode& child : node.children()) {
        const auto it = children.find(child.id);
        const std::optional<PixelRect> inner =
            colourBounds(child, it == children.end() ? emptyPixels : it->second, children);
        if (inner) result = result ? result->united(*inner) : *inner;
    }
    return result;
}

} // namespace

PixelRect LayerTransfer::occupied(const LayerNode& node, const LayerPixels& pixels,
                                  const std::unordered_map<LayerID, LayerPixels>& children, const CanvasInfo& canvas)
{
    const PixelRect whole = canvas.rect();
    const std::optional<PixelRect> bounds = colourBounds(node, pixels, children);
    if (!bounds || bounds->isEmpty()) return whole;
    return bounds->intersection(whole).value_or(whole);
}

LayerTransfer LayerTransfer::grabbed(PointF point) const
{
    LayerTransfer copy = *this;
    copy.grabOffset = PointF{point.x - double(contentBounds.x), point.y - double(contentBounds.y)};
    return copy;
}

ImportedDocument LayerTransfer::imported() const
{
    return ImportedDocument(canvas, {ImportedLayer(node, pixels)}, {}, childPixels, {}, {}, false);
}

std::int64_t LayerTransfer::estimatedBytes() const { return bytesFor(contentBounds); }

// ------------------------------------------------------------ store

LayerTransferStore& LayerTransferStore::shared()
{
    static LayerTransferStore store;
    return store;
}

std::string LayerTransferStore::begin(LayerTransfer transfer)
{
    assertMainThread();
    std::string token = transfer.token;
    live_.insert_or_assign(token, std::move(transfer));
    return token;
}

std::optional<LayerTransfer> LayerTransferStore::transfer(const std::string& token) const
{
    assertMainThread();
    const auto it = live_.find(token);
    if (it == live_.end()) return std::nullopt;
    return it->second;
}

void LayerTransferStore::end(const std::string& token)
{
    assertMainThread();
    live_.erase(token);
    LayerTransferPasteboard::releaseProvider(token);
}

void LayerTransferStore::endAll()
{
    assertMainThread();
    for (const auto& [token, transfer] : live_) LayerTransferPasteboard::releaseProvider(token);
    live_.clear();
}

// ------------------------------------------------------------ insertion rules

namespace LayerTransferInsert {

LocalizedString blocked()
{
    return CoreStrings::r("transfer.blocked", "The frame under the pointer is locked – nothing was inserted.");
}
std::string blockedMessage() { return blocked().resolved(); }
LocalizedString gone()
{
    return CoreStrings::r("transfer.gone", "This drag is no longer available – nothing was inserted.");
}
std::string goneMessage() { return gone().resolved(); }

DropTarget target(PointF point, const DocumentState& state)
{
    DropTarget decision = NewLayer{};
    for (const LayerNode& node : state.allNodes()) {
        const OpaqueContent* payload = node.kind.kind() == LayerKind::Case::content ? node.kind.payload() : nullptr;
        if (!payload || payload->typeID != FrameContent::typeID || payload->version > FrameContent::currentVersion)
            continue;
        const std::optional<FrameContent> frame = FrameLayerHandler::content(&node);
        if (!frame) continue;
        if (!state.isEffectivelyVisible(node.id)) continue;
        const RectF r = frame->frameRect();
        if (!(r.x <= point.x && point.x < r.x + r.width && r.y <= point.y && point.y < r.y + r.height)) continue;
        const bool locked = node.locks.contains(LayerLocks::pixels) || node.locks.contains(LayerLocks::all);
        decision = locked ? DropTarget(Blocked{node.id}) : DropTarget(NewLayer{});
    }
    return decision;
}

std::pair<std::int64_t, std::int64_t> origin(const LayerTransfer& transfer, std::optional<PointF> dropPoint,
                                             bool centered, const CanvasInfo& canvas)
{
    const double w = double(transfer.contentBounds.width);
    const double h = double(transfer.contentBounds.height);
    double x = 0, y = 0;
    if (centered || !dropPoint) {
        x = (double(canvas.size.width) - w) / 2;
        y = (double(canvas.size.height) - h) / 2;
    } else if (transfer.grabOffset) {
        x = dropPoint->x - transfer.grabOffset->x;
        y = dropPoint->y - transfer.grabOffset->y;
    } else {
        x = dropPoint->x - w / 2;
        y = dropPoint->y - h / 2;
    }
    // A point that is no number, or lies beyond any canvas, lands at the edge
    // of the coordinate range instead of overflowing.
    const auto rounded = [](double v) -> std::int64_t {
        if (std::isnan(v)) return 0;
        constexpr double limit = 9.0e18;
        return std::llround(std::clamp(v, -limit, limit));
    };
    return {rounded(x), rounded(y)};
}

LocalizedString historyTitle(const LayerTransfer& transfer, const CanvasInfo& canvas)
{
    LocalizedString base =
        CoreStrings::r("transfer.history.inserted", "Layer inserted from %@", {transfer.sourceName});
    std::vector<std::string> notes;
    if (!(transfer.canvas.profile == canvas.profile))
        notes.push_back(
            CoreStrings::s("transfer.note.profile", "converted from %@", {transfer.canvas.profile.displayName()}));
    const std::int64_t from = roundedDPI(transfer.canvas.dpi);
    const std::int64_t to = roundedDPI(canvas.dpi);
    if (from != to) notes.push_back(CoreStrings::s("transfer.note.dpi", "%lld dpi → %lld dpi", {from, to}));
    if (notes.empty()) return base;
    std::string joined;
    for (const std::string& note : notes) joined += (joined.empty() ? "" : ", ") + note;
    return CoreStrings::r("transfer.history.withNote", "%@ (%@)", {base.resolved(), joined});
}

std::string announcement(const LayerTransfer& transfer, const CanvasInfo& canvas)
{
    std::string text = CoreStrings::s("transfer.announce.inserted", "Layer %@ inserted from %@, %lld by %lld pixels",
                                      {transfer.node.name, transfer.sourceName, transfer.contentBounds.width,
                                       transfer.contentBounds.height});
    const std::int64_t from = roundedDPI(transfer.canvas.dpi);
    const std::int64_t to = roundedDPI(canvas.dpi);
    if (from != to)
        text += " " + CoreStrings::s("transfer.announce.dpi", "Pixel size kept, %lld dpi instead of %lld dpi.",
                                     {to, from});
    return text;
}

TileGrid multiply(const TileGrid& grid, const TileGrid& mask, const PixelRect& region)
{
    if (region.isEmpty()) return grid;
    const MaskBuffer weights = mask.readMask(region);
    if (grid.format() == TileFormat::r16Float) {
        MaskBuffer values = grid.readMask(region);
        for (std::size_t i = 0; i < values.values.size(); ++i) values.values[i] *= weights.values[i];
        return TileGrid::mask(0).writing(values);
    }
    RGBABuffer pixels = grid.readRGBA(region);
    for (std::size_t i = 0; i < pixels.pixels.size(); ++i)
        for (float& channel : pixels.pixels[i]) channel *= weights.values[i];
    return TileGrid(grid.format()).writing(pixels);
}

LayerTransfer cutToSelection(LayerTransfer transfer)
{
    if (!transfer.selection || !transfer.pixels.color) return transfer;
    const TileGrid& coverage = transfer.selection->mask;
    transfer.pixels.color = multiply(*transfer.pixels.color, coverage, transfer.contentBounds);
    if (transfer.pixels.mask) transfer.pixels.mask = multiply(*transfer.pixels.mask, coverage, transfer.contentBounds);
    transfer.selection.reset();
    return transfer;
}

} // namespace LayerTransferInsert

} // namespace tavrin::core
