// Where dropped and pasted images go: into frames or onto new layers.
#include "Core/Editing/FrameEditing.h"

#include "Core/Extensibility/FrameLayerHandler.h"

#include <cmath>

namespace tavrin::core::FrameEditing {

namespace {

struct Candidate {
    LayerID id;
    RectF rect;
    bool empty = false;
};

bool contains(const RectF& r, PointF p)
{
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

double distance(const RectF& r, PointF p)
{
    double dx = 0, dy = 0;
    if (p.x < r.x) dx = r.x - p.x;
    else if (p.x > r.x + r.width) dx = p.x - (r.x + r.width);
    if (p.y < r.y) dy = r.y - p.y;
    else if (p.y > r.y + r.height) dy = p.y - (r.y + r.height);
    return std::sqrt(dx * dx + dy * dy);
}

std::string layerName(const DocumentState& state, const LayerID& id)
{
    const LayerNode* node = state.findNode(id);
    return node ? node->name : std::string();
}

} // namespace

std::optional<LayerID> DropDecision::frame() const
{
    if (const auto* id = std::get_if<LayerID>(&value_)) return *id;
    return std::nullopt;
}

std::optional<DropReason> DropDecision::reason() const
{
    if (const auto* reason = std::get_if<DropReason>(&value_)) return *reason;
    return std::nullopt;
}

bool isLockedForFrameEdits(const LayerNode& node)
{
    return (node.locks.rawValue & 0x0E) != 0;
}

DropDecision dropTarget(PointF point, const DocumentState& state, bool forceNewLayer,
                        const std::unordered_set<LayerID>& placedInThisDrop)
{
    std::vector<Candidate> candidates;
    for (const LayerNode& node : state.allNodes()) {
        const std::optional<FrameContent> frame = FrameLayerHandler::content(&node);
        if (!frame || isLockedForFrameEdits(node) || !state.isEffectivelyVisible(node.id)) continue;
        candidates.push_back({node.id, frame->frameRect(), !frame->sourceID});
    }
    if (candidates.empty()) return DropDecision::newLayer(SimpleDropReason::noFrames);
    if (forceNewLayer) return DropDecision::newLayer(SimpleDropReason::forced);
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return DropDecision::newLayer(SimpleDropReason::tooFar);

    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        if (!contains(it->rect, point)) continue;
        if (placedInThisDrop.contains(it->id)) break;
        if (it->empty) return DropDecision::intoFrame(it->id);
        return DropDecision::newLayer(FrameOccupied{it->id});
    }

    bool anyLeft = false;
    std::optional<LayerID> best;
    double bestDistance = 0;
    for (const Candidate& c : candidates) {
        if (!c.empty || placedInThisDrop.contains(c.id)) continue;
        anyLeft = true;
        const double d = distance(c.rect, point);
        if (d > std::min(c.rect.width, c.rect.height)) continue;
        // On equal distances the later (higher) frame wins.
        if (!best || d <= bestDistance) {
            best = c.id;
            bestDistance = d;
        }
    }
    if (!anyLeft) return DropDecision::newLayer(SimpleDropReason::noEmptyFrame);
    if (best) return DropDecision::intoFrame(*best);
    return DropDecision::newLayer(SimpleDropReason::tooFar);
}

PasteRoute pasteRoute(const DocumentState& state, bool pasteboardHasImage)
{
    if (!pasteboardHasImage) return PasteRoute::newLayer(PasteReason::noImageData);
    const LayerNode* node = state.activeLayerID ? state.findNode(*state.activeLayerID) : nullptr;
    const std::optional<FrameContent> frame = FrameLayerHandler::content(node);
    if (!frame) return PasteRoute::newLayer(PasteReason::notAFrame);
    if (isLockedForFrameEdits(*node)) return PasteRoute::newLayer(PasteReason::locked);
    if (!state.isEffectivelyVisible(node->id)) return PasteRoute::newLayer(PasteReason::hidden);
    if (!frame->sourceID) return PasteRoute::intoFrame(node->id);
    return PasteRoute::newLayer(PasteReason::frameOccupied);
}

std::optional<std::string> placementMessage(const DropDecision& decision, const DocumentState& state)
{
    if (const std::optional<LayerID> frame = decision.frame())
        return CoreStrings::s("frame.drop.intoFrame", "Placed in frame “%@”", {layerName(state, *frame)});
    const DropReason reason = *decision.reason();
    if (const auto* occupied = std::get_if<FrameOccupied>(&reason))
        return CoreStrings::s("frame.drop.frameOccupied",
                              "Frame “%@” already holds an image – placed as a layer. To replace: Layer ▸ "
                              "Placeholder Frame ▸ Replace Content…",
                              {layerName(state, occupied->frame)});
    switch (std::get<SimpleDropReason>(reason)) {
    case SimpleDropReason::forced: return CoreStrings::s("frame.drop.forced", "Placed as a layer (Alt)");
    case SimpleDropReason::noEmptyFrame:
        return CoreStrings::s("frame.drop.noEmptyFrame", "No empty frame left – placed as a layer");
    case SimpleDropReason::tooFar:
    case SimpleDropReason::noFrames: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace tavrin::core::FrameEditing
