// The frame edits: checks, the write-back that re-renders a frame, and every
// change of a frame's image and of the frame itself.
#include "Core/Editing/FrameEditing.h"

#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/FrameLayerHandler.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/MainThread.h"

#include <algorithm>
#include <cmath>

namespace tavrin::core::FrameEditing {

namespace {

constexpr double coordinateLimit = 1'200'000;
constexpr double sizeLimit = 2'400'000;

AffineTransform translation(double x, double y) { return AffineTransform::translation(x, y); }

/// The placement with `m` applied about the point `p`.
FrameTransform about(const FrameTransform& placement, PointF p, const AffineTransform& m)
{
    return placement.concatenating(translation(-p.x, -p.y)).concatenating(m).concatenating(translation(p.x, p.y));
}

bool finite(PointF p) { return std::isfinite(p.x) && std::isfinite(p.y); }

/// The fill rule acts on a fill frame whose image leaves part of it uncovered.
bool fillRuleActs(const FrameContent& content, PixelSize imageSize)
{
    return content.fit == FrameFitMode::fill && content.leavesGap(imageSize);
}

/// With the fill rule applied when the frame's image size is known.
FrameContent withFillRule(FrameContent content, const DocumentState& state)
{
    if (const std::optional<PixelSize> size = imageSize(content, state)) content.placement = fillCorrected(content, *size);
    return content;
}

/// Drops the sources that no frame layer names any more.
void removeUnusedSources(DocumentState& state)
{
    const std::unordered_set<SourceID> used = state.usedSourceIDs();
    if (used.size() == state.sources.size()) return;
    std::erase_if(state.sources, [&](const auto& entry) { return !used.contains(entry.first); });
}

std::int64_t clampedCoordinate(double v) { return std::int64_t(std::clamp(v, -coordinateLimit, coordinateLimit)); }

} // namespace

// ------------------------------------------------------------ titles

LocalizedString title(Action action)
{
    switch (action) {
    case Action::place: return CoreStrings::r("frame.undo.place", "Place Image in Frame");
    case Action::replace: return CoreStrings::r("frame.undo.replace", "Replace Frame Content");
    case Action::clear: return CoreStrings::r("frame.undo.clear", "Empty Frame");
    case Action::fit: return CoreStrings::r("frame.undo.fit", "Fit Image in Frame");
    case Action::move: return CoreStrings::r("frame.undo.move", "Move Image in Frame");
    case Action::zoom: return CoreStrings::r("frame.undo.zoom", "Zoom Image in Frame");
    case Action::rotate: return CoreStrings::r("frame.undo.rotate", "Rotate Image in Frame");
    case Action::flip: return CoreStrings::r("frame.undo.flip", "Flip Image in Frame");
    case Action::resize: return CoreStrings::r("frame.undo.resize", "Resize Frame");
    case Action::detach: return CoreStrings::r("frame.undo.detach", "Detach Frame from Source");
    }
    return {};
}

std::string symbol(Action action)
{
    switch (action) {
    case Action::place:
    case Action::replace: return "photo.badge.plus";
    case Action::clear: return "trash";
    case Action::fit: return "arrow.up.left.and.arrow.down.right";
    case Action::move: return "arrow.up.and.down.and.arrow.left.and.right";
    case Action::zoom: return "plus.magnifyingglass";
    case Action::rotate: return "rotate.right";
    case Action::flip: return "arrow.left.and.right.righttriangle.left.righttriangle.right";
    case Action::resize: return "square.resize";
    case Action::detach: return "link.badge.plus";
    }
    return {};
}

// ------------------------------------------------------------ checks and reading

MadeNode makeLayerNode(const std::string& name, const FrameContent& content)
{
    const FrameContent clean = content.sanitized();
    return {LayerNode(LayerID::make(), name, LayerKind::content(clean.content())), clean};
}

FrameContent require(const LayerID& layer, const DocumentState& state)
{
    const LayerNode* node = state.findNode(layer);
    if (!node) throw EditError::layerNotFound();
    const std::optional<FrameContent> content = FrameLayerHandler::content(node);
    if (!content) throw ContentError::missingHandler(FrameContent::typeID);
    return *content;
}

FrameContent requireEditable(const LayerID& layer, const DocumentState& state)
{
    FrameContent content = require(layer, state);
    const LayerNode* node = state.findNode(layer);
    if (!node) throw EditError::layerNotFound();
    if (isLockedForFrameEdits(*node)) throw EditError::layerLocked();
    if (!state.isEffectivelyVisible(layer)) throw EditError::hiddenLayer();
    return content;
}

bool isEditable(const LayerID& layer, const DocumentState& state)
{
    try {
        requireEditable(layer, state);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<PixelSize> imageSize(const FrameContent& content, const DocumentState& state)
{
    if (!content.sourceID) return std::nullopt;
    const auto it = state.sources.find(*content.sourceID);
    if (it == state.sources.end()) return std::nullopt;
    return it->second.pixelSize;
}

// ------------------------------------------------------------ pure helpers

double clampedDelta(double value)
{
    if (std::isnan(value)) return 0;
    return std::clamp(std::round(value), -coordinateLimit, coordinateLimit);
}

PixelRect keepingAspect(double ratio, const PixelRect& rect)
{
    if (!std::isfinite(ratio) || ratio <= 0 || rect.width < 1 || rect.height < 1) return rect;
    const double w = double(rect.width), h = double(rect.height);
    const double newHeight = std::max(1.0, std::round(w / ratio));
    const double newWidth = std::max(1.0, std::round(ratio * h));
    const double heightChange = std::abs(newHeight - h);
    const double widthChange = std::abs(newWidth - w);
    bool keepWidth = heightChange < widthChange;
    if (heightChange == widthChange) keepWidth = std::abs(w / newHeight - ratio) <= std::abs(newWidth / h - ratio);
    PixelRect result = rect;
    if (keepWidth)
        result.height = std::int64_t(newHeight);
    else
        result.width = std::int64_t(newWidth);
    return result;
}

double minimumFillFactor(const FrameContent& content, PixelSize imageSize)
{
    const RectF r = content.imageRect(imageSize);
    if (!(r.width > 0) || !(r.height > 0)) return 1;
    const RectF f = content.frameRect();
    const double factor = std::max(f.width / r.width, f.height / r.height);
    return factor > 0 ? factor : 0;
}

FrameTransform constrainedToFill(const FrameContent& content, PixelSize imageSize)
{
    if (!fillRuleActs(content, imageSize)) return content.placement;
    const RectF r = content.imageRect(imageSize);
    const RectF f = content.frameRect();
    constexpr double tolerance = FrameContent::gapTolerance;
    if (f.width > r.width + tolerance || f.height > r.height + tolerance) return content.placement;
    const auto shift = [&](double rMin, double rMax, double fMin, double fMax) {
        if (rMin > fMin + tolerance) return fMin - rMin;
        if (rMax < fMax - tolerance) return fMax - rMax;
        return 0.0;
    };
    const double dx = shift(r.x, r.x + r.width, f.x, f.x + f.width);
    const double dy = shift(r.y, r.y + r.height, f.y, f.y + f.height);
    if (dx == 0 && dy == 0) return content.placement;
    return content.placement.concatenating(translation(dx, dy)).sanitized();
}

FrameTransform fillCorrected(const FrameContent& content, PixelSize imageSize)
{
    if (!fillRuleActs(content, imageSize)) return content.placement;
    FrameContent grown = content;
    const double factor = minimumFillFactor(content, imageSize);
    if (factor > 1 && std::isfinite(factor)) {
        const RectF f = content.frameRect();
        const PointF centre{f.x + f.width / 2, f.y + f.height / 2};
        grown.placement = about(content.placement, centre, AffineTransform::scale(factor, factor)).sanitized();
    }
    return constrainedToFill(grown, imageSize);
}

FrameContent placementChanged(const FrameContent& content, const DocumentState& state,
                              const std::function<FrameTransform(const FrameTransform&)>& change)
{
    FrameContent changed = content;
    changed.placement = change(content.placement).sanitized();
    return withFillRule(std::move(changed), state);
}

// ------------------------------------------------------------ writes

Task<void> apply(FrameContent content, LayerID layer, DocumentState& state, EditContext& context)
{
    assertMainThread();
    const OpaqueContent payload = content.sanitized().content();
    state.update(layer, [&payload](LayerNode& node) { node.kind = LayerKind::content(payload); });
    TileGrid grid = co_await FrameLayerHandler::shared()->rasterize(payload, state.canvas, context);
    state.pixels[layer].color = std::move(grid);
}

Task<FrameContent> setSource(DocumentSource source, LayerID layer, DocumentState& state, EditContext& context,
                             bool keepPlacement)
{
    assertMainThread();
    FrameContent content = requireEditable(layer, state);
    std::optional<PixelSize> oldSize;
    if (content.sourceID)
        if (const auto it = state.sources.find(*content.sourceID); it != state.sources.end())
            oldSize = it->second.pixelSize;
    context.registerSource(source);
    state.addSource(source);
    content.sourceID = source.id;
    content.sourceName = source.fileName;
    if (!(keepPlacement && oldSize && *oldSize == source.pixelSize)) content.placement = content.placementFor(source.pixelSize);
    co_await applyToGroup(content, layer, state, context, true);
    removeUnusedSources(state);
    co_return content;
}

Task<void> clear(LayerID layer, DocumentState& state, EditContext& context)
{
    assertMainThread();
    FrameContent content = requireEditable(layer, state);
    content.sourceID.reset();
    content.sourceName.reset();
    content.placement = FrameTransform::identity();
    content.flippedH = false;
    content.flippedV = false;
    co_await apply(content, layer, state, context);
    removeUnusedSources(state);
}

Task<void> setFit(FrameFitMode mode, LayerID layer, DocumentState& state, EditContext& context)
{
    assertMainThread();
    FrameContent content = requireEditable(layer, state);
    content.fit = mode;
    if (const std::optional<PixelSize> size = imageSize(content, state)) content.placement = content.placementFor(*size, mode);
    co_await applyToGroup(content, layer, state, context, false);
}

Task<void> moveContent(PointF delta, LayerID layer, DocumentState& state, EditContext& context)
{
    assertMainThread();
    FrameContent content = requireEditable(layer, state);
    content.placement = content.placement.concatenating(translation(delta.x, delta.y)).sanitized();
    content = withFillRule(std::move(content), state);
    co_await applyToGroup(content, layer, state, context, false);
}

Task<void> zoomContent(double factor, PointF pivot, LayerID layer, DocumentState& state, EditContext& context)
{
    assertMainThread();
    FrameContent content = requireEditable(layer, state);
    if (!std::isfinite(factor) || factor <= 0 || !finite(pivot)) co_return;
    double f = std::clamp(factor, 1.0 / 1024, 1024.0);
    if (content.fit == FrameFitMode::fill)
        if (const std::optional<PixelSize> size = imageSize(content, state))
            f = std::max(f, minimumFillFactor(content, *size));
    content.placement = about(content.placement, pivot, AffineTransform::scale(f, f)).sanitized();
    content = withFillRule(std::move(content), state);
    co_await applyToGroup(content, layer, state, context, false);
}

Task<void> rotateContent(double angle, PointF pivot, LayerID layer, DocumentState& state, EditContext& context)
{
    assertMainThread();
    if (!std::isfinite(angle) || !finite(pivot)) co_return;
    FrameContent content = requireEditable(layer, state);
    const AffineTransform rotation{std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0};
    content.placement = about(content.placement, pivot, rotation).sanitized();
    content = withFillRule(std::move(content), state);
    co_await applyToGroup(content, layer, state, context, false);
}

Task<void> flipContent(bool horizontal, LayerID layer, DocumentState& state, EditContext& context)
{
    assertMainThread();
    FrameContent content = requireEditable(layer, state);
    const RectF f = content.frameRect();
    const PointF centre{f.x + f.width * 0.5, f.y + f.height * 0.5};
    const AffineTransform mirror = horizontal ? AffineTransform::scale(-1, 1) : AffineTransform::scale(1, -1);
    content.placement = about(content.placement, centre, mirror).sanitized();
    if (horizontal)
        content.flippedH = !content.flippedH;
    else
        content.flippedV = !content.flippedV;
    co_await applyToGroup(content, layer, state, context, false);
}

Task<void> moveFrame(PointF delta, LayerID layer, DocumentState& state, EditContext& context)
{
    assertMainThread();
    if (!finite(delta)) co_return;
    FrameContent content = requireEditable(layer, state);
    const double dx = clampedDelta(delta.x), dy = clampedDelta(delta.y);
    content.rect.x = clampedCoordinate(double(content.rect.x) + dx);
    content.rect.y = clampedCoordinate(double(content.rect.y) + dy);
    content.placement = content.placement.concatenating(translation(dx, dy)).sanitized();
    co_await apply(content, layer, state, context);
}

Task<void> setFrameRect(PixelRect rect, LayerID layer, DocumentState& state, EditContext& context, bool freeAspect)
{
    assertMainThread();
    FrameContent content = requireEditable(layer, state);
    const PixelRect old = content.rect;
    PixelRect clamped{std::clamp<std::int64_t>(rect.x, -1'200'000, 1'200'000),
                      std::clamp<std::int64_t>(rect.y, -1'200'000, 1'200'000),
                      std::clamp<std::int64_t>(rect.width, 0, std::int64_t(sizeLimit)),
                      std::clamp<std::int64_t>(rect.height, 0, std::int64_t(sizeLimit))};
    if (content.aspectLocked && !freeAspect) {
        double ratio = 1;
        if (content.aspectRatio && std::isfinite(*content.aspectRatio) && *content.aspectRatio > 0)
            ratio = *content.aspectRatio;
        else if (old.width >= 1 && old.height >= 1)
            ratio = double(old.width) / double(old.height);
        content.aspectRatio = ratio;
        clamped = keepingAspect(ratio, clamped);
    } else if (freeAspect && rect.width > 0 && rect.height > 0) {
        content.aspectRatio = double(clamped.width) / double(clamped.height);
    }
    if (clamped.width < 1 || clamped.height < 1 || old.width < 1 || old.height < 1) co_return;
    content.rect = clamped;
    content.placement = FrameContent::scaledPlacement(content.placement, old, clamped, content.fit);
    content = withFillRule(std::move(content), state);
    co_await apply(content, layer, state, context);
}

Task<bool> setAspectLocked(bool locked, LayerID layer, DocumentState& state, EditContext& context)
{
    assertMainThread();
    FrameContent content = requireEditable(layer, state);
    if (content.aspectLocked == locked) co_return false;
    content.aspectLocked = locked;
    co_await apply(content, layer, state, context);
    co_return true;
}

Task<bool> setCornerRadius(double radius, LayerID layer, DocumentState& state, EditContext& context)
{
    assertMainThread();
    FrameContent content = requireEditable(layer, state);
    const double value = std::isfinite(radius) && radius >= 0 ? radius : 0;
    if (!(std::abs(value - content.cornerRadius) > 0.001)) co_return false;
    content.cornerRadius = value;
    co_await apply(content, layer, state, context);
    co_return true;
}

// ------------------------------------------------------------ placement groups

namespace {

/// The member rule without the leader test; the member's decoded content when it follows.
std::optional<FrameContent> following(const FrameContent& leader, const LayerNode& node, const DocumentState& state,
                                      bool propagatingSource)
{
    if (!leader.placementGroup) return std::nullopt;
    std::optional<FrameContent> member = FrameLayerHandler::content(&node);
    if (!member || member->placementGroup != leader.placementGroup) return std::nullopt;
    if (isLockedForFrameEdits(node) || !state.isEffectivelyVisible(node.id)) return std::nullopt;
    if (!propagatingSource && !member->sourceID) return std::nullopt;
    return member;
}

FrameContent followed(const FrameContent& leader, FrameContent member, const DocumentState& state,
                      bool propagatingSource)
{
    const double dx = double(member.rect.x - leader.rect.x);
    const double dy = double(member.rect.y - leader.rect.y);
    if (propagatingSource) {
        member.sourceID = leader.sourceID;
        member.sourceName = leader.sourceName;
    }
    member.fit = leader.fit;
    member.flippedH = leader.flippedH;
    member.flippedV = leader.flippedV;
    member.placement = leader.placement.concatenating(translation(dx, dy)).sanitized();
    if (const std::optional<PixelSize> size = imageSize(member, state)) member.placement = fillCorrected(member, *size);
    return member;
}

} // namespace

std::vector<LayerID> groupTargets(const FrameContent& leader, const LayerID& leaderID, const DocumentState& state,
                                  bool propagatingSource)
{
    std::vector<LayerID> targets;
    if (!leader.placementGroup) return targets;
    for (const LayerNode& node : state.allNodes())
        if (node.id != leaderID && following(leader, node, state, propagatingSource)) targets.push_back(node.id);
    return targets;
}

std::optional<FrameContent> groupResult(const FrameContent& leader, const LayerNode& member,
                                        const DocumentState& state, bool propagatingSource)
{
    std::optional<FrameContent> content = following(leader, member, state, propagatingSource);
    if (!content) return std::nullopt;
    return followed(leader, std::move(*content), state, propagatingSource);
}

Task<void> applyToGroup(FrameContent leader, LayerID leaderID, DocumentState& state, EditContext& context,
                        bool propagatingSource)
{
    assertMainThread();
    co_await apply(leader, leaderID, state, context);
    if (!leader.placementGroup) co_return;
    for (const LayerNode& node : state.allNodes()) {
        if (node.id == leaderID) continue;
        std::optional<FrameContent> member = following(leader, node, state, propagatingSource);
        if (!member) continue;
        FrameContent result = followed(leader, std::move(*member), state, propagatingSource);
        co_await apply(std::move(result), node.id, state, context);
    }
}

Task<void> group(std::vector<LayerID> layers, DocumentState& state, EditContext& context)
{
    assertMainThread();
    if (layers.size() < 2) co_return;
    const QUuid shared = QUuid::createUuid();
    for (const LayerID& id : layers) {
        if (!FrameLayerHandler::content(state.findNode(id))) continue;
        FrameContent content = requireEditable(id, state);
        content.placementGroup = shared;
        co_await apply(std::move(content), id, state, context);
    }
}

Task<void> detachFromGroup(LayerID layer, DocumentState& state, EditContext& context)
{
    assertMainThread();
    FrameContent content = requireEditable(layer, state);
    content.placementGroup.reset();
    co_await apply(std::move(content), layer, state, context);
}

} // namespace tavrin::core::FrameEditing
