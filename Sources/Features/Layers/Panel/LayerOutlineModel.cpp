#include "Features/Layers/Panel/LayerOutlineModel.h"

#include "Features/Layers/Panel/LayerOutlineController.h"

#include "Core/History/DocumentModel.h"

#include <QMimeData>
#include <QSize>

#include <set>

namespace tavrin::layers {

LayerOutlineModel::LayerOutlineModel(LayerOutlineController& controller) : controller_(controller) {}

OutlineItem* LayerOutlineModel::itemOf(const QModelIndex& index)
{
    return index.isValid() ? static_cast<OutlineItem*>(index.internalPointer()) : nullptr;
}

QModelIndex LayerOutlineModel::indexOf(const OutlineItem* item) const
{
    return item ? createIndex(item->row, 0, const_cast<OutlineItem*>(item)) : QModelIndex();
}

QModelIndex LayerOutlineModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) {
        const auto& roots = controller_.roots();
        return row < int(roots.size()) ? createIndex(row, 0, roots[std::size_t(row)].get()) : QModelIndex();
    }
    const auto* layer = dynamic_cast<const LayerItem*>(itemOf(parent));
    OutlineItem* child = layer ? layer->child(row) : nullptr;
    return child ? createIndex(row, 0, child) : QModelIndex();
}

QModelIndex LayerOutlineModel::parent(const QModelIndex& child) const
{
    const OutlineItem* item = itemOf(child);
    return item ? indexOf(item->parent) : QModelIndex();
}

int LayerOutlineModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid()) return int(controller_.roots().size());
    if (parent.column() != 0) return 0;
    const auto* layer = dynamic_cast<const LayerItem*>(itemOf(parent));
    return layer ? layer->rowCount() : 0;
}

int LayerOutlineModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool LayerOutlineModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid()) return !controller_.roots().empty();
    const auto* layer = dynamic_cast<const LayerItem*>(itemOf(parent));
    return layer && layer->isExpandable();
}

QVariant LayerOutlineModel::data(const QModelIndex& index, int role) const
{
    const OutlineItem* item = itemOf(index);
    if (!item) return {};
    if (role == Qt::SizeHintRole)
        return QSize(0, item->kind() == OutlineItem::Kind::style ? styleRowHeight : layerRowHeight);
    if (role == Qt::AccessibleTextRole) {
        if (const auto* style = dynamic_cast<const LayerStyleItem*>(item))
            return QString::fromStdString(style->entry.title);
        const auto* layer = static_cast<const LayerItem*>(item);
        if (core::DocumentModel* m = controller_.model())
            if (const auto vm = m->layer(layer->id)) return QString::fromStdString(vm->name());
    }
    return {};
}

Qt::ItemFlags LayerOutlineModel::flags(const QModelIndex& index) const
{
    const OutlineItem* item = itemOf(index);
    if (!item) return Qt::ItemIsDropEnabled;
    if (item->kind() == OutlineItem::Kind::style) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList LayerOutlineModel::mimeTypes() const
{
    return {QString::fromLatin1(layerIDType)};
}

QMimeData* LayerOutlineModel::mimeData(const QModelIndexList& indexes) const
{
    QStringList lines;
    std::set<const OutlineItem*> seen;
    for (const QModelIndex& index : indexes) {
        const auto* layer = dynamic_cast<const LayerItem*>(itemOf(index));
        if (!layer || !seen.insert(layer).second) continue;
        lines << QString::fromStdString(core::uuidString(layer->id.raw));
    }
    if (lines.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    data->setData(layerIDType, lines.join('\n').toUtf8());
    return data;
}

bool LayerOutlineModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                        const QModelIndex& parent) const
{
    // The view checks the drag's source before it asks; here only the place counts.
    return controller_.validateDrop(data, controller_.outline(), itemOf(parent), row);
}

bool LayerOutlineModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                     const QModelIndex& parent)
{
    if (action != Qt::MoveAction) return false;
    return controller_.acceptDrop(data, itemOf(parent), row);
}

} // namespace tavrin::layers
