#pragma once
// Window-less contexts for probes and automated runs. Each carries out what
// can be done without user interface (running registry commands, making real
// document sessions, computing a histogram, starting strokes on a real
// session) and records everything else it is asked in public lists and
// counters for the caller to inspect. Every settings store they make sits on
// a fresh suite of the run's folder, never on the user's settings.
//
// Thread safety: main thread only; the asynchronous operations continue on
// the main thread.
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/Testing/TestSupport.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tavrin::core {

class DocumentModel;

class MockDocumentOpening : public DocumentOpening {
public:
    struct Created {
        CanvasInfo canvas;
        std::optional<RGBAColor> background;
        std::optional<std::string> name;
    };

    explicit MockDocumentOpening(std::shared_ptr<FeatureRegistry> registry = nullptr) : registry(std::move(registry)) {}

    std::vector<Created> created;
    std::vector<std::filesystem::path> opened;
    std::vector<std::shared_ptr<const ImportedDocument>> imported;
    std::shared_ptr<FeatureRegistry> registry;
    std::vector<std::shared_ptr<DocumentSession>> sessions;
    /// Thrown by the next `newDocument`, which then records nothing.
    std::exception_ptr failNewDocument;

    /// A real session with one background layer (filled when a colour is given).
    Task<std::shared_ptr<DocumentSession>> newDocument(CanvasInfo canvas, std::optional<RGBAColor> background,
                                                       std::optional<std::string> name) override;
    /// Records the files; opens nothing.
    Task<void> open(std::vector<std::filesystem::path> files) override;
    /// Records the document; makes no session.
    Task<void> newDocument(std::shared_ptr<const ImportedDocument> document, std::string name) override;

private:
    // Keeps the settings of every session made here alive as long as the session.
    std::vector<TestSupport::FreshSettings> sessionSettings_;
};

class MockEditorContext : public EditorContext {
public:
    MockEditorContext(DocumentEditing* document, std::optional<RGBAColor> pickedColor)
        : pickedColor(pickedColor), document_(document) {}

    DocumentEditing* document() override { return document_; }
    void setDocument(DocumentEditing* document) { document_ = document; }
    /// The histogram of the composite; none without a document or when rendering fails.
    Task<std::optional<Histogram>> histogram(const CompositeSource& source) override;
    Task<std::optional<RGBAColor>> pickColorFromCanvas() override;
    /// Records the source, then answers `pickedColor`.
    Task<std::optional<RGBAColor>> pickColorFromCanvas(const CompositeSource& source) override;

    std::optional<RGBAColor> pickedColor;
    std::vector<CompositeSource> pickSources;

private:
    DocumentEditing* document_;
};

class MockCommandContext : public PanelContext {
public:
    MockCommandContext(DocumentEditing* document, std::shared_ptr<FeatureRegistry> registry);
    ~MockCommandContext() override;

    DocumentEditing* document() override { return document_; }
    void setDocument(DocumentEditing* document);
    FeatureRegistry& registry() override { return *registry_; }
    ColorState& colors() override { return *colors_; }
    ViewportModel* viewport() override { return viewport_.get(); }
    void setViewport(std::unique_ptr<ViewportModel> viewport);
    SettingsStore& settings() override { return *settings_.store; }
    JobCenter& jobs() override { return *jobs_; }
    DocumentOpening& documents() override { return mockDocuments; }
    void presentSheet(const ViewRequest& view) override;
    std::shared_ptr<PanelWindowHandle> presentPanel(const std::string& id, const LocalizedString& title,
                                                    const ViewRequest& content) override;
    void presentWindow(const std::string& id, const LocalizedString& title, const ViewRequest& content) override;
    void showHUD(const LocalizedString& text) override;
    void announce(const std::string& text) override;
    /// Reaches the session when the document is one.
    void setPreview(const std::optional<LayerPreview>& preview, const LayerID& layer) override;
    void openSettings(const std::optional<std::string>& paneID) override;
    void activateTool(const std::string& id) override;
    /// Runs the registry's command in this context; unknown or disabled ids complete without effect.
    Task<void> perform(std::string commandID) override;
    CursorModel& cursor() override { return *cursor_; }
    /// The document's history; none without a session as document.
    HistoryModel* history() override;
    /// A new editor context on this document, on every call.
    std::shared_ptr<EditorContext> editorContext() override;

    MockDocumentOpening mockDocuments;
    std::vector<std::string> hudMessages;
    std::vector<std::string> announcements;
    std::vector<std::string> presentedPanels;
    std::vector<std::string> presentedWindows;
    std::int64_t presentedSheets = 0;
    std::vector<std::string> activatedTools;
    std::vector<std::optional<std::string>> openedSettings;

private:
    DocumentEditing* document_;
    std::shared_ptr<FeatureRegistry> registry_;
    std::unique_ptr<ColorState> colors_;
    std::unique_ptr<ViewportModel> viewport_;
    TestSupport::FreshSettings settings_;
    std::unique_ptr<JobCenter> jobs_;
    std::unique_ptr<CursorModel> cursor_;
    std::shared_ptr<DocumentModel> model_;
};

class MockToolContext : public ToolContext {
public:
    explicit MockToolContext(std::shared_ptr<DocumentSession> session);
    ~MockToolContext() override;

    DocumentEditing& document() override;
    ColorState& colors() override { return *colors_; }
    ViewportModel& viewport() override { return *viewport_; }
    SettingsStore& settings() override { return *settings_.store; }
    FeatureRegistry& registry() override;
    void setNeedsOverlayUpdate() override { ++overlayUpdates; }
    /// The session's stroke; its refusals pass on.
    std::shared_ptr<StrokeSession> beginStroke(const BrushStrokeStyle& style, const StrokeTarget& target) override;
    void setPreview(const std::optional<LayerPreview>& preview, const LayerID& layer) override;
    /// View and document coordinates coincide.
    PointF documentPoint(PointF viewPoint) override { return viewPoint; }
    PointF viewPoint(PointF documentPoint) override { return documentPoint; }
    void showCanvasAccessory(const ViewRequest& view, const RectF& documentRect) override;
    /// Removes every shown accessory with that view id.
    void removeCanvasAccessory(const std::string& viewID) override;
    void showHUD(const LocalizedString& text) override;
    void report(const std::exception& error) override;
    void pushTemporaryTool(const std::string& toolID) override { temporaryTools.push_back(toolID); }
    void popTemporaryTool() override;
    /// Records the id, then runs the command in `commandContext()`.
    Task<void> perform(std::string commandID) override;
    /// Goes to the command context's announcements.
    void announce(const std::string& message) override;
    void focusCanvas() override { ++canvasFocusRequests; }
    bool isTornDown() const override { return false; }

    /// Made on first use on the same session and registry; may be replaced.
    MockCommandContext& commandContext();
    void setCommandContext(std::unique_ptr<MockCommandContext> context) { commandContext_ = std::move(context); }

    const std::shared_ptr<DocumentSession> session;
    /// The reported errors' messages, in order.
    std::vector<std::string> reportedErrors;
    std::vector<std::string> hudMessages;
    std::vector<std::string> temporaryTools;
    std::int64_t overlayUpdates = 0;
    std::vector<ViewRequest> accessories;
    std::vector<std::string> performedCommands;
    std::int64_t canvasFocusRequests = 0;

private:
    std::unique_ptr<ColorState> colors_;
    std::unique_ptr<ViewportModel> viewport_;
    TestSupport::FreshSettings settings_;
    std::unique_ptr<MockCommandContext> commandContext_;
};

} // namespace tavrin::core
