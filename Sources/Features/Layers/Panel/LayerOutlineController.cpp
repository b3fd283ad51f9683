#include "Features/Layers/Panel/LayerOutlineController.h"

#include "Features/Layers/Debug/LayersProbe.h"

#include "Features/Layers/Actions/LayerActions.h"
#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Model/LayerMetadata.h"
#include "Features/Layers/Model/LayerOps.h"
#include "Features/Layers/Model/LayerPanelMemory.h"
#include "Features/Layers/Panel/LayerOutlineModel.h"
#include "Features/Layers/Panel/LayerOutlineView.h"
#include "Features/Layers/Panel/LayerPanelInteraction.h"
#include "Features/Layers/Panel/LayerRowCell.h"
#include "Features/Layers/Panel/ThumbnailView.h"

#include "Core/Editing/DocumentModelBinding.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/History/DocumentModel.h"
#include "Core/Support/MainThread.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QMimeData>

#include <algorithm>
#include <unordered_set>

namespace tavrin::layers {

namespace {

/// Runs `body` in a later turn of the event loop while `alive` is set.
void outlineLater(const std::weak_ptr<bool>& alive, std::function<void()> body)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, body = std::move(body)] {
            if (alive.lock()) body();
        },
        Qt::QueuedConnection);
}

/// Whether two layer lists agree in all that the style, frame and label
/// stamps read: order, identifiers, kinds with their payloads, extensions
/// and effects, in groups too.
bool outlineStampInputsEqual(const std::vector<core::LayerNode>& a, const std::vector<core::LayerNode>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const core::LayerNode& x = a[i];
        const core::LayerNode& y = b[i];
        if (!(x.id == y.id) || x.kind.kind() != y.kind.kind()) return false;
        if (!(x.extensions == y.extensions) || !(x.effects == y.effects)) return false;
        if (x.kind.isGroup()) {
            if (!x.kind.sharesStorage(y.kind) && !outlineStampInputsEqual(x.kind.children(), y.kind.children()))
                return false;
        } else if (!(x.kind == y.kind)) {
            return false;
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- items

OutlineItem* LayerItem::child(int index) const
{
    if (index < 0) return nullptr;
    if (index < int(styles.size())) return styles[std::size_t(index)].get();
    if (!children) return nullptr;
    const int i = index - int(styles.size());
    return i < int(children->size()) ? (*children)[std::size_t(i)].get() : nullptr;
}

// ---------------------------------------------------------------- creation

LayerOutlineController::LayerOutlineController(core::PanelContext& context,
                                               const std::shared_ptr<core::DocumentSession>& document,
                                               std::optional<int> newRowsPerPass)
    : context_(context), document_(document), outline_(new LayerOutlineView),
      thumbnails_(std::make_unique<ThumbnailCache>(56, 2, std::chrono::milliseconds(100)))
{
    core::assertMainThread();
    if (newRowsPerPass) newRowsPerPass_ = std::max(1, *newRowsPerPass);
    if (document) documentModel_ = core::bindDocumentModel(document);
    model_ = std::make_unique<LayerOutlineModel>(*this);

    LayerOutlineView& view = *outline_;
    view.controller = this;
    view.setModel(model_.get());
    view.setHeaderHidden(true);
    view.header()->setStretchLastSection(true);
    view.setIndentation(12);
    view.setUniformRowHeights(false);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setExpandsOnDoubleClick(false);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setDragEnabled(true);
    view.setAcceptDrops(true);
    view.setDropIndicatorShown(true);
    view.setDragDropMode(QAbstractItemView::DragDrop);
    view.setDefaultDropAction(Qt::MoveAction);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view.setFrameShape(QFrame::NoFrame);
    view.setAccessibleName(QString::fromStdString(LayersStrings::s("layers.a11y.list", "Layers")));
    view.viewport()->setAutoFillBackground(false);

    QObject::connect(view.selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     [this] { selectionChanged(outline_ ? outline_->clickedRow() : -1); });
    QObject::connect(&view, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        expansionChanged(LayerOutlineModel::itemOf(index), true);
        layoutCells();
    });
    QObject::connect(&view, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        expansionChanged(LayerOutlineModel::itemOf(index), false);
        layoutCells();
    });

    const QPointer<LayerOutlineController> self(this);
    thumbnails_->onRendered = [self](const ThumbnailCache::Key& key) {
        if (!self) return;
        LayerRowCell* shown = self->cell(key.layer);
        if (!shown) return;
        ThumbnailView* view = key.mask ? shown->maskThumbnail() : shown->thumbnail();
        view->image = self->thumbnails_->image(key);
        view->update();
    };

    reload();
    armTree();
    armSelection();
    armRevision();
    LayersPanelProbe::startIfRequested(*this);
}

LayerOutlineController::~LayerOutlineController()
{
    if (interaction_) interaction_->removeKeyMonitor();
    interaction_.reset();
    *alive_ = false;
    shown_.clear();
    if (outline_) {
        outline_->controller = nullptr;
        delete outline_.data();
    }
    model_.reset();
}

core::DocumentEditing* LayerOutlineController::document() const
{
    return document_.lock().get();
}

core::DocumentModel* LayerOutlineController::model() const
{
    return document_.expired() ? nullptr : documentModel_.get();
}

LayerPanelInteraction& LayerOutlineController::interaction()
{
    if (!interaction_) interaction_ = std::make_unique<LayerPanelInteraction>(*this);
    return *interaction_;
}

// ---------------------------------------------------------------- following the document

void LayerOutlineController::armTree()
{
    core::DocumentModel* m = model();
    if (!m) return;
    const std::weak_ptr<bool> alive = alive_;
    core::withObservationTracking([m] { (void)m->layerTree(); },
                                  [this, alive] {
                                      outlineLater(alive, [this] {
                                          reload();
                                          armTree();
                                      });
                                  });
}

void LayerOutlineController::armSelection()
{
    core::DocumentModel* m = model();
    if (!m) return;
    const std::weak_ptr<bool> alive = alive_;
    core::withObservationTracking(
        [m] {
            (void)m->selectedLayerIDs();
            (void)m->activeLayerID();
            (void)m->activeEditTarget();
        },
        [this, alive] {
            outlineLater(alive, [this] {
                syncSelection();
                armSelection();
            });
        });
}

void LayerOutlineController::armRevision()
{
    core::DocumentModel* m = model();
    if (!m) return;
    const std::weak_ptr<bool> alive = alive_;
    // Woken with the model's new value already in place: the stamps are taken
    // again in a later turn only when what they come from may have changed
    // (a live opacity drag wakes the event loop for nothing otherwise), and
    // once for all the values that arrive before that turn.
    revisionWatch_ = m->revisionProperty().observe([this, alive] {
        if (stampCheckScheduled_) return;
        if (core::DocumentModel* now = model(); now && stampInputsKept(now->state())) return;
        stampCheckScheduled_ = true;
        outlineLater(alive, [this] {
            stampCheckScheduled_ = false;
            stampCheck();
        });
    });
}

void LayerOutlineController::storeStamps(const core::DocumentState& state)
{
    styleStamp_ = LayerStyleOps::stamp(state);
    frameStamp_ = FrameOps::stamp(state);
    labelStamp_ = LayerMetadata::labelStamp(state);
    keepStampInputs(state);
}

void LayerOutlineController::keepStampInputs(const core::DocumentState& state)
{
    stampLayers_ = state.layers;
    stampSources_.clear();
    for (const auto& [id, source] : state.sources) stampSources_.insert(id);
}

bool LayerOutlineController::stampInputsKept(const core::DocumentState& state) const
{
    if (!stampLayers_ || stampSources_.size() != state.sources.size()) return false;
    for (const auto& [id, source] : state.sources)
        if (!stampSources_.contains(id)) return false;
    return outlineStampInputsEqual(state.layers, *stampLayers_);
}

void LayerOutlineController::stampCheck()
{
    core::DocumentModel* m = model();
    if (!m) return;
    const core::DocumentState& state = m->state();
    if (stampInputsKept(state)) return;
    const std::uint64_t style = LayerStyleOps::stamp(state);
    const std::uint64_t frame = FrameOps::stamp(state);
    const std::uint64_t label = LayerMetadata::labelStamp(state);
    if (style != styleStamp_) {
        storeStamps(state);
        reload();
    } else if (frame != frameStamp_ || label != labelStamp_) {
        storeStamps(state);
        refreshFrameBadges();
    } else {
        keepStampInputs(state);
    }
}

// ---------------------------------------------------------------- rows

std::shared_ptr<LayerItem> LayerOutlineController::make(
    const core::LayerTreeItem& entry, LayerItem* parent, int row,
    std::unordered_map<core::LayerID, std::shared_ptr<LayerItem>>& into, const core::DocumentState* state)
{
    std::shared_ptr<LayerItem> item;
    if (const auto it = items_.find(entry.id); it != items_.end()) item = it->second;
    if (!item) item = std::make_shared<LayerItem>(entry.id);
    item->parent = parent;
    item->row = row;
    item->styles = styleItems(entry.id, item->styles, state);
    for (std::size_t i = 0; i < item->styles.size(); ++i) {
        item->styles[i]->parent = item.get();
        item->styles[i]->row = int(i);
    }
    if (entry.children) {
        std::vector<std::shared_ptr<LayerItem>> children;
        int childRow = int(item->styles.size());
        for (const core::LayerTreeItem& child : *entry.children)
            children.push_back(make(child, item.get(), childRow++, into, state));
        item->children = std::move(children);
    } else {
        item->children.reset();
    }
    into[entry.id] = item;
    return item;
}

std::vector<std::shared_ptr<LayerStyleItem>> LayerOutlineController::styleItems(
    const core::LayerID& id, const std::vector<std::shared_ptr<LayerStyleItem>>& reusing,
    const core::DocumentState* state) const
{
    if (!state) return {};
    const core::LayerNode* node = state->findNode(id);
    if (!node) return {};
    const std::vector<LayerStyleEntry> entries = LayerStyleOps::entries(*node, &context_.registry());
    std::vector<std::shared_ptr<LayerStyleItem>> result;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i < reusing.size()) {
            reusing[i]->index = std::int64_t(i);
            reusing[i]->entry = entries[i];
            result.push_back(reusing[i]);
        } else {
            result.push_back(std::make_shared<LayerStyleItem>(id, std::int64_t(i), entries[i]));
        }
    }
    return result;
}

void LayerOutlineController::reload()
{
    core::assertMainThread();
    ++reloadCount_;
    core::DocumentModel* m = model();
    const core::DocumentState* state = m ? &m->state() : nullptr;
    if (state) storeStamps(*state);
    recycleAll();
    model_->beginRebuild();
    std::unordered_map<core::LayerID, std::shared_ptr<LayerItem>> fresh;
    std::vector<std::shared_ptr<LayerItem>> roots;
    if (m) {
        int row = 0;
        for (const core::LayerTreeItem& entry : m->layerTree()) roots.push_back(make(entry, nullptr, row++, fresh, state));
    }
    roots_ = std::move(roots);
    items_ = std::move(fresh);
    model_->endRebuild();
    std::unordered_set<core::LayerID> alive;
    for (const auto& [id, item] : items_) alive.insert(id);
    thumbnails_->prune(alive);
    isSyncing_ = true;
    if (m) restoreExpansion(m->layerTree());
    isSyncing_ = false;
    syncSelection();
    layoutCells();
}

void LayerOutlineController::restoreExpansion(const std::vector<core::LayerTreeItem>& entries)
{
    core::DocumentModel* m = model();
    core::DocumentEditing* doc = document();
    for (const core::LayerTreeItem& entry : entries) {
        LayerItem* it = item(entry.id);
        if (!it || !it->isExpandable()) continue;
        bool wanted = false;
        if (entry.children) wanted = entry.isExpanded;
        else if (m && doc)
            wanted = LayerPanelMemory::expandsAllStyleLists() ||
                     LayerPanelMemory::of(*doc)->expandedStyles.contains(entry.id);
        const QModelIndex index = model_->indexOf(it);
        if (wanted) {
            outline_->expand(index);
            if (entry.children) restoreExpansion(*entry.children);
        } else {
            outline_->collapse(index);
        }
    }
}

LayerItem* LayerOutlineController::item(const core::LayerID& id) const
{
    const auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second.get();
}

int LayerOutlineController::styleCount(const core::LayerID& id) const
{
    const LayerItem* it = item(id);
    return it ? int(it->styles.size()) : 0;
}

QWidget* LayerOutlineController::shownWidget(const OutlineItem* item) const
{
    const auto it = shown_.find(item);
    return it == shown_.end() ? nullptr : it->second;
}

LayerRowCell* LayerOutlineController::cell(const core::LayerID& id) const
{
    return dynamic_cast<LayerRowCell*>(shownWidget(item(id)));
}

void LayerOutlineController::toggleStyleList(const core::LayerID& id)
{
    LayerItem* it = item(id);
    if (!it || !it->isExpandable() || !outline_) return;
    const QModelIndex index = model_->indexOf(it);
    const bool expanded = !outline_->isExpanded(index);
    if (expanded) outline_->expand(index);
    else outline_->collapse(index);
    if (LayerRowCell* shown = cell(id)) shown->applyStyleBadge(int(it->styles.size()), expanded);
}

void LayerOutlineController::refreshBadges(LayerRowCell& shown, const core::DocumentState& state)
{
    const std::optional<FrameOps::RowState> frame = FrameOps::rowState(*shown.layerID, state);
    if (frame != shown.frameState) {
        shown.frameState = frame;
        if (const auto vm = shown.viewModel.lock()) shown.apply(*vm);
    }
    shown.applyLabelColor(LayerMetadata::labelColor(state.findNode(*shown.layerID)));
}

void LayerOutlineController::refreshFrameBadges()
{
    core::DocumentModel* m = model();
    if (!m) return;
    for (OutlineItem* visible : visibleItems()) {
        auto* shown = dynamic_cast<LayerRowCell*>(shownWidget(visible));
        if (shown && shown->layerID) refreshBadges(*shown, m->state());
    }
}

void LayerOutlineController::requestThumbnails(const core::LayerViewModel& vm, LayerRowCell& shown)
{
    core::DocumentModel* m = model();
    if (!m) return;
    const core::DocumentState& state = m->state();
    const auto entry = state.pixels.find(vm.id());
    const core::LayerPixels* pixels = entry == state.pixels.end() ? nullptr : &entry->second;
    const auto kind = vm.kind().kind();
    if (kind == core::LayerKindSummary::Case::pixel || kind == core::LayerKindSummary::Case::content) {
        const ThumbnailCache::Key key{vm.id(), false};
        shown.thumbnail()->image = thumbnails_->image(key);
        shown.thumbnail()->update();
        thumbnails_->request(key, vm.pixelRevision(), pixels ? pixels->color : std::nullopt, state.canvas);
    }
    if (vm.mask()) {
        const ThumbnailCache::Key key{vm.id(), true};
        shown.maskThumbnail()->image = thumbnails_->image(key);
        shown.maskThumbnail()->update();
        thumbnails_->request(key, vm.maskRevision(), pixels ? pixels->mask : std::nullopt, state.canvas);
    }
}

// ---------------------------------------------------------------- selection and expansion

void LayerOutlineController::syncSelection()
{
    if (!outline_) return;
    core::DocumentModel* m = model();
    QItemSelection wanted;
    std::unordered_set<const OutlineItem*> wantedItems;
    if (m)
        for (const core::LayerID& id : m->selectedLayerIDs()) {
            LayerItem* it = item(id);
            if (!it) continue;
            const QModelIndex index = model_->indexOf(it);
            if (outline_->rowOf(index) < 0) continue;
            wanted.select(index, index);
            wantedItems.insert(it);
        }
    std::unordered_set<const OutlineItem*> current;
    for (const QModelIndex& index : outline_->selectionModel()->selectedRows())
        current.insert(LayerOutlineModel::itemOf(index));
    isSyncing_ = true;
    if (current != wantedItems) outline_->selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect);
    isSyncing_ = false;
    if (m && m->activeLayerID())
        if (LayerItem* active = item(*m->activeLayerID())) {
            const QModelIndex index = model_->indexOf(active);
            if (outline_->rowOf(index) >= 0) outline_->scrollTo(index);
        }
    for (OutlineItem* visible : visibleItems())
        if (auto* shown = dynamic_cast<LayerRowCell*>(shownWidget(visible))) shown->updateTargetHighlight();
}

void LayerOutlineController::selectionChanged(int clickedRow)
{
    if (isSyncing_ || !outline_) return;
    std::vector<std::pair<int, core::LayerID>> rows;
    for (const QModelIndex& index : outline_->selectionModel()->selectedRows())
        if (auto* layer = dynamic_cast<LayerItem*>(LayerOutlineModel::itemOf(index)))
            rows.emplace_back(outline_->rowOf(index), layer->id);
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<core::LayerID> ids;
    for (const auto& [row, id] : rows) ids.push_back(id);
    core::DocumentModel* m = model();
    core::DocumentEditing* doc = document();
    if (!ids.empty() && m && doc) {
        std::optional<core::LayerID> active = m->activeLayerID();
        const QModelIndex clicked = clickedRow >= 0 ? outline_->indexAtRow(clickedRow) : QModelIndex();
        auto* clickedLayer = dynamic_cast<LayerItem*>(LayerOutlineModel::itemOf(clicked));
        if (clickedLayer && outline_->selectionModel()->isSelected(clicked)) active = clickedLayer->id;
        else if (active && std::find(ids.begin(), ids.end(), *active) == ids.end()) active = ids.front();
        const std::optional<core::LayerEditTarget> pending = std::exchange(outline_->pendingEditTarget, std::nullopt);
        core::DocumentState copy = m->state();
        LayerOps::select(std::vector<core::LayerID>(ids.rbegin(), ids.rend()), active, copy);
        if (pending && active) LayerOps::setEditTarget(*pending, *active, copy);
        if (const auto view = LayerActions::viewState(copy, m->state())) doc->setViewState(*view);
    }
    syncSelection();
}

void LayerOutlineController::expansionChanged(const OutlineItem* changed, bool expanded)
{
    if (isSyncing_) return;
    const auto* layer = dynamic_cast<const LayerItem*>(changed);
    if (!layer) return;
    if (LayerRowCell* shown = cell(layer->id)) shown->applyStyleBadge(int(layer->styles.size()), expanded);
    core::DocumentEditing* doc = document();
    core::DocumentModel* m = model();
    if (!doc || !m) return;
    if (!layer->children) {
        auto memory = LayerPanelMemory::of(*doc);
        if (expanded) memory->expandedStyles.insert(layer->id);
        else memory->expandedStyles.erase(layer->id);
        return;
    }
    core::DocumentState copy = m->state();
    LayerOps::setExpanded(expanded, layer->id, copy);
    if (const auto view = LayerActions::viewState(copy, m->state())) doc->setViewState(*view);
}

// ---------------------------------------------------------------- cells

std::vector<OutlineItem*> LayerOutlineController::visibleItems() const
{
    std::vector<OutlineItem*> result;
    if (!outline_) return result;
    const int height = outline_->viewport()->height();
    for (QModelIndex index = outline_->indexAt(QPoint(1, 1)); index.isValid(); index = outline_->indexBelow(index)) {
        const QRect rect = outline_->visualRect(index);
        if (rect.top() >= height) break;
        if (OutlineItem* it = LayerOutlineModel::itemOf(index)) result.push_back(it);
    }
    return result;
}

int LayerOutlineController::placeholdersShown() const
{
    return int(std::count_if(shown_.begin(), shown_.end(), [](const auto& entry) {
        return dynamic_cast<LayerRowPlaceholder*>(entry.second) != nullptr;
    }));
}

void LayerOutlineController::countNewRow()
{
    ++newRowsThisPass_;
    if (passResetScheduled_) return;
    passResetScheduled_ = true;
    outlineLater(alive_, [this] {
        newRowsThisPass_ = 0;
        passResetScheduled_ = false;
    });
}

void LayerOutlineController::scheduleRefill()
{
    if (deferredFlushScheduled_) return;
    deferredFlushScheduled_ = true;
    outlineLater(alive_, [this] {
        deferredFlushScheduled_ = false;
        std::vector<const OutlineItem*> placeholders;
        for (const auto& [shownItem, widget] : shown_)
            if (dynamic_cast<LayerRowPlaceholder*>(widget)) placeholders.push_back(shownItem);
        if (placeholders.empty()) return;
        for (const OutlineItem* shownItem : placeholders) {
            recycle(shown_[shownItem]);
            shown_.erase(shownItem);
        }
        layoutCells();
    });
}

QWidget* LayerOutlineController::viewFor(OutlineItem& target)
{
    if (auto* style = dynamic_cast<LayerStyleItem*>(&target)) {
        LayerStyleRowCell* styleCell = nullptr;
        if (!stylePool_.empty()) {
            styleCell = stylePool_.back();
            stylePool_.pop_back();
        } else {
            styleCell = new LayerStyleRowCell(outline_->viewport());
        }
        const LayerItem* owner = style->parent;
        for (const auto& candidate : owner ? owner->styles : std::vector<std::shared_ptr<LayerStyleItem>>{})
            if (candidate.get() == style) styleCell->bind(candidate, this);
        return styleCell;
    }
    auto& layer = static_cast<LayerItem&>(target);
    core::DocumentModel* m = model();
    if (!m) return nullptr;
    const std::shared_ptr<core::LayerViewModel> vm = m->layer(layer.id);
    if (!vm) return nullptr;
    LayerRowCell* rowCell = nullptr;
    if (!rowPool_.empty()) {
        rowCell = rowPool_.back();
        rowPool_.pop_back();
    } else {
        if (newRowsPerPass_) {
            if (newRowsThisPass_ >= *newRowsPerPass_) {
                scheduleRefill();
                return new LayerRowPlaceholder(outline_->viewport());
            }
            countNewRow();
        }
        rowCell = new LayerRowCell(outline_->viewport());
        ++cellsMade_;
    }
    rowCell->bind(vm, this);
    rowCell->applyStyleBadge(int(layer.styles.size()), outline_->isExpanded(model_->indexOf(&layer)));
    refreshBadges(*rowCell, m->state());
    return rowCell;
}

void LayerOutlineController::recycle(QWidget* widget)
{
    if (!widget) return;
    if (auto* rowCell = dynamic_cast<LayerRowCell*>(widget)) {
        if (rowCell->isRenaming()) rowCell->endRename(false);
        rowCell->hide();
        rowPool_.push_back(rowCell);
    } else if (auto* styleCell = dynamic_cast<LayerStyleRowCell*>(widget)) {
        styleCell->hide();
        stylePool_.push_back(styleCell);
    } else {
        widget->hide();
        widget->deleteLater();
    }
}

void LayerOutlineController::recycleAll()
{
    for (const auto& [shownItem, widget] : shown_) recycle(widget);
    shown_.clear();
}

void LayerOutlineController::layoutCells()
{
    if (!outline_) return;
    const std::vector<OutlineItem*> visible = visibleItems();
    const std::unordered_set<const OutlineItem*> visibleSet(visible.begin(), visible.end());
    for (auto it = shown_.begin(); it != shown_.end();) {
        if (visibleSet.contains(it->first)) {
            ++it;
            continue;
        }
        recycle(it->second);
        it = shown_.erase(it);
    }
    for (OutlineItem* it : visible) {
        QWidget* widget = shownWidget(it);
        if (!widget) {
            widget = viewFor(*it);
            if (!widget) continue;
            shown_[it] = widget;
        }
        const QRect rect = outline_->visualRect(model_->indexOf(it));
        if (widget->geometry() != rect) widget->setGeometry(rect);
        widget->show();
    }
}

// ---------------------------------------------------------------- dragging

std::vector<core::LayerID> LayerOutlineController::draggedIDs(const QMimeData* data) const
{
    core::DocumentModel* m = model();
    if (!m || !data) return {};
    std::vector<core::LayerID> ids;
    const QString text = QString::fromUtf8(data->data(LayerOutlineModel::layerIDType));
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        const auto uuid = core::parseUuid(line.trimmed().toStdString());
        if (!uuid) continue;
        const core::LayerID id(*uuid);
        if (m->state().findNode(id)) ids.push_back(id);
    }
    return ids;
}

std::optional<LayerOutlineController::DropTarget> LayerOutlineController::dropTarget(
    const OutlineItem* target, int childIndex, const core::DocumentState& state) const
{
    if (!target) {
        DropTarget drop;
        if (childIndex != -1) drop.displayIndex = childIndex;
        return drop;
    }
    const auto* layer = dynamic_cast<const LayerItem*>(target);
    if (!layer) return std::nullopt;
    if (childIndex != -1) {
        // The list counts the style rows before a group's children; the tree
        // position counts layers only, so a drop among the style rows lands on top.
        return DropTarget{layer->id, std::max<std::int64_t>(0, childIndex - std::int64_t(layer->styles.size()))};
    }
    const core::LayerNode* node = state.findNode(layer->id);
    if (node && node->kind.isGroup()) return DropTarget{layer->id, std::nullopt};
    // Onto a row that is not a group: the place of that layer among its siblings.
    const std::optional<core::LayerID> parent = state.parent(layer->id);
    const core::LayerNode* parentNode = parent ? state.findNode(*parent) : nullptr;
    const std::vector<core::LayerNode>& siblings = parentNode ? parentNode->children() : state.layers;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[siblings.size() - 1 - i].id == layer->id) return DropTarget{parent, std::int64_t(i)};
    return std::nullopt;
}

bool LayerOutlineController::validateDrop(const QMimeData* data, const QObject* source, const OutlineItem* target,
                                          int childIndex) const
{
    if (!outline_ || source != outline_.data()) return false;
    core::DocumentModel* m = model();
    if (!m) return false;
    if (target && target->kind() == OutlineItem::Kind::style) return false;
    const std::vector<core::LayerID> ids = draggedIDs(data);
    if (ids.empty()) return false;
    const auto drop = dropTarget(target, childIndex, m->state());
    if (!drop) return false;
    const std::unordered_set<core::LayerID> moving(ids.begin(), ids.end());
    return LayerOps::dropPosition(moving, drop->parent, drop->displayIndex, m->state()).has_value();
}

bool LayerOutlineController::acceptDrop(const QMimeData* data, const OutlineItem* target, int childIndex)
{
    if (target && target->kind() == OutlineItem::Kind::style) return false;
    std::vector<core::LayerID> ids = draggedIDs(data);
    core::DocumentModel* m = model();
    if (!m || ids.empty()) return false;
    const auto drop = dropTarget(target, childIndex, m->state());
    if (!drop) return false;
    const std::unordered_set<core::LayerID> moving(ids.begin(), ids.end());
    const auto position = LayerOps::dropPosition(moving, drop->parent, drop->displayIndex, m->state());
    if (!position) return false;
    const std::vector<core::LayerID> order = m->state().allLayerIDs();
    auto rank = [&order](const core::LayerID& id) {
        return std::find(order.begin(), order.end(), id) - order.begin();
    };
    std::stable_sort(ids.begin(), ids.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    const core::LayerTreePosition to = *position;
    interaction().run([ids, to](LayerActions& actions) { return actions.move(ids, to); });
    return true;
}

} // namespace tavrin::layers
