#include "Core/Actions/RecordedTarget.h"

#include "Core/Actions/AutomaticLayerNameRunLog.h"
#include "Core/Actions/Internal/RecordedCoding.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/UnicodeText.h"

#include <limits>
#include <vector>

namespace tavrin::core {

RecordedTarget RecordedTarget::layerNamed(std::string name)
{
    RecordedTarget t(Kind::layerNamed);
    t.name_ = std::move(name);
    return t;
}

RecordedTarget RecordedTarget::layerFromTop(std::int64_t n)
{
    RecordedTarget t(Kind::layerFromTop);
    t.offset_ = n;
    return t;
}

RecordedTarget RecordedTarget::layerRelativeToActive(std::int64_t k)
{
    RecordedTarget t(Kind::layerRelativeToActive);
    t.offset_ = k;
    return t;
}

RecordedTarget RecordedTarget::maskOf(RecordedTarget target)
{
    RecordedTarget t(Kind::mask);
    t.nested_ = std::make_shared<const RecordedTarget>(std::move(target));
    return t;
}

const RecordedTarget& RecordedTarget::layerReference() const
{
    const RecordedTarget* t = this;
    while (t->kind_ == Kind::mask) t = t->nested_.get();
    return *t;
}

bool RecordedTarget::operator==(const RecordedTarget& other) const
{
    const RecordedTarget* a = this;
    const RecordedTarget* b = &other;
    while (true) {
        if (a->kind_ != b->kind_) return false;
        switch (a->kind_) {
        case Kind::layerNamed:
            return canonicallyEqual(a->name_, b->name_);
        case Kind::layerFromTop:
        case Kind::layerRelativeToActive:
            return a->offset_ == b->offset_;
        case Kind::mask:
            if (a->nested_ == b->nested_) return true;
            a = a->nested_.get();
            b = b->nested_.get();
            continue;
        default:
            return true;
        }
    }
}

std::size_t RecordedTarget::hash() const
{
    std::size_t h = 0;
    const RecordedTarget* t = this;
    while (true) {
        h = h * 1000003u ^ std::size_t(t->kind_);
        switch (t->kind_) {
        case Kind::layerNamed:
            return h * 1000003u ^ canonicalHash(t->name_);
        case Kind::layerFromTop:
        case Kind::layerRelativeToActive:
            return h * 1000003u ^ std::hash<std::int64_t>{}(t->offset_);
        case Kind::mask:
            t = t->nested_.get();
            continue;
        default:
            return h;
        }
    }
}

bool isBackgroundLayerName(const std::string& name)
{
    return canonicallyEqual(name, "Background") || canonicallyEqual(name, "Hintergrund") ||
           canonicallyEqual(name, CoreStrings::s("layer.background", "Background"));
}

namespace {

void collectTreeOrder(const std::vector<LayerNode>& list, std::vector<const LayerNode*>& out)
{
    for (const LayerNode& node : list) {
        out.push_back(&node);
        if (node.kind.isGroup()) collectTreeOrder(node.kind.children(), out);
    }
}

/// The active layer's id, checked to be somewhere in the tree.
LayerID activeLayerInTree(const DocumentState& state)
{
    if (!state.activeLayerID || !DocumentState::find(*state.activeLayerID, state.layers))
        throw EditError::noActiveLayer();
    return *state.activeLayerID;
}

std::optional<LayerID> resolveNamed(const std::string& name, const DocumentState& state)
{
    std::vector<const LayerNode*> order;
    collectTreeOrder(state.layers, order);
    // The node last in tree order wins: the one highest up in the layers
    // panel, a member before the group that holds it.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (canonicallyEqual((*it)->name, name)) return (*it)->id;
    if (isBackgroundLayerName(name) && !state.layers.empty()) return state.layers.front().id;
    // While an action plays, the names Photoshop would have given the layers
    // the run created may still find them.
    if (const auto log = AutomaticLayerNameRunLog::current())
        if (const auto layer = log->layer(name, state)) return layer;
    throw EditError::layerNamedNotFound(name);
}

} // namespace

std::optional<LayerID> RecordedTarget::resolve(const DocumentState& state) const
{
    const RecordedTarget& target = layerReference();
    switch (target.kind_) {
    case Kind::document:
    case Kind::selection:
    case Kind::mask:
        return std::nullopt;
    case Kind::activeLayer:
        return activeLayerInTree(state);
    case Kind::layerFromTop: {
        const auto count = std::int64_t(state.layers.size());
        if (target.offset_ < 0 || target.offset_ >= count) throw EditError::layerNotFound();
        return state.layers[std::size_t(count - 1 - target.offset_)].id;
    }
    case Kind::layerRelativeToActive: {
        const LayerID active = activeLayerInTree(state);
        auto siblings = state.siblings(active);
        if (!siblings) throw EditError::layerNotFound();
        const auto index = std::int64_t(siblings->index);
        std::int64_t wanted = 0;
        if (__builtin_add_overflow(index, target.offset_, &wanted)) throw EditError::layerNotFound();
        if (wanted < 0 || wanted >= std::int64_t(siblings->list.size())) throw EditError::layerNotFound();
        return siblings->list[std::size_t(wanted)].id;
    }
    case Kind::background:
        if (state.layers.empty()) throw EditError::layerNotFound();
        return state.layers.front().id;
    case Kind::layerNamed:
        return resolveNamed(target.name_, state);
    }
    return std::nullopt;
}

RecordedTarget RecordedTarget::reference(const LayerID& layer, const DocumentState& state, bool preferName)
{
    const LayerNode* node = DocumentState::find(layer, state.layers);
    if (!node) return activeLayer();
    if (!preferName && state.activeLayerID == layer) return activeLayer();
    if (!preferName) {
        for (std::size_t i = 0; i < state.layers.size(); ++i)
            if (state.layers[i].id == layer) return layerFromTop(std::int64_t(state.layers.size() - 1 - i));
    }
    return layerNamed(node->name);
}

// ------------------------------------------------------------ coded form

void to_json(Json& j, const RecordedTarget& v)
{
    using Kind = RecordedTarget::Kind;
    switch (v.kind()) {
    case Kind::document: j = Json{{"document", Json::object()}}; return;
    case Kind::activeLayer: j = Json{{"activeLayer", Json::object()}}; return;
    case Kind::layerNamed: j = Json{{"layerNamed", Json{{"_0", v.name()}}}}; return;
    case Kind::layerFromTop: j = Json{{"layerFromTop", Json{{"_0", v.offset()}}}}; return;
    case Kind::layerRelativeToActive: j = Json{{"layerRelativeToActive", Json{{"_0", v.offset()}}}}; return;
    case Kind::background: j = Json{{"background", Json::object()}}; return;
    case Kind::selection: j = Json{{"selection", Json::object()}}; return;
    case Kind::mask: j = Json{{"mask", Json{{"of", Json(*v.nested())}}}}; return;
    }
}

namespace {

RecordedTarget decodeTarget(const Json& j, int depth)
{
    using namespace recorded;
    const std::string key = unionCase(j,
        {"document", "activeLayer", "layerNamed", "layerFromTop", "layerRelativeToActive", "background", "selection", "mask"});
    const Json& payload = unionPayload(j, key);
    return inside(key, [&]() -> RecordedTarget {
        if (key == "document") return RecordedTarget::document();
        if (key == "activeLayer") return RecordedTarget::activeLayer();
        if (key == "background") return RecordedTarget::background();
        if (key == "selection") return RecordedTarget::selection();
        if (key == "layerNamed") return RecordedTarget::layerNamed(json::string(payload, "_0"));
        if (key == "layerFromTop") return RecordedTarget::layerFromTop(json::int64(payload, "_0"));
        if (key == "layerRelativeToActive") return RecordedTarget::layerRelativeToActive(json::int64(payload, "_0"));
        // "mask": the nested target, within the nesting bound.
        if (depth >= RecordedTarget::maximumNesting)
            throw DecodingError::dataCorrupted("Masks are nested more than " +
                                               std::to_string(RecordedTarget::maximumNesting) + " levels deep.");
        const Json& of = json::require(payload, "of");
        return RecordedTarget::maskOf(inside("of", [&] { return decodeTarget(of, depth + 1); }));
    });
}

} // namespace

void from_json(const Json& j, RecordedTarget& v) { v = decodeTarget(j, 0); }

} // namespace tavrin::core
