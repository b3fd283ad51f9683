#pragma once
// The items behind the rows of the layers panel's list: one per layer and one
// per entry of a layer's style list. Items are objects with identity: a layer
// keeps its item across rebuilds of the list for as long as it exists, and a
// style item stays while its layer's list has an entry at its position.
//
// Thread safety: main thread only.
#include "Features/Layers/Styles/LayerStyleOps.h"

#include "Core/Model/Layers.h"

#include <memory>
#include <optional>
#include <vector>

namespace tavrin::layers {

class LayerItem;

/// What a row of the list shows.
class OutlineItem {
public:
    enum class Kind : std::uint8_t { layer, style };
    virtual ~OutlineItem() = default;
    Kind kind() const { return kind_; }
    /// The layer row this row hangs below; null for a top-level row.
    LayerItem* parent = nullptr;
    /// The row's position below its parent (or among the top-level rows).
    int row = 0;

protected:
    explicit OutlineItem(Kind kind) : kind_(kind) {}

private:
    Kind kind_;
};

class LayerStyleItem : public OutlineItem {
public:
    LayerStyleItem(core::LayerID layer, std::int64_t index, LayerStyleEntry entry)
        : OutlineItem(Kind::style), layer(std::move(layer)), index(index), entry(std::move(entry))
    {
    }
    /// The layer that holds the style list.
    core::LayerID layer;
    /// The entry's position in that list, 0 for the first.
    std::int64_t index;
    LayerStyleEntry entry;
};

class LayerItem : public OutlineItem {
public:
    explicit LayerItem(core::LayerID id) : OutlineItem(Kind::layer), id(std::move(id)) {}
    core::LayerID id;
    /// The rows of the child layers, top first; present exactly for a group.
    std::optional<std::vector<std::shared_ptr<LayerItem>>> children;
    /// The rows of the layer's styles, in list order.
    std::vector<std::shared_ptr<LayerStyleItem>> styles;

    /// Style rows first, then the child rows.
    int rowCount() const { return int(styles.size()) + (children ? int(children->size()) : 0); }
    /// The row at `index` below this one; null outside the rows.
    OutlineItem* child(int index) const;
    /// A group (also an empty one) or a layer with styles.
    bool isExpandable() const { return children.has_value() || !styles.empty(); }
};

} // namespace tavrin::layers
