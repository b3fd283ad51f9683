#include "Core/History/HistoryStack.h"

#include "Core/Storage/Tiles.h"

#include <unordered_set>

namespace tavrin::core {
namespace {

// The grids a state contributes, in counting order; a snapshot has no holdpoints.
template <class Visit>
void forEachGridOfOne(const DocumentState& state, Visit&& visit)
{
    for (const auto& [id, pixels] : state.pixels.entries()) {
        if (pixels.color) visit(*pixels.color);
        if (pixels.mask) visit(*pixels.mask);
    }
    if (state.selection) visit(state.selection->mask);
    if (state.lastSelection) visit(state.lastSelection->mask);
}

const DocumentState* snapshotOf(const DocumentHoldpoint& holdpoint)
{
    return holdpoint.content ? &holdpoint.content->state : nullptr;
}

} // namespace

HistoryEntry HistoryEntry::make(std::string title, std::optional<std::string> symbol, HistoryKind kind,
                                std::shared_ptr<const RecordedCommand> command)
{
    return HistoryEntry{QUuid::createUuid(), std::move(title), std::move(symbol), kind, std::move(command)};
}

HistoryStack::HistoryStack(DocumentState initial, std::string title, std::int64_t maxSteps) : maxSteps_(maxSteps)
{
    states_.push_back(std::move(initial));
    entries_.push_back(HistoryEntry::make(std::move(title), std::string("photo"), HistoryKind::edit));
    retain(states_.front());
}

HistoryStack::~HistoryStack() = default;

// ------------------------------------------------------------------ counting

void HistoryStack::forEachTile(const DocumentState& state, const std::function<void(const Tile&)>& visit)
{
    auto grid = [&](const TileGrid& g) {
        for (const auto& [coord, ref] : g.tiles())
            if (ref.isTile() && ref.sharedTile()) visit(*ref.sharedTile());
    };
    forEachGridOfOne(state, grid);
    for (const DocumentHoldpoint& h : state.holdpoints)
        if (const DocumentState* snapshot = snapshotOf(h)) forEachGridOfOne(*snapshot, grid);
}

void HistoryStack::forEachSource(const DocumentState& state,
                                 const std::function<void(const SourceID&, const DocumentSource&)>& visit)
{
    std::unordered_set<SourceID> seen;
    auto one = [&](const DocumentState& s) {
        for (const auto& [id, source] : s.sources)
            if (seen.insert(id).second) visit(id, source);
    };
    one(state);
    for (const DocumentHoldpoint& h : state.holdpoints)
        if (const DocumentState* snapshot = snapshotOf(h)) one(*snapshot);
}

// Adds one reference for every shared node of the state; only a node counted
// for the first time is walked into, so a push walks what the step changed.
void HistoryStack::retain(const DocumentState& state)
{
    auto enter = [this](const void* node) { return ++nodeRefs_[node] == 1; };
    auto tile = [this](const TileRef& ref) {
        if (!ref.isTile() || !ref.sharedTile()) return;
        const Tile* t = ref.sharedTile().get();
        if (++tileRefs_[t] == 1) tileBytes_ = saturatingAdd(tileBytes_, std::int64_t(tileByteCount(t->format())));
    };
    auto grid = [&](const TileGrid& g) { g.tiles().visitShared(enter, tile); };
    auto one = [&](const DocumentState& s) {
        if (enter(s.pixels.identity()))
            for (const auto& [id, pixels] : s.pixels.entries()) {
                if (pixels.color) grid(*pixels.color);
                if (pixels.mask) grid(*pixels.mask);
            }
        if (s.selection) grid(s.selection->mask);
        if (s.lastSelection) grid(s.lastSelection->mask);
    };
    one(state);
    for (const DocumentHoldpoint& h : state.holdpoints)
        if (const DocumentState* snapshot = snapshotOf(h)) one(*snapshot);
    forEachSource(state, [this](const SourceID& id, const DocumentSource& source) {
        if (++sourceRefs_[id] == 1) sourceBytes_ = saturatingAdd(sourceBytes_, std::int64_t(source.bytes().size()));
    });
}

// The mirror of retain: a node whose count falls to zero is walked into.
void HistoryStack::release(const DocumentState& state)
{
    auto leave = [this](const void* node) {
        const auto it = nodeRefs_.find(node);
        if (it == nodeRefs_.end()) return false;
        if (--it->second > 0) return false;
        nodeRefs_.erase(it);
        return true;
    };
    auto tile = [this](const TileRef& ref) {
        if (!ref.isTile() || !ref.sharedTile()) return;
        const Tile* t = ref.sharedTile().get();
        const auto it = tileRefs_.find(t);
        if (it == tileRefs_.end()) return;
        if (--it->second > 0) return;
        tileRefs_.erase(it);
        tileBytes_ -= std::int64_t(tileByteCount(t->format()));
    };
    auto grid = [&](const TileGrid& g) { g.tiles().visitShared(leave, tile); };
    auto one = [&](const DocumentState& s) {
        if (leave(s.pixels.identity()))
            for (const auto& [id, pixels] : s.pixels.entries()) {
                if (pixels.color) grid(*pixels.color);
                if (pixels.mask) grid(*pixels.mask);
            }
        if (s.selection) grid(s.selection->mask);
        if (s.lastSelection) grid(s.lastSelection->mask);
    };
    one(state);
    for (const DocumentHoldpoint& h : state.holdpoints)
        if (const DocumentState* snapshot = snapshotOf(h)) one(*snapshot);
    forEachSource(state, [this](const SourceID& id, const DocumentSource& source) {
        const auto it = sourceRefs_.find(id);
        if (it == sourceRefs_.end()) return;
        if (--it->second > 0) return;
        sourceRefs_.erase(it);
        sourceBytes_ -= std::int64_t(source.bytes().size());
    });
}

std::int64_t HistoryStack::referenceCount(const Tile& tile) const
{
    const auto it = tileRefs_.find(&tile);
    return it == tileRefs_.end() ? 0 : it->second;
}

// ------------------------------------------------------------------ steps

void HistoryStack::push(DocumentState state, HistoryEntry entry)
{
    // Retain first, so what the new state shares with a dropped redo state
    // keeps its bytes throughout.
    retain(state);
    if (hasRedo()) {
        for (std::size_t i = current_ + 1; i < states_.size(); ++i) release(states_[i]);
        states_.erase(states_.begin() + std::ptrdiff_t(current_ + 1), states_.end());
        entries_.erase(entries_.begin() + std::ptrdiff_t(current_ + 1), entries_.end());
    }
    states_.push_back(std::move(state));
    entries_.push_back(std::move(entry));
    current_ = states_.size() - 1;
    trimToStepLimit();
    mirrorHoldpoints(states_.back());
}

void HistoryStack::trimToStepLimit()
{
    const std::int64_t limit = maxSteps_ >= std::numeric_limits<std::int64_t>::max() - 1 ? maxSteps_ : maxSteps_ + 1;
    const std::size_t keep = std::size_t(std::max<std::int64_t>(limit, 2));
    while (states_.size() > keep && current_ >= 1) {
        release(states_.front());
        states_.erase(states_.begin());
        entries_.erase(entries_.begin());
        --current_;
    }
}

std::optional<DocumentState> HistoryStack::undo()
{
    if (current_ < 1) return std::nullopt;
    --current_;
    return states_[current_];
}

std::optional<DocumentState> HistoryStack::redo()
{
    if (!hasRedo()) return std::nullopt;
    ++current_;
    return states_[current_];
}

std::optional<DocumentState> HistoryStack::jump(std::int64_t index)
{
    if (index < 0 || std::uint64_t(index) >= states_.size() || std::size_t(index) == current_) return std::nullopt;
    current_ = std::size_t(index);
    return states_[current_];
}

namespace {

void collectHistoryGroupExpansion(const std::vector<LayerNode>& list, std::vector<std::pair<LayerID, bool>>& into)
{
    for (const LayerNode& node : list) {
        if (!node.kind.isGroup()) continue;
        into.emplace_back(node.id, node.kind.isExpanded());
        collectHistoryGroupExpansion(node.kind.children(), into);
    }
}

} // namespace

void HistoryStack::replaceCurrentViewState(const DocumentState& from)
{
    DocumentState& state = states_[current_];
    // Only the view fields: `from` may be a live value that carries an
    // interactive change not committed yet, which must not become part of
    // the committed state (a cancel puts the committed state back).
    std::vector<std::pair<LayerID, bool>> expansion;
    collectHistoryGroupExpansion(from.layers, expansion);
    for (const auto& [id, expanded] : expansion) {
        const bool value = expanded;
        state.update(id, [value](LayerNode& node) {
            if (node.kind.isGroup() && node.kind.isExpanded() != value)
                node.kind = LayerKind::group(node.children(), value);
        });
    }
    state.activeLayerID = from.activeLayerID;
    state.selectedLayerIDs = from.selectedLayerIDs;
    state.activeEditTarget = from.activeEditTarget;
}

std::vector<std::string> HistoryStack::holdpointSignature(const DocumentState& state)
{
    std::vector<std::string> signature;
    signature.reserve(state.holdpoints.size() + 1);
    auto text = [](const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper().toStdString(); };
    for (const DocumentHoldpoint& h : state.holdpoints)
        signature.push_back(text(h.id) + "|" + std::to_string(h.number) + "|" + h.name.value_or(""));
    signature.push_back(state.currentHoldpointID ? text(*state.currentHoldpointID) : std::string("\u2013"));
    return signature;
}

void HistoryStack::mirrorHoldpoints(const DocumentState& state)
{
    const std::vector<std::string> wanted = holdpointSignature(state);
    // Copied first: `state` may be one of the stored states.
    const std::vector<DocumentHoldpoint> holdpoints = state.holdpoints;
    const std::optional<QUuid> currentID = state.currentHoldpointID;
    for (DocumentState& stored : states_) {
        if (holdpointSignature(stored) == wanted) continue;
        release(stored);
        stored.holdpoints = holdpoints;
        stored.currentHoldpointID = currentID;
        retain(stored);
    }
}

void HistoryStack::dropNewestRedo()
{
    if (!hasRedo()) return;
    release(states_.back());
    states_.pop_back();
    entries_.pop_back();
}

void HistoryStack::dropOldest()
{
    if (states_.size() <= 2 || current_ == 0) return;
    release(states_.front());
    states_.erase(states_.begin());
    entries_.erase(entries_.begin());
    --current_;
}

} // namespace tavrin::core
