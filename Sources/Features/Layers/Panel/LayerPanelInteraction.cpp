#include "Features/Layers/Panel/LayerPanelInteraction.h"

#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Model/LayerPanelMemory.h"
#include "Features/Layers/Panel/LayerOutlineController.h"
#include "Features/Layers/Panel/LayerOutlineModel.h"
#include "Features/Layers/Panel/LayerOutlineView.h"
#include "Features/Layers/Panel/LayerRowCell.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/History/DocumentModel.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Task.h"

#include "UI/Hosts/RegistryMenus.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

namespace tavrin::layers {

namespace {

QString interactionText(const char* key, const char* english)
{
    return QString::fromStdString(LayersStrings::s(key, english));
}

bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const core::CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

/// Keeps the document's actions alive while the body runs; reports failures.
core::Task<void> interactionRun(std::shared_ptr<core::DocumentSession> document, std::shared_ptr<bool> alive,
                                LayerPanelInteraction::Body body, core::CommandContext* context)
{
    LayerActions actions(*document);
    std::exception_ptr failure;
    try {
        co_await body(actions);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !isCancellation(failure) && *alive) LayersUI::report(failure, *context);
}

} // namespace

// ---------------------------------------------------------------- the key monitor

class LayerPanelInteraction::KeyMonitor : public QObject {
public:
    explicit KeyMonitor(LayerPanelInteraction& owner) : owner_(owner) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        LayerOutlineView* outline = owner_.controller_.outline();
        if (watched != outline || !outline->hasFocus()) return false;
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        if (key->key() != Qt::Key_Backspace && key->key() != Qt::Key_Delete) return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Taken from the window's shortcuts so that the list deletes layers.
            event->accept();
            return true;
        }
        owner_.deleteSelection();
        return true;
    }

private:
    LayerPanelInteraction& owner_;
};

// ---------------------------------------------------------------- running

LayerPanelInteraction::LayerPanelInteraction(LayerOutlineController& controller) : controller_(controller)
{
    beep = [] { QApplication::beep(); };
}

LayerPanelInteraction::~LayerPanelInteraction()
{
    *alive_ = false;
    removeKeyMonitor();
}

void LayerPanelInteraction::run(Body body)
{
    std::shared_ptr<core::DocumentSession> document = controller_.session();
    if (!document) return;
    core::CommandContext* context = &controller_.context();
    // The context outlives the panel's views; the flag tells the task whether
    // the panel that asks still stands when it reports.
    core::startOnMain(interactionRun(document, alive_, std::move(body), context));
}

void LayerPanelInteraction::changeView(const std::function<void(core::DocumentState&)>& change)
{
    core::DocumentEditing* document = controller_.document();
    core::DocumentModel* model = controller_.model();
    if (!document || !model) return;
    const core::DocumentState base = model->state();
    core::DocumentState working = base;
    change(working);
    if (const auto view = LayerActions::viewState(working, base)) document->setViewState(*view);
}

bool LayerPanelInteraction::isSelected(const core::LayerID& id) const
{
    core::DocumentModel* model = controller_.model();
    if (!model) return false;
    const auto& ids = model->selectedLayerIDs();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// ---------------------------------------------------------------- clicks

bool LayerPanelInteraction::thumbnailClicked(const core::LayerID& id, Qt::KeyboardModifiers modifiers)
{
    const bool command = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool option = modifiers & Qt::AltModifier;
    if (command) {
        const core::SelectionMode mode = option && shift ? core::SelectionMode::intersect
                                         : option        ? core::SelectionMode::subtract
                                         : shift         ? core::SelectionMode::add
                                                         : core::SelectionMode::replace;
        run([id, mode](LayerActions& actions) { return actions.selectionFromLayer(id, mode); });
        return true;
    }
    if (modifiers != Qt::NoModifier) return false;
    if (core::DocumentEditing* document = controller_.document()) {
        auto memory = LayerPanelMemory::of(*document);
        if (memory->isShowingMask(id)) memory->showMask(std::nullopt, true, controller_.context());
    }
    if (LayerOutlineView* outline = controller_.outline()) outline->pendingEditTarget = core::LayerEditTarget::pixels;
    changeView([id](core::DocumentState& state) {
        if (state.activeLayerID == id) state.activeEditTarget = core::LayerEditTarget::pixels;
    });
    return false;
}

bool LayerPanelInteraction::maskClicked(const core::LayerID& id, Qt::KeyboardModifiers modifiers, int clickCount)
{
    if (clickCount >= 2) return true;
    if (modifiers & Qt::AltModifier) {
        if (core::DocumentEditing* document = controller_.document())
            LayerPanelMemory::of(*document)->toggleMaskView(id, !(modifiers & Qt::ShiftModifier), controller_.context());
        return true;
    }
    if (modifiers & Qt::ShiftModifier) {
        run([id](LayerActions& actions) { return actions.toggleMaskEnabled(id); });
        return true;
    }
    if (modifiers != Qt::NoModifier) return false;
    changeView([id](core::DocumentState& state) { LayerOps::setEditTarget(core::LayerEditTarget::mask, id, state); });
    return true;
}

namespace {

core::Task<void> interactionSolo(LayerActions& actions, core::LayerID id, std::optional<LayerOps::SoloMemory> previous,
                                 std::weak_ptr<LayerPanelMemory> weakMemory)
{
    const std::optional<LayerOps::SoloMemory> answer = co_await actions.toggleSolo(id, std::move(previous));
    const auto memory = weakMemory.lock();
    if (!memory) co_return;
    memory->soloVisibility = answer;
    if (answer) memory->soloLayer = id;
    else memory->soloLayer.reset();
}

} // namespace

void LayerPanelInteraction::eyeClicked(const core::LayerID& id, Qt::KeyboardModifiers modifiers)
{
    if (!(modifiers & Qt::AltModifier)) {
        run([id](LayerActions& actions) { return actions.toggleVisibility(id); });
        return;
    }
    core::DocumentEditing* document = controller_.document();
    if (!document) return;
    const std::shared_ptr<LayerPanelMemory> memory = LayerPanelMemory::of(*document);
    std::optional<LayerOps::SoloMemory> previous;
    if (memory->soloLayer == id) previous = memory->soloVisibility;
    const std::weak_ptr<LayerPanelMemory> weakMemory = memory;
    run([id, previous, weakMemory](LayerActions& actions) { return interactionSolo(actions, id, previous, weakMemory); });
}

void LayerPanelInteraction::rename(const core::LayerID& id, const std::string& name)
{
    run([id, name](LayerActions& actions) { return actions.rename(id, name); });
}

void LayerPanelInteraction::styleEyeClicked(const LayerStyleItem& item)
{
    const bool enabled = !item.entry.isEnabled;
    const std::int64_t index = item.index;
    const core::LayerID layer = item.layer;
    run([enabled, index, layer](LayerActions& actions) { return actions.setStyleEnabled(enabled, index, layer); });
}

void LayerPanelInteraction::moveStyle(const LayerStyleItem& item, std::int64_t to)
{
    const std::int64_t from = item.index;
    const core::LayerID layer = item.layer;
    run([from, to, layer](LayerActions& actions) { return actions.moveStyle(from, to, layer); });
}

void LayerPanelInteraction::arrangeSingle(const core::LayerID& id, LayerOps::ArrangeOp op)
{
    changeView([id](core::DocumentState& state) { LayerOps::select({id}, id, state); });
    run([op](LayerActions& actions) { return actions.arrange(op); });
}

void LayerPanelInteraction::deleteSelection()
{
    core::DocumentModel* model = controller_.model();
    if (!model || !LayerOps::canDelete(LayerOps::topLevelTargets(model->state()), model->state())) {
        if (beep) beep();
        return;
    }
    run([](LayerActions& actions) { return actions.remove(std::nullopt); });
}

// ---------------------------------------------------------------- menus

namespace {

QAction* interactionItem(QMenu* menu, const QString& title, QObject* guard, std::function<void()> body)
{
    QAction* item = menu->addAction(title);
    const QPointer<QObject> weak(guard);
    QObject::connect(item, &QAction::triggered, menu, [weak, body = std::move(body)] {
        if (weak) body();
    });
    return item;
}

} // namespace

QMenu* LayerPanelInteraction::contextMenu(int row)
{
    LayerOutlineView* outline = controller_.outline();
    if (row >= 0 && outline) {
        OutlineItem* target = LayerOutlineModel::itemOf(outline->indexAtRow(row));
        if (auto* style = dynamic_cast<LayerStyleItem*>(target)) return styleMenu(*style);
        if (auto* layer = dynamic_cast<LayerItem*>(target); layer && !isSelected(layer->id)) {
            const core::LayerID id = layer->id;
            changeView([id](core::DocumentState& state) { LayerOps::select({id}, id, state); });
        }
    }
    core::CommandContext& context = controller_.context();
    const QPointer<LayerPanelInteraction> self(this);
    return ui::RegistryMenus::menu(
        "context.layer", context.registry(), context, [self] { return bool(self); },
        [self, &context](std::exception_ptr error) {
            if (self) LayersUI::report(error, context);
        },
        outline);
}

QMenu* LayerPanelInteraction::styleMenu(const LayerStyleItem& item)
{
    auto* menu = new QMenu(controller_.outline());
    const LayerStyleItem copy = item;
    const bool canEdit = !LayerStyleDialog::commandIDs(controller_.context().registry()).empty();
    if (canEdit) {
        interactionItem(menu, interactionText("layers.cmd.styleEdit", "Edit Layer Style…"), this,
                        [this, copy] { openStyleWindow(copy); });
        menu->addSeparator();
    }
    interactionItem(menu,
                    copy.entry.isEnabled ? interactionText("layers.cmd.styleHide", "Hide Style")
                                         : interactionText("layers.cmd.styleShow", "Show Style"),
                    this, [this, copy] { styleEyeClicked(copy); });
    interactionItem(menu, interactionText("layers.cmd.styleMoveUp", "Move Style Up"), this,
                    [this, copy] { moveStyle(copy, copy.index - 1); })
        ->setEnabled(copy.index > 0);
    interactionItem(menu, interactionText("layers.cmd.styleMoveDown", "Move Style Down"), this,
                    [this, copy] { moveStyle(copy, copy.index + 1); })
        ->setEnabled(copy.index + 1 < controller_.styleCount(copy.layer));
    menu->addSeparator();
    interactionItem(menu, interactionText("layers.cmd.styleDelete", "Delete Style"), this, [this, copy] {
        const std::int64_t index = copy.index;
        const core::LayerID layer = copy.layer;
        run([index, layer](LayerActions& actions) { return actions.deleteStyle(index, layer); });
    });
    return menu;
}

namespace {

core::Task<void> interactionPerform(core::CommandContext* context, std::string commandID, std::shared_ptr<bool> alive)
{
    if (!*alive) co_return;
    std::exception_ptr failure;
    try {
        co_await context->perform(std::move(commandID));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !isCancellation(failure) && *alive) LayersUI::report(failure, *context);
}

} // namespace

void LayerPanelInteraction::openStyleWindow(const LayerStyleItem& item)
{
    core::CommandContext& context = controller_.context();
    const std::vector<std::string> ids = LayerStyleDialog::commandIDs(context.registry());
    if (ids.empty()) return;
    std::string command = ids.front();
    if (std::find(ids.begin(), ids.end(), item.entry.content.typeID) != ids.end()) command = item.entry.content.typeID;
    core::startOnMain(interactionPerform(&context, std::move(command), alive_));
}

// ---------------------------------------------------------------- keys

void LayerPanelInteraction::installKeyMonitor()
{
    if (keyMonitor_) return;
    LayerOutlineView* outline = controller_.outline();
    if (!outline) return;
    keyMonitor_ = new KeyMonitor(*this);
    outline->installEventFilter(keyMonitor_);
}

void LayerPanelInteraction::removeKeyMonitor()
{
    if (!keyMonitor_) return;
    if (LayerOutlineView* outline = controller_.outline()) outline->removeEventFilter(keyMonitor_);
    delete keyMonitor_;
    keyMonitor_ = nullptr;
}

// ---------------------------------------------------------------- accessibility

std::vector<LayerPanelInteraction::Action> LayerPanelInteraction::accessibilityActions(const core::LayerID& id,
                                                                                        LayerRowCell* cell)
{
    const QPointer<LayerPanelInteraction> self(this);
    auto action = [self](const char* key, const char* english, std::function<void(LayerPanelInteraction&)> body) {
        return Action{interactionText(key, english), [self, body] {
                          if (self) body(*self);
                      }};
    };
    std::vector<Action> result;
    result.push_back(action("layers.a11y.action.toggleVisibility", "Toggle Visibility", [id](auto& i) {
        i.run([id](LayerActions& actions) { return actions.toggleVisibility(id); });
    }));
    result.push_back(action("layers.a11y.action.moveUp", "Move Up",
                            [id](auto& i) { i.arrangeSingle(id, LayerOps::ArrangeOp::bringForward); }));
    result.push_back(action("layers.a11y.action.moveDown", "Move Down",
                            [id](auto& i) { i.arrangeSingle(id, LayerOps::ArrangeOp::sendBackward); }));
    const QPointer<LayerRowCell> weakCell(cell);
    result.push_back(action("layers.a11y.action.rename", "Rename", [weakCell](auto&) {
        if (weakCell) weakCell->beginRename();
    }));
    result.push_back(action("layers.a11y.action.delete", "Delete", [id](auto& i) {
        i.run([id](LayerActions& actions) { return actions.remove(std::vector<core::LayerID>{id}); });
    }));
    core::DocumentModel* model = controller_.model();
    const auto vm = model ? model->layer(id) : nullptr;
    if (vm && vm->mask()) {
        result.push_back(action("layers.a11y.action.editMask", "Edit Mask", [id](auto& i) {
            i.changeView([id](core::DocumentState& s) { LayerOps::setEditTarget(core::LayerEditTarget::mask, id, s); });
        }));
        result.push_back(action("layers.a11y.action.editPixels", "Edit Layer Pixels", [id](auto& i) {
            i.changeView(
                [id](core::DocumentState& s) { LayerOps::setEditTarget(core::LayerEditTarget::pixels, id, s); });
        }));
    }
    return result;
}

std::vector<LayerPanelInteraction::Action> LayerPanelInteraction::accessibilityActions(const LayerStyleItem& item)
{
    const QPointer<LayerPanelInteraction> self(this);
    const LayerStyleItem copy = item;
    auto action = [self](const char* key, const char* english, std::function<void(LayerPanelInteraction&)> body) {
        return Action{interactionText(key, english), [self, body] {
                          if (self) body(*self);
                      }};
    };
    std::vector<Action> result;
    if (!LayerStyleDialog::commandIDs(controller_.context().registry()).empty())
        result.push_back(
            action("layers.cmd.styleEdit", "Edit Layer Style…", [copy](auto& i) { i.openStyleWindow(copy); }));
    result.push_back(action("layers.a11y.action.toggleVisibility", "Toggle Visibility",
                            [copy](auto& i) { i.styleEyeClicked(copy); }));
    result.push_back(action("layers.a11y.action.moveUp", "Move Up", [copy](auto& i) { i.moveStyle(copy, copy.index - 1); }));
    result.push_back(
        action("layers.a11y.action.moveDown", "Move Down", [copy](auto& i) { i.moveStyle(copy, copy.index + 1); }));
    result.push_back(action("layers.a11y.action.delete", "Delete", [copy](auto& i) {
        const std::int64_t index = copy.index;
        const core::LayerID layer = copy.layer;
        i.run([index, layer](LayerActions& actions) { return actions.deleteStyle(index, layer); });
    }));
    return result;
}

} // namespace tavrin::layers
