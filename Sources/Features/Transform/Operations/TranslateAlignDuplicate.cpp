// Whole-pixel moves, alignment of layers, duplication under copy names and
// the subtraction of one rectangle from another.
#include "Features/Transform/Operations/TransformOps.h"

#include "Core/Support/CoreErrors.h"
#include "Features/Transform/TransformStrings.h"

#include <cmath>
#include <unordered_set>

namespace tavrin::transform::TransformOps {

using core::DocumentState;
using core::EditError;
using core::Interpolation;
using core::LayerKind;
using core::LayerNode;
using core::PixelRect;

std::string_view rawValue(AlignEdge edge)
{
    switch (edge) {
    case AlignEdge::left: return "left";
    case AlignEdge::horizontalCenter: return "horizontalCenter";
    case AlignEdge::right: return "right";
    case AlignEdge::top: return "top";
    case AlignEdge::verticalCenter: return "verticalCenter";
    case AlignEdge::bottom: return "bottom";
    }
    return "left";
}

std::optional<AlignEdge> alignEdgeFromRawValue(std::string_view raw)
{
    for (const AlignEdge edge : allAlignEdges)
        if (rawValue(edge) == raw) return edge;
    return std::nullopt;
}

core::Task<void> translate(TransformTarget target, std::int64_t dx, std::int64_t dy, bool rasterize,
                           DocumentState& state, core::EditContext& edit)
{
    if (dx == 0 && dy == 0) co_return;
    const core::AffineTransform matrix = core::AffineTransform::translation(double(dx), double(dy));
    validate(target, state, rasterize);
    if (target.isSelection()) {
        const LayerNode* node = state.findNode(target.layerID());
        if (rasterize && node && node->kind.kind() == LayerKind::Case::content
            && state.activeEditTarget == core::LayerEditTarget::pixels)
            co_await edit.rasterizeContentLayer(target.layerID(), state);
        co_await transformSelectionContent(target.layerID(), matrix, Interpolation::nearest, state, edit);
        co_return;
    }
    const LayerNode* node = state.findNode(target.layerID());
    if (!node) throw EditError::layerNotFound();
    const LayerNode copy = *node;
    co_await transformNode(copy, matrix, Interpolation::nearest, rasterize, state, edit);
}

std::pair<std::int64_t, std::int64_t> alignOffset(const PixelRect& rect, const PixelRect& reference, AlignEdge edge)
{
    auto centreOffset = [](std::int64_t from, std::int64_t fromSize, std::int64_t to, std::int64_t toSize) {
        // Half-pixel centres round down: towards the left or the top.
        const double difference = (double(to) + double(toSize) * 0.5) - (double(from) + double(fromSize) * 0.5);
        return std::int64_t(std::floor(difference));
    };
    switch (edge) {
    case AlignEdge::left: return {core::saturatingSub(reference.x, rect.x), 0};
    case AlignEdge::right: return {core::saturatingSub(reference.maxX(), rect.maxX()), 0};
    case AlignEdge::horizontalCenter: return {centreOffset(rect.x, rect.width, reference.x, reference.width), 0};
    case AlignEdge::top: return {0, core::saturatingSub(reference.y, rect.y)};
    case AlignEdge::bottom: return {0, core::saturatingSub(reference.maxY(), rect.maxY())};
    case AlignEdge::verticalCenter: return {0, centreOffset(rect.y, rect.height, reference.y, reference.height)};
    }
    return {0, 0};
}

core::Task<void> align(AlignEdge edge, DocumentState& state, core::EditContext& edit)
{
    std::vector<core::LayerID> layers;
    if (state.selectedLayerIDs.size() >= 2)
        layers = state.selectedLayerIDs;
    else if (state.activeLayerID)
        layers = {*state.activeLayerID};
    else
        throw EditError::noActiveLayer();

    // Every layer is measured on the document as it was before anything moved.
    const DocumentState start = state;
    std::vector<std::optional<PixelRect>> bounds;
    bounds.reserve(layers.size());
    for (const core::LayerID& id : layers) {
        const LayerNode* node = start.findNode(id);
        if (!node) throw EditError::layerNotFound();
        const LayerNode measured = *node;
        bounds.push_back(co_await contentBounds(measured, start));
    }

    PixelRect reference;
    if (layers.size() == 1) {
        reference = state.selection ? state.selection->bounds : state.canvas.rect();
    } else {
        std::optional<PixelRect> united;
        for (const std::optional<PixelRect>& b : bounds)
            if (b) united = united ? united->united(*b) : *b;
        if (!united) co_return;
        reference = *united;
    }

    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (!bounds[i]) continue;
        const LayerNode* node = state.findNode(layers[i]);
        if (!node) continue;
        const auto [dx, dy] = alignOffset(*bounds[i], reference, edge);
        if (dx == 0 && dy == 0) continue;
        const LayerNode moving = *node;
        const core::AffineTransform matrix = core::AffineTransform::translation(double(dx), double(dy));
        co_await transformNode(moving, matrix, Interpolation::nearest, false, state, edit);
    }
}

std::string copyName(const std::string& name, const DocumentState& state)
{
    const std::string base = TransformStrings::s("transform.name.copy", "%@ copy", {name});
    std::unordered_set<std::string> names;
    for (const LayerNode& node : state.allNodes()) names.insert(node.name);
    if (!names.contains(base)) return base;
    for (std::int64_t number = 2;; ++number) {
        std::string candidate = base + " " + std::to_string(number);
        if (!names.contains(candidate)) return candidate;
    }
}

std::optional<core::LayerID> duplicateLayer(const core::LayerID& layer, DocumentState& state)
{
    const LayerNode* source = state.findNode(layer);
    if (!source) return std::nullopt;
    core::LayerPixelMap copied;
    LayerNode copy = deepCopy(*source, state, copied);
    copy.name = copyName(source->name, state);
    const core::LayerPixels own = copied.at(copy.id);
    state.insert(copy, own, core::LayerTreePosition::above(layer));
    for (const auto& [id, pixels] : copied.entries())
        if (id != copy.id) state.pixels.insert_or_assign(id, pixels);
    state.setActiveLayer(copy.id);
    return copy.id;
}

std::vector<PixelRect> subtract(const PixelRect& remove, const PixelRect& base)
{
    const std::optional<PixelRect> overlap = base.intersection(remove);
    if (!overlap) return {base};
    const PixelRect& inner = *overlap;
    std::vector<PixelRect> bands;
    if (base.y < inner.y) bands.emplace_back(base.x, base.y, base.width, inner.y - base.y);
    if (inner.maxY() < base.maxY()) bands.emplace_back(base.x, inner.maxY(), base.width, base.maxY() - inner.maxY());
    if (base.x < inner.x) bands.emplace_back(base.x, inner.y, inner.x - base.x, inner.height);
    if (inner.maxX() < base.maxX()) bands.emplace_back(inner.maxX(), inner.y, base.maxX() - inner.maxX(), inner.height);
    return bands;
}

} // namespace tavrin::transform::TransformOps
