#pragma once
// How commands reach a document through its window: menu items, toolbar
// buttons and the standard edit actions (undo, redo, cut, copy, paste, select
// all, delete) run the registered command in the window's own context, after
// asking its enabled test; menu items are validated there (title, check mark,
// enabled state). Also makes a new adjustment layer from the Layer menu.
//
// A disabled or unknown command does nothing; a cancellation stays silent;
// any other error is presented on the window (only logged in quiet runs).
//
// Thread safety: main thread only.
#include "App/Commands/MainMenuBuilder.h"
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Support/Task.h"

#include <optional>
#include <string>
#include <unordered_set>

class QMenu;
class QWidget;
class QUndoStack;

namespace tavrin::ui {
class CanvasController;
class QuickMaskControl;
}

namespace tavrin::core {
class DocumentSession;
}

namespace tavrin::app {

class DocumentWindowController;

class WindowCommands final : public MenuResponder {
public:
    /// The standard edit actions that stay disabled while no command claims them.
    static const std::unordered_set<std::string>& forwardedSystemActions();

    explicit WindowCommands(DocumentWindowController& window);

    /// Runs a registered command in the window; returns at once.
    void run(const std::string& commandID);
    /// The command whose perform started last and has not finished.
    const std::optional<std::string>& runningCommandID() const { return runningCommandID_; }
    /// A command's perform ended: it is no longer the running one, unless a later one replaced it.
    void finished(const std::string& commandID);

    /// The registered toolbar item of that identifier (the first registration).
    void toolbarCommand(const std::string& itemID);
    /// "undo:", "copy:", …: the command registered for the action, if any.
    void systemAction(const std::string& selector);
    /// A new adjustment layer of that registered adjustment.
    void newAdjustmentLayer(const std::string& adjustmentID);

    /// The edit behind it: the adjustment's default settings in a layer above
    /// the active one (at the top without one), with an enabled, linked mask
    /// of density 1 that reveals everything; the new layer becomes active.
    static core::Task<void> insertAdjustmentLayer(std::shared_ptr<core::DocumentSession> session,
                                                  core::AdjustmentType adjustment);

    /// The palette's quick-mask button runs "core.quickMask" here (its errors
    /// dropped) and opens the appearance settings for its options.
    void connectQuickMask(ui::QuickMaskControl& control);
    /// Copies the document's quick-mask state into the button and enables it.
    void syncQuickMask(ui::QuickMaskControl& control) const;

    /// Connects the window's canvas controller to the window: the options bar
    /// in a strip under the toolbar (its tool shown once the window is shown
    /// and whenever it becomes active), the canvas's context menu, and Tab
    /// toggling the panels. Called once, after the canvas's views exist.
    void attachCanvas(ui::CanvasController& canvas);
    /// Undoes `attachCanvas`; called while the canvas controller still exists.
    void detachCanvas(ui::CanvasController& canvas);

    /// The canvas's context menu for this moment, or null when it would be empty.
    QMenu* canvasContextMenu(bool hasSelection, QWidget* parent);

    // MenuResponder
    bool performMenuAction(QAction* item) override;
    std::optional<bool> validateMenuItem(QAction* item) override;

    /// Whether the focused text field of the window can undo (or redo) itself.
    bool canTextUndo(bool redo) const { return textUndoTarget(redo) != nullptr; }
    /// Lets the undo and redo shortcuts reach the document's commands while a
    /// focused text field has nothing to undo or redo. Called once.
    void installTextUndoShortcuts();

private:
    bool handles(const std::string& action) const;
    /// The focused text field when it can undo (or redo) itself.
    QWidget* textUndoTarget(bool redo) const;
    /// The typing undo stack a widget keeps as its direct child named "textUndoStack".
    static QUndoStack* textUndoStack(QWidget* widget);

    DocumentWindowController& window_;
    std::optional<std::string> runningCommandID_;
};

} // namespace tavrin::app
