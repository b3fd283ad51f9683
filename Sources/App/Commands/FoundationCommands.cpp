#include "App/Commands/FoundationCommands.h"

#include "App/AppServices.h"
#include "App/AppStrings.h"
#include "App/Clipboard/Clipboard.h"
#include "App/Documents/DocumentController.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/Commands/GuideCommands.h"
#include "App/Commands/HoldpointCommands.h"
#include "App/Commands/QuickMaskCommands.h"
#include "App/ActionMappings/FoundationActionMappings.h"
#include "App/ActionMappings/ImageMenuActionMappings.h"
#include "Core/Actions/RecordedTarget.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Core/IO/ClipboardImage.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ViewportModel.h"
#include "Core/Support/AutomationEnvironment.h"
#include "Core/Support/Pasteboard.h"
#include "App/Windows/WindowSheets.h"
#include "UI/Widgets/PanelLayoutState.h"

#include <QPointer>

#include <optional>
#include <string>
#include <vector>

namespace tavrin::app::FoundationCommands {

std::function<void(const std::string& selector)> sendAction;

namespace {

using core::CommandContext;
using core::CommandDescriptor;
using core::Task;

// ---------------------------------------------------------------- reading the context

core::DocumentSession* sessionOf(CommandContext& context)
{
    return dynamic_cast<core::DocumentSession*>(context.document());
}

/// What the menus need of a document's undo history, read from its session.
struct HistoryView {
    bool canUndo = false;
    bool canRedo = false;
    std::size_t entryCount = 0;
    std::optional<std::string> undoTitle;
    std::optional<std::string> redoTitle;

    static std::optional<HistoryView> of(CommandContext& context)
    {
        core::DocumentSession* session = sessionOf(context);
        if (!session) return std::nullopt;
        const core::HistoryStack& stack = session->history();
        const auto& entries = stack.entries();
        const std::size_t current = stack.current();
        HistoryView view;
        view.entryCount = entries.size();
        view.canUndo = current > 0 && current < entries.size();
        view.canRedo = current + 1 < entries.size();
        if (view.canUndo) view.undoTitle = entries[current].title;
        if (view.canRedo) view.redoTitle = entries[current + 1].title;
        return view;
    }
};

bool hasDocument(CommandContext& context)
{
    return context.document() != nullptr;
}

bool hasActiveLayer(CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    return document && document->activeLayerID().has_value();
}

/// Whether the pasteboard of this run offers a picture that can be read.
bool pasteboardHasImage()
{
    return core::ClipboardImage::hasImage(core::AutomationEnvironment::pasteboard().mimeData());
}

/// The window showing the context's document; null for the application's
/// context and once the window is gone.
DocumentWindowController* windowOf(CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document || !AppServices::shared) return nullptr;
    for (const auto& held : AppServices::shared->documents.documents())
        if (held && held->session().get() == document) return held->windowController();
    return nullptr;
}

// ---------------------------------------------------------------- perform bodies
// Named coroutines rather than coroutine lambdas: the descriptors are copied
// freely, and a coroutine must not outlive the lambda object it came from.

Task<void> undo(CommandContext& context)
{
    if (core::DocumentEditing* document = context.document()) co_await document->undo();
}

Task<void> redo(CommandContext& context)
{
    if (core::DocumentEditing* document = context.document()) co_await document->redo();
}

Task<void> toggleLastState(CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) co_return;
    const std::optional<HistoryView> history = HistoryView::of(context);
    if (history && history->canRedo)
        co_await document->redo();
    else
        co_await document->undo();
}

Task<void> copy(CommandContext& context, bool merged)
{
    co_await Clipboard::copy(context, merged);
    // Only a copy that succeeded becomes a step of a recording.
    if (merged)
        Clipboard::noteInRecording(context, "core.copyMerged", core::RecordedTarget::document());
    else
        Clipboard::noteInRecording(context, "core.copy", core::RecordedTarget::activeLayer());
}

Task<void> paste(CommandContext& context, bool inPlace)
{
    co_await Clipboard::paste(context, inPlace, inPlace ? "core.pasteInPlace" : "core.paste",
                              core::AutomationEnvironment::pasteboard());
}

Task<void> pasteIntoFrame(CommandContext& context)
{
    const std::optional<core::LayerID> frame = Clipboard::activeEditableFrame(context);
    if (!frame) co_return;
    co_await Clipboard::pasteIntoFrame(context, *frame, core::AutomationEnvironment::pasteboard(), nullptr);
}

Task<void> send(std::string selector)
{
    // Nobody taking the action is not a failure: nothing happens.
    if (sendAction) sendAction(selector);
    co_return;
}

Task<void> closeAll()
{
    if (!AppServices::shared) co_return;
    // Closing a window removes its document from the list: collect first.
    std::vector<QPointer<DocumentWindowController>> windows;
    for (const auto& document : AppServices::shared->documents.documents())
        if (document) windows.emplace_back(document->windowController());
    for (const QPointer<DocumentWindowController>& window : windows)
        if (window) window->close();
}

Task<void> togglePanels(CommandContext& context)
{
    if (DocumentWindowController* window = windowOf(context)) window->sheets().toggleSidebar();
    co_return;
}

Task<void> resetWorkspace()
{
    if (!AppServices::shared || !AppServices::shared->panelLayout) co_return;
    ui::PanelLayoutState& layout = *AppServices::shared->panelLayout;
    layout.setCollapsed({});
    layout.setSelectedTab({});
    layout.setSidebarVisible(true);
}

Task<void> showJobs(CommandContext& context)
{
    if (DocumentWindowController* window = windowOf(context)) window->sheets().showJobsPopover();
    co_return;
}

Task<void> newDefaultDocument(CommandContext& context)
{
    core::CanvasInfo canvas;
    canvas.size = core::PixelSize{1920, 1080};
    canvas.profile = core::ColorProfile::sRGB();
    canvas.dpi = 72;
    std::optional<core::RGBAColor> background = core::RGBAColor::white;
    co_await context.documents().newDocument(std::move(canvas), std::move(background), std::nullopt);
}

// ---------------------------------------------------------------- the table

/// One row of the command table: the parts every foundation command has.
struct Row {
    const char* id;
    const char* titleKey;
    const char* title;
    const char* shortcut; // null: none
    const char* section;
    std::int64_t order;
    const char* systemAction; // null: none
    std::function<bool(CommandContext&)> isEnabled;
    std::function<Task<void>(CommandContext&)> perform;
    std::function<Task<void>(core::ActionStepContext&)> replay = {};
    std::function<std::optional<std::string>(CommandContext&)> dynamicTitle = {};
};

void add(core::FeatureRegistry& registry, Row row)
{
    std::optional<core::ShortcutKey> shortcut;
    if (row.shortcut) shortcut = core::ShortcutKey::parsing(row.shortcut);
    CommandDescriptor descriptor(row.id, AppStrings::r(row.titleKey, row.title), std::nullopt, std::move(shortcut),
                                 std::move(row.dynamicTitle), {}, std::move(row.isEnabled), std::move(row.replay),
                                 std::move(row.perform));
    registry.registerCommand(std::move(descriptor));
    registry.registerMenuItem(core::MenuItemPlacement{row.id, core::MenuSectionID(row.section), row.order});
    if (row.systemAction) registry.registerSystemAction(row.systemAction, row.id);
}

bool always(CommandContext&) { return true; }

std::function<Task<void>(CommandContext&)> sending(const char* selector)
{
    return [selector](CommandContext&) { return send(selector); };
}

/// "Undo “<title>”" / "Redo “<title>”" while the history names the step.
std::optional<std::string> namedHistoryTitle(CommandContext& context, bool isUndo)
{
    const std::optional<HistoryView> history = HistoryView::of(context);
    if (!history) return std::nullopt;
    const std::optional<std::string>& title = isUndo ? history->undoTitle : history->redoTitle;
    if (!title) return std::nullopt;
    if (isUndo) return AppStrings::s("cmd.undo.named", "Undo \u201C%@\u201D", {*title});
    return AppStrings::s("cmd.redo.named", "Redo \u201C%@\u201D", {*title});
}

std::vector<Row> fileAndEditRows()
{
    return {
        {"core.open", "cmd.open", "Open\u2026", "cmd+o", "file#new", 20, "openDocument:", always,
         sending("openDocument:")},
        {"core.close", "cmd.close", "Close", "cmd+w", "file#close", 10, "performClose:", always,
         sending("performClose:")},
        {"core.closeAll", "cmd.closeAll", "Close All", "alt+cmd+w", "file#close", 20, nullptr,
         [](CommandContext&) { return AppServices::shared && !AppServices::shared->documents.documents().empty(); },
         [](CommandContext&) { return closeAll(); }},
        {"core.save", "cmd.save", "Save", "cmd+s", "file#save", 10, "saveDocument:", hasDocument,
         sending("saveDocument:")},
        {"core.duplicate", "cmd.duplicate", "Duplicate", "shift+cmd+s", "file#save", 15, "duplicateDocument:",
         hasDocument, sending("duplicateDocument:")},
        {"core.saveAs", "cmd.saveAs", "Save As\u2026", "alt+shift+cmd+s", "file#save", 20, "saveDocumentAs:",
         hasDocument, sending("saveDocumentAs:")},
        {"core.saveTo", "cmd.saveTo", "Save a Copy\u2026", nullptr, "file#save", 30, "saveDocumentTo:", hasDocument,
         sending("saveDocumentTo:")},
        {"core.revert", "cmd.revert", "Revert to Saved", nullptr, "file#save", 40, "revertDocumentToSaved:",
         hasDocument, sending("revertDocumentToSaved:")},
        {"core.undo", "cmd.undo", "Undo", "cmd+z", "edit#undo", 10, "undo:",
         [](CommandContext& context) {
             const std::optional<HistoryView> history = HistoryView::of(context);
             if (history && history->canUndo) return true;
             // A stroke still finishing will become an undoable step.
             core::DocumentSession* session = sessionOf(context);
             return session && session->isFinishingStroke();
         },
         undo, {}, [](CommandContext& context) { return namedHistoryTitle(context, true); }},
        {"core.redo", "cmd.redo", "Redo", "shift+cmd+z", "edit#undo", 20, "redo:",
         [](CommandContext& context) {
             const std::optional<HistoryView> history = HistoryView::of(context);
             return history && history->canRedo;
         },
         redo, {}, [](CommandContext& context) { return namedHistoryTitle(context, false); }},
        {"core.toggleLastState", "cmd.toggleLastState", "Toggle Last State", "alt+cmd+z", "edit#undo", 30, nullptr,
         [](CommandContext& context) {
             const std::optional<HistoryView> history = HistoryView::of(context);
             return history && history->entryCount > 1;
         },
         toggleLastState},
        {"core.cut", "cmd.cut", "Cut", "cmd+x", "edit#clipboard", 10, "cut:", hasActiveLayer,
         [](CommandContext& context) { return Clipboard::cut(context); },
         [](core::ActionStepContext& step) { return Clipboard::replayCut(step); }},
        {"core.copy", "cmd.copy", "Copy", "cmd+c", "edit#clipboard", 20, "copy:", hasActiveLayer,
         [](CommandContext& context) { return copy(context, false); },
         [](core::ActionStepContext& step) { return Clipboard::replayCopy(step, false); }},
        {"core.copyMerged", "cmd.copyMerged", "Copy Merged", "shift+cmd+c", "edit#clipboard", 30, nullptr,
         hasDocument, [](CommandContext& context) { return copy(context, true); },
         [](core::ActionStepContext& step) { return Clipboard::replayCopy(step, true); }},
        {"core.paste", "cmd.paste", "Paste", "cmd+v", "edit#clipboard", 40, "paste:",
         [](CommandContext& context) { return hasDocument(context) && pasteboardHasImage(); },
         [](CommandContext& context) { return paste(context, false); },
         [](core::ActionStepContext& step) { return Clipboard::replayPaste(step, false, nullptr); }},
        {"core.pasteInPlace", "cmd.pasteInPlace", "Paste in Place", "shift+cmd+v", "edit/pasteSpecial#main", 10,
         nullptr, [](CommandContext& context) { return hasDocument(context) && pasteboardHasImage(); },
         [](CommandContext& context) { return paste(context, true); },
         [](core::ActionStepContext& step) { return Clipboard::replayPaste(step, true, nullptr); }},
        {"core.pasteIntoFrame", "cmd.pasteIntoFrame", "Paste into Frame", nullptr, "edit/pasteSpecial#main", 20,
         nullptr,
         [](CommandContext& context) {
             return pasteboardHasImage() && Clipboard::activeEditableFrame(context).has_value();
         },
         pasteIntoFrame, [](core::ActionStepContext& step) { return Clipboard::replayPasteIntoFrame(step); }},
    };
}

Task<void> zoomStep(CommandContext& context, bool in)
{
    if (core::ViewportModel* viewport = context.viewport()) viewport->zoomStep(in, std::nullopt);
    co_return;
}

Task<void> fitOnScreen(CommandContext& context)
{
    if (core::ViewportModel* viewport = context.viewport()) viewport->fitOnScreen();
    co_return;
}

Task<void> zoomTo(CommandContext& context, double zoom)
{
    if (core::ViewportModel* viewport = context.viewport()) viewport->setZoom(zoom, std::nullopt);
    co_return;
}

bool hasViewport(CommandContext& context)
{
    return context.viewport() != nullptr;
}

std::vector<Row> zoomRows()
{
    return {
        {"core.zoomIn", "cmd.zoomIn", "Zoom In", "cmd++", "view#zoom", 10, nullptr, hasViewport,
         [](CommandContext& context) { return zoomStep(context, true); }},
        {"core.zoomOut", "cmd.zoomOut", "Zoom Out", "cmd+-", "view#zoom", 20, nullptr, hasViewport,
         [](CommandContext& context) { return zoomStep(context, false); }},
        {"core.fitOnScreen", "cmd.fitOnScreen", "Fit on Screen", "cmd+0", "view#zoom", 30, nullptr, hasViewport,
         fitOnScreen},
        {"core.actualPixels", "cmd.actualPixels", "100%", "cmd+1", "view#zoom", 40, nullptr, hasViewport,
         [](CommandContext& context) { return zoomTo(context, 1.0); }},
        {"core.zoom200", "cmd.zoom200", "200%", "cmd+2", "view#zoom", 50, nullptr, hasViewport,
         [](CommandContext& context) { return zoomTo(context, 2.0); }},
    };
}

std::vector<Row> windowRows()
{
    return {
        {"core.togglePanels", "cmd.togglePanels", "Panels", nullptr, "view#ui", 10, nullptr, hasDocument,
         togglePanels},
        {"core.resetWorkspace", "cmd.resetWorkspace", "Reset Workspace", nullptr, "window#workspace", 10, nullptr,
         always, [](CommandContext&) { return resetWorkspace(); }},
        {"core.showJobs", "cmd.showJobs", "AI Tasks", nullptr, "window#tasks", 10, nullptr, always, showJobs},
    };
}

} // namespace

void registerIn(core::FeatureRegistry& registry)
{
    for (Row& row : fileAndEditRows()) add(registry, std::move(row));
    for (Row& row : zoomRows()) add(registry, std::move(row));
    // The canvas's own menu offers paste and the two common zooms.
    registry.registerMenuItem({"core.paste", core::MenuSectionID("context.canvas.default#edit"), 10});
    registry.registerMenuItem({"core.fitOnScreen", core::MenuSectionID("context.canvas.default#view"), 10});
    registry.registerMenuItem({"core.actualPixels", core::MenuSectionID("context.canvas.default#view"), 20});
    for (Row& row : windowRows()) add(registry, std::move(row));

    GuideCommands::registerIn(registry);
    HoldpointCommands::registerIn(registry);
    QuickMaskCommands::registerIn(registry);
    FoundationActionMappings::registerIn(registry);
    ImageMenuActionMappings::registerIn(registry);
}

void registerFallbacks(core::FeatureRegistry& registry)
{
    if (registry.isRegistered(std::string(core::WellKnownID::Command::newDocument))) return;
    add(registry, {"core.newDefaultDocument", "cmd.newDefault", "New Document (1920 \u00D7 1080)", nullptr, "file#new",
                   10, nullptr, always, newDefaultDocument});
}

} // namespace tavrin::app::FoundationCommands
