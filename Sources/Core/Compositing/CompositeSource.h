#pragma once
// What a composite produces: the visible document, one layer's pixels, the
// document up to a layer, a layer's mask as grey, or the selection as grey.
//
// Thread safety: a plain value; copy and compare on any thread.
#include "Core/Support/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tavrin::core {

class CompositeSource {
public:
    /// Declared in the order that hashing uses (visible 0 … selection 4).
    enum class Kind : std::uint8_t { visible, layer, layerAndBelow, layerMask, selection };

    /// The whole visible document with its mask and quick-mask overlays.
    static CompositeSource visible() { return {Kind::visible, LayerID()}; }
    /// One layer's own pixels; for a group, its children without the group's
    /// opacity, mode or mask.
    static CompositeSource layer(const LayerID& id) { return {Kind::layer, id}; }
    /// The document from the bottom up to and including the layer, without overlays.
    static CompositeSource layerAndBelow(const LayerID& id) { return {Kind::layerAndBelow, id}; }
    /// The layer's mask as opaque grey.
    static CompositeSource layerMask(const LayerID& id) { return {Kind::layerMask, id}; }
    /// The selection as opaque grey.
    static CompositeSource selection() { return {Kind::selection, LayerID()}; }

    Kind kind() const { return kind_; }
    /// The layer of `layer`, `layerAndBelow` and `layerMask`; a null identifier otherwise.
    const LayerID& layerID() const { return layer_; }
    bool carriesLayer() const { return kind_ == Kind::layer || kind_ == Kind::layerAndBelow || kind_ == Kind::layerMask; }

    bool operator==(const CompositeSource& o) const
    {
        return kind_ == o.kind_ && (!carriesLayer() || layer_ == o.layer_);
    }

private:
    CompositeSource(Kind kind, LayerID layer) : kind_(kind), layer_(layer) {}
    Kind kind_;
    LayerID layer_;
};

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::CompositeSource> {
    std::size_t operator()(const tavrin::core::CompositeSource& s) const noexcept
    {
        std::size_t h = std::size_t(s.kind());
        if (s.carriesLayer()) h = h * 1000003u ^ std::hash<tavrin::core::LayerID>{}(s.layerID());
        return h;
    }
};
