#include "App/Commands/WindowCommands.h"

#include "App/AppServices.h"
#include "App/Commands/MainMenuBuilder.h"
#include "App/Documents/DocumentContext.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/Windows/WindowSheets.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/Localized.h"
#include "Core/Support/MainThreadWatchdog.h"
#include "UI/Canvas/QuietPresentation.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasController.h"
#include "UI/Canvas/CanvasView.h"
#include "UI/Hosts/OptionsBarStrip.h"
#include "UI/Hosts/RegistryMenus.h"
#include "UI/Widgets/OptionsBar.h"
#include "UI/Widgets/QuickMaskControl.h"
#include "App/Windows/SettingsWindowController.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QUndoStack>
#include <QTimer>
#include <QToolBar>

namespace tavrin::app {

namespace {

const char* const performZoomAction = "performZoom:";
const char* const toggleToolbarAction = "toggleToolbarShown:";
const char* const toggleFullScreenAction = "toggleFullScreen:";

core::Task<void> performCommand(QPointer<DocumentWindowController> window, std::shared_ptr<DocumentContext> context,
                                std::string id, std::uint64_t watchdogToken)
{
    std::exception_ptr failure;
    try {
        co_await context->registry().perform(id, *context);
    } catch (const core::CancellationError&) {
        // The user cancelled: nothing to say.
    } catch (...) {
        failure = std::current_exception();
    }
    core::MainThreadWatchdog::shared().endContext(watchdogToken);
    if (window) window->commands().finished(id);
    if (failure) ui::QuietPresentation::presentError(failure, window.data());
}

core::Task<void> insertAndReport(QPointer<DocumentWindowController> window,
                                 std::shared_ptr<core::DocumentSession> session, core::AdjustmentType adjustment)
{
    try {
        co_await WindowCommands::insertAdjustmentLayer(std::move(session), std::move(adjustment));
    } catch (const core::CancellationError&) {
    } catch (...) {
        ui::QuietPresentation::presentError(std::current_exception(), window.data());
    }
}

core::Task<void> insertAdjustmentBody(core::DocumentState& state, core::AdjustmentType adjustment,
                                     core::LocalizedString title)
{
    core::LayerNode node(core::LayerID::make(), title.resolved(), core::LayerKind::adjustment(adjustment->defaultContent()));
    node.mask = core::LayerMaskInfo{true, true, 1.0f};
    const core::LayerTreePosition position =
        state.activeLayerID ? core::LayerTreePosition::above(*state.activeLayerID) : core::LayerTreePosition::top();
    state.insert(node, core::LayerPixels{std::nullopt, core::TileGrid::mask(1.0f)}, position);
    state.setActiveLayer(node.id);
    co_return;
}

} // namespace

const std::unordered_set<std::string>& WindowCommands::forwardedSystemActions()
{
    static const std::unordered_set<std::string> actions{"undo:", "redo:",      "cut:",   "copy:",
                                                         "paste:", "selectAll:", "delete:"};
    return actions;
}

WindowCommands::WindowCommands(DocumentWindowController& window) : window_(window) {}

void WindowCommands::run(const std::string& commandID)
{
    std::shared_ptr<DocumentContext> context = window_.context();
    const core::CommandDescriptor* command = context->registry().command(commandID);
    if (!command || !command->isEnabled(*context)) return;
    const std::uint64_t token = core::MainThreadWatchdog::shared().beginContext("command " + commandID);
    runningCommandID_ = commandID;
    core::startOnMain(performCommand(QPointer<DocumentWindowController>(&window_), std::move(context), commandID, token));
}

void WindowCommands::finished(const std::string& commandID)
{
    if (runningCommandID_ == commandID) runningCommandID_.reset();
}

void WindowCommands::toolbarCommand(const std::string& itemID)
{
    for (const core::ToolbarItemDescriptor& item : window_.services().registry->toolbarItems())
        if (item.id == itemID) {
            run(item.commandID);
            return;
        }
}

void WindowCommands::systemAction(const std::string& selector)
{
    if (const auto id = window_.services().registry->commandID(selector)) run(*id);
}

void WindowCommands::newAdjustmentLayer(const std::string& adjustmentID)
{
    core::AdjustmentType adjustment = window_.services().registry->adjustment(adjustmentID);
    if (!adjustment) return;
    core::startOnMain(insertAndReport(QPointer<DocumentWindowController>(&window_), window_.session(), adjustment));
}

core::Task<void> WindowCommands::insertAdjustmentLayer(std::shared_ptr<core::DocumentSession> session,
                                                       core::AdjustmentType adjustment)
{
    const core::AdjustmentDescriptor descriptor = adjustment->descriptor();
    // The body hands its values to a named coroutine: a coroutine lambda's
    // captures would die with the lambda object.
    auto body = [adjustment, title = descriptor.title](core::DocumentState& state, core::EditContext&) {
        return insertAdjustmentBody(state, adjustment, title);
    };
    co_await session->perform(descriptor.title, descriptor.symbol, core::HistoryKind::edit, 0, nullptr, std::move(body));
}

void WindowCommands::connectQuickMask(ui::QuickMaskControl& control)
{
    QPointer<DocumentWindowController> window(&window_);
    control.setOnToggle([window] {
        if (!window) return;
        auto body = [](std::shared_ptr<DocumentContext> context) -> core::Task<void> {
            try {
                co_await context->registry().perform("core.quickMask", *context);
            } catch (...) {
                // The button's state shows whether it worked.
            }
        };
        core::startOnMain(body(window->context()));
    });
    control.setOnOpenOptions([window] {
        if (window) window->services().settingsWindow().show(std::string("workspace.settings.appearance"));
    });
    syncQuickMask(control);
}

void WindowCommands::syncQuickMask(ui::QuickMaskControl& control) const
{
    const bool active = window_.session()->state().isQuickMaskActive;
    if (control.isActive() != active) control.setActive(active);
    if (!control.isEnabled()) control.setEnabled(true);
}

namespace {

// Brings the options bar to the current tool once the window is shown (on the
// next turn, after its first layout) and whenever the window becomes active.
class OptionsBarRefresh : public QObject {
public:
    OptionsBarRefresh(QWidget* window, ui::OptionsBarStrip* strip) : QObject(window), strip_(strip)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate) {
            QPointer<ui::OptionsBarStrip> strip = strip_;
            QTimer::singleShot(0, this, [strip] {
                if (strip && strip->bar()) strip->bar()->showCurrentTool();
            });
        }
        return false;
    }

private:
    QPointer<ui::OptionsBarStrip> strip_;
};

// Qt's text fields claim the undo and redo keys even with nothing to undo.
// Then the keys pass on to the document's commands instead.
class TextUndoShortcuts : public QObject {
public:
    explicit TextUndoShortcuts(DocumentWindowController& window) : QObject(&window), window_(&window)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride || !window_) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != window_->window()) return false;
        if (!qobject_cast<QLineEdit*>(widget) && !qobject_cast<QTextEdit*>(widget) &&
            !qobject_cast<QPlainTextEdit*>(widget))
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const std::optional<core::ShortcutKey> pressed = core::ShortcutKey::fromQtKey(key->key(), int(key->modifiers()));
        if (!pressed) return false;
        const core::FeatureRegistry& registry = *window_->services().registry;
        for (const char* selector : {"undo:", "redo:"}) {
            const std::optional<std::string> id = registry.commandID(selector);
            const core::CommandDescriptor* command = id ? registry.command(*id) : nullptr;
            if (command && command->shortcut == pressed)
                // Not claimed by the field: the shortcut reaches the command.
                return !window_->commands().canTextUndo(std::string(selector) == "redo:");
        }
        return false;
    }

private:
    QPointer<DocumentWindowController> window_;
};

} // namespace

void WindowCommands::installTextUndoShortcuts()
{
    new TextUndoShortcuts(window_);
}

void WindowCommands::attachCanvas(ui::CanvasController& canvas)
{
    AppServices& services = window_.services();
    AppServices* servicesPointer = &services;
    auto* strip = new ui::OptionsBarStrip(
        canvas, *services.registry, [servicesPointer](const core::ViewRequest& r) { return servicesPointer->makeView(r); },
        &window_);
    window_.addToolBarBreak(Qt::TopToolBarArea);
    window_.addToolBar(Qt::TopToolBarArea, strip);
    window_.sheets().setOptionsBar(strip);
    new OptionsBarRefresh(&window_, strip);

    QPointer<DocumentWindowController> window(&window_);
    canvas.contextMenuProvider = [window](bool hasSelection) -> QMenu* {
        return window ? window->commands().canvasContextMenu(hasSelection, window.data()) : nullptr;
    };
    canvas.onTogglePanels = [window](bool onlySidebar) {
        if (window) window->sheets().togglePanels(onlySidebar);
    };
}

void WindowCommands::detachCanvas(ui::CanvasController& canvas)
{
    canvas.contextMenuProvider = nullptr;
    canvas.onTogglePanels = nullptr;
    if (auto* strip = qobject_cast<ui::OptionsBarStrip*>(window_.optionsBarHost())) strip->tearDown();
}

QMenu* WindowCommands::canvasContextMenu(bool hasSelection, QWidget* parent)
{
    std::shared_ptr<DocumentContext> context = window_.context();
    QPointer<DocumentWindowController> window(&window_);
    std::weak_ptr<DocumentContext> weak = context;
    // Errors of context-menu commands show as a brief message over the canvas.
    auto report = [weak](std::exception_ptr error) {
        if (auto alive = weak.lock())
            alive->showHUD(core::LocalizedString("App", "", ui::QuietPresentation::description(error).toStdString()));
    };
    QMenu* menu = ui::RegistryMenus::menu(hasSelection ? "context.canvas.selection" : "context.canvas.default",
                                          *window_.services().registry, *context,
                                          [window] { return !window.isNull(); }, report, parent);
    // The canvas's menu shows the same keys as the menu bar, where the desktop's
    // standard keys take precedence over a command's own: items name the system
    // action their command stands for (Paste keeps Ctrl+V), then the keys are given.
    if (menu) {
        const auto& systemActions = window_.services().registry->systemActions();
        std::function<void(QMenu*)> name = [&](QMenu* level) {
            for (QAction* item : level->actions()) {
                if (QMenu* sub = item->menu()) {
                    name(sub);
                    continue;
                }
                const auto system = systemActions.find(item->data().toString().toStdString());
                if (system != systemActions.end())
                    item->setProperty(MainMenuBuilder::actionProperty, QString::fromStdString(system->second));
            }
        };
        name(menu);
        MainMenuBuilder::applyStandardKeys(menu);
    }
    return menu;
}

QUndoStack* WindowCommands::textUndoStack(QWidget* widget)
{
    return widget ? widget->findChild<QUndoStack*>(QStringLiteral("textUndoStack"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

QWidget* WindowCommands::textUndoTarget(bool redo) const
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != window_.window()) return nullptr;
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        return !line->isReadOnly() && (redo ? line->isRedoAvailable() : line->isUndoAvailable()) ? line : nullptr;
    if (auto* text = qobject_cast<QTextEdit*>(focus))
        return !text->isReadOnly() && text->isUndoRedoEnabled() &&
                       (redo ? text->document()->isRedoAvailable() : text->document()->isUndoAvailable())
                   ? text
                   : nullptr;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        return !plain->isReadOnly() && plain->isUndoRedoEnabled() &&
                       (redo ? plain->document()->isRedoAvailable() : plain->document()->isUndoAvailable())
                   ? plain
                   : nullptr;
    // An editor of a feature library that keeps its own typing undo stack.
    if (const QUndoStack* stack = textUndoStack(focus))
        return (redo ? stack->canRedo() : stack->canUndo()) ? focus : nullptr;
    return nullptr;
}

bool WindowCommands::handles(const std::string& action) const
{
    if (action == MainMenuBuilder::commandAction || action == MainMenuBuilder::newAdjustmentAction ||
        action == MainMenuBuilder::togglePanelAction || action == performZoomAction || action == toggleToolbarAction ||
        action == toggleFullScreenAction || forwardedSystemActions().contains(action))
        return true;
    for (const auto& [id, selector] : window_.services().registry->systemActions())
        if (selector == action) return true;
    return false;
}

bool WindowCommands::performMenuAction(QAction* item)
{
    const std::string action = MainMenuBuilder::action(item).toStdString();
    if (!handles(action)) return false;
    const std::optional<std::string> represented = MainMenuBuilder::representedObject(item);
    if (action == MainMenuBuilder::commandAction) {
        if (represented) run(*represented);
    } else if (action == MainMenuBuilder::newAdjustmentAction) {
        if (represented) newAdjustmentLayer(*represented);
    } else if (action == MainMenuBuilder::togglePanelAction) {
        if (represented) window_.sheets().togglePanel(*represented);
    } else if (action == performZoomAction) {
        if (QWidget* window = window_.window()) window->isMaximized() ? window->showNormal() : window->showMaximized();
    } else if (action == toggleToolbarAction) {
        if (QToolBar* toolbar = window_.documentToolbar()) toolbar->setVisible(!toolbar->isVisible());
    } else if (action == toggleFullScreenAction) {
        if (QWidget* window = window_.window())
            window->isFullScreen() ? window->showNormal() : window->showFullScreen();
    } else if ((action == "undo:" || action == "redo:") && textUndoTarget(action == "redo:")) {
        // While a text field has something to undo, Undo and Redo act on its text.
        QWidget* text = textUndoTarget(action == "redo:");
        if (QUndoStack* stack = textUndoStack(text))
            action == "redo:" ? stack->redo() : stack->undo();
        else
            QMetaObject::invokeMethod(text, action == "redo:" ? "redo" : "undo");
    } else {
        systemAction(action);
    }
    return true;
}

std::optional<bool> WindowCommands::validateMenuItem(QAction* item)
{
    const std::string action = MainMenuBuilder::action(item).toStdString();
    if (!handles(action)) return std::nullopt;
    const std::optional<std::string> represented = MainMenuBuilder::representedObject(item);
    const std::shared_ptr<DocumentContext> context = window_.context();
    const core::FeatureRegistry& registry = context->registry();

    if (action == MainMenuBuilder::newAdjustmentAction) {
        // A layer above the active one, or the first layer of an empty document.
        const core::DocumentState& state = window_.session()->state();
        return state.activeLayerID.has_value() || state.layers.empty();
    }
    if (action == MainMenuBuilder::togglePanelAction) {
        if (represented)
            if (const std::optional<bool> checked = window_.sheets().isPanelChecked(*represented)) {
                item->setCheckable(true);
                item->setChecked(*checked);
            }
        return true;
    }
    if (action == toggleToolbarAction) {
        const QToolBar* toolbar = window_.documentToolbar();
        item->setText(QString::fromStdString(toolbar && toolbar->isVisible()
                                                 ? core::localized("App", "menu.hideToolbar", "Hide Toolbar")
                                                 : core::localized("App", "menu.showToolbar", "Show Toolbar")));
        return toolbar != nullptr;
    }
    if (action == toggleFullScreenAction) {
        item->setText(QString::fromStdString(window_.window()->isFullScreen()
                                                 ? core::localized("App", "menu.exitFullScreen", "Exit Full Screen")
                                                 : core::localized("App", "menu.fullScreen", "Enter Full Screen")));
        return true;
    }
    if (action == performZoomAction) return true;
    if ((action == "undo:" || action == "redo:") && textUndoTarget(action == "redo:")) return true;

    const std::optional<std::string> commandID =
        represented ? represented : (action == MainMenuBuilder::commandAction ? std::nullopt : registry.commandID(action));
    const core::CommandDescriptor* command = commandID ? registry.command(*commandID) : nullptr;
    if (!command) {
        // Undo, Cut and the others stay greyed out while no feature claims them.
        if (action.empty()) return true;
        return !forwardedSystemActions().contains(action);
    }
    std::optional<std::string> dynamic = command->dynamicTitle ? command->dynamicTitle(*context) : std::nullopt;
    item->setText(QString::fromStdString(dynamic ? *dynamic : command->title.resolved()));
    if (command->state) {
        const core::MenuItemState state = command->state(*context);
        item->setCheckable(true);
        // A mixed state shows as checked: Qt menus have no third state.
        item->setChecked(state.isMixed || state.isChecked);
        item->setProperty("qvMixed", state.isMixed);
    }
    return command->isEnabled(*context);
}

} // namespace tavrin::app
