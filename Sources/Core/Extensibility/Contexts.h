#pragma once
// What commands, panels, inspectors and effect editors reach of their window
// and of the application. Feature packages never see windows: they go through
// these four interfaces, which the application implements (one command/panel
// context per document window, one for the application without a window, a
// null editor context, and its document controller as DocumentOpening).
//
// Thread safety: main thread only; the asynchronous operations resume on the
// main thread. Implementations hold their window weakly: once it is gone,
// operations that need it do nothing or answer nothing.
#include "Core/Color/Color.h"
#include "Core/Extensibility/Contributions.h"
#include "Core/Extensibility/EffectTypes.h"
#include "Core/Extensibility/ViewRequest.h"
#include "Core/Model/CanvasInfo.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Task.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::core {

class ColorState;
class CompositeSource;
class CursorModel;
class DocumentEditing;
class DocumentOpening;
class DocumentSession;
class EditorContext;
class FeatureRegistry;
class HistoryModel;
class JobCenter;
class SettingsStore;
class ViewportModel;
struct Histogram;
struct ImportedDocument;

class CommandContext {
public:
    virtual ~CommandContext() = default;

    /// The window's document; always none in the application's context.
    virtual DocumentEditing* document() = 0;
    virtual FeatureRegistry& registry() = 0;
    virtual ColorState& colors() = 0;
    /// Zoom and scroll of the window's canvas; none in the application's context.
    virtual ViewportModel* viewport() = 0;
    virtual SettingsStore& settings() = 0;
    virtual JobCenter& jobs() = 0;
    virtual DocumentOpening& documents() = 0;
    /// A modal sheet on the window; nothing when the window is gone.
    virtual void presentSheet(const ViewRequest& view) = 0;
    /// A floating panel window attached to the document window. A second call
    /// with the same id while it is open brings it to the front. When the
    /// window is gone, a handle whose close does nothing.
    virtual std::shared_ptr<PanelWindowHandle> presentPanel(const std::string& id, const LocalizedString& title,
                                                            const ViewRequest& content) = 0;
    /// A free-standing window keyed by `id`.
    virtual void presentWindow(const std::string& id, const LocalizedString& title, const ViewRequest& content) = 0;
    /// A brief message over the canvas (announced without a canvas).
    virtual void showHUD(const LocalizedString& text) = 0;
    /// An announcement for assistive technology.
    virtual void announce(const std::string& text) = 0;
    /// Shows the layer live in a preview form; none removes it; nothing without a document.
    virtual void setPreview(const std::optional<LayerPreview>& preview, const LayerID& layer) = 0;
    /// The settings window at this pane, or at its default pane.
    virtual void openSettings(const std::optional<std::string>& paneID) = 0;
    virtual void activateTool(const std::string& id) = 0;
    /// Runs a registered command in this context through the registry:
    /// nothing for an unknown id or a disabled command; its failure passes on.
    virtual Task<void> perform(std::string commandID) = 0;
};

class PanelContext : public CommandContext {
public:
    /// The pointer position and the colour under it.
    virtual CursorModel& cursor() = 0;
    /// The window's document history; none in the application's context.
    virtual HistoryModel* history() = 0;
    /// An editor context bound to the same document (a null one without a document).
    virtual std::shared_ptr<EditorContext> editorContext() = 0;
};

class EditorContext {
public:
    virtual ~EditorContext() = default;

    virtual DocumentEditing* document() = 0;
    /// The histogram of that composite of the current document; none without a document.
    virtual Task<std::optional<Histogram>> histogram(const CompositeSource& source) = 0;
    /// The colour under the user's click on the canvas; none when cancelled or without a canvas.
    virtual Task<std::optional<RGBAColor>> pickColorFromCanvas() = 0;
    /// The same from the given composite. By default the source is ignored and
    /// `pickColorFromCanvas()` answers.
    virtual Task<std::optional<RGBAColor>> pickColorFromCanvas(const CompositeSource& source);
};

class DocumentOpening {
public:
    virtual ~DocumentOpening() = default;

    /// A new untitled window with this canvas, filled with the background
    /// when given, named `name` when given. Throws EditError::unsupported
    /// ("session") when the new window has no session.
    virtual Task<std::shared_ptr<DocumentSession>> newDocument(CanvasInfo canvas,
                                                               std::optional<RGBAColor> background,
                                                               std::optional<std::string> name) = 0;
    /// Opens each file as the user's open command would.
    virtual Task<void> open(std::vector<std::filesystem::path> files) = 0;
    /// A new untitled window holding the imported document.
    virtual Task<void> newDocument(std::shared_ptr<const ImportedDocument> imported, std::string name) = 0;
};

} // namespace tavrin::core
