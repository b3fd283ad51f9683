#pragma once
// The item model of the layers panel's list over its controller's items: rows
// of layers and of their styles, 36 and 24 points high, only layer rows
// selectable and draggable, and drags carrying layer ids under the private
// type "local.tavrin.layers.layer-id" (one upper-case UUID a line). Drops are
// judged and performed by the controller.
//
// Thread safety: main thread only.
#include <QAbstractItemModel>

namespace tavrin::layers {

class LayerOutlineController;
class OutlineItem;

class LayerOutlineModel : public QAbstractItemModel {
public:
    static constexpr const char* layerIDType = "local.tavrin.layers.layer-id";
    static constexpr int layerRowHeight = 36;
    static constexpr int styleRowHeight = 24;

    explicit LayerOutlineModel(LayerOutlineController& controller);

    /// The item a valid index stands for; null otherwise.
    static OutlineItem* itemOf(const QModelIndex& index);
    /// The index of an item's row; invalid for null.
    QModelIndex indexOf(const OutlineItem* item) const;

    /// Rebuilds the rows around a change of the controller's items.
    void beginRebuild() { beginResetModel(); }
    void endRebuild() { endResetModel(); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    LayerOutlineController& controller_;
};

} // namespace tavrin::layers
