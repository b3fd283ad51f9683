#include "Core/Testing/ProbeContexts.h"

#include "Core/Compositing/CompositeSource.h"
#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Editing/DocumentModelBinding.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/History/DocumentModel.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Jobs/Jobs.h"
#include "Core/Model/ColorState.h"
#include "Core/Model/CursorModel.h"
#include "Core/Model/DocumentState.h"
#include "Core/Model/ViewportModel.h"
#include "Core/Settings/Settings.h"
#include "Core/Storage/PixelExport.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Error.h"
#include "Core/Support/MainThread.h"
#include "Core/Support/SystemInfo.h"

#include <algorithm>

namespace tavrin::core {

namespace {

std::unique_ptr<ColorState> probeColors()
{
    auto colors = std::make_unique<ColorState>();
    colors->setForeground(RGBAColor{0, 0, 0, 1});
    colors->setBackground(RGBAColor{1, 1, 1, 1});
    colors->setRecent({});
    return colors;
}

} // namespace

// ---------------------------------------------------------------- document opening

Task<std::shared_ptr<DocumentSession>> MockDocumentOpening::newDocument(CanvasInfo canvas,
                                                                        std::optional<RGBAColor> background,
                                                                        std::optional<std::string> name)
{
    assertMainThread();
    if (failNewDocument) std::rethrow_exception(failNewDocument);
    created.push_back({canvas, background, name});

    DocumentState state(canvas, {}, {});
    const LayerNode layer(LayerID::make(), CoreStrings::s("layer.background", "Background"), LayerKind::pixel());
    LayerPixels pixels = LayerPixels::emptyColor();
    if (background) pixels.color = TileGrid::filled(*background, PixelRect(0, 0, canvas.size.width, canvas.size.height));
    state.insert(layer, pixels, LayerTreePosition::top());
    state.activeLayerID = layer.id;
    state.selectedLayerIDs = {layer.id};
    state.activeEditTarget = LayerEditTarget::pixels;

    std::shared_ptr<const FeatureRegistry> sessionRegistry = registry;
    if (!sessionRegistry) sessionRegistry = std::make_shared<FeatureRegistry>();
    sessionSettings_.push_back(TestSupport::settings());
    // Each probe document keeps a pool of its own, never the program's.
    static std::vector<std::unique_ptr<HistoryMemoryPool>> pools;
    pools.push_back(std::make_unique<HistoryMemoryPool>(SystemInfo::physicalMemory()));
    auto session = DocumentSession::make(std::move(state), std::move(sessionRegistry), std::make_shared<JobCenter>(),
                                         nullptr, name.value_or(""), pools.back().get());
    sessions.push_back(session);
    co_return session;
}

Task<void> MockDocumentOpening::open(std::vector<std::filesystem::path> files)
{
    assertMainThread();
    opened.insert(opened.end(), files.begin(), files.end());
    co_return;
}

Task<void> MockDocumentOpening::newDocument(std::shared_ptr<const ImportedDocument> document, std::string)
{
    assertMainThread();
    imported.push_back(std::move(document));
    co_return;
}

// ---------------------------------------------------------------- editor context

Task<std::optional<Histogram>> MockEditorContext::histogram(const CompositeSource& source)
{
    assertMainThread();
    if (!document_) co_return std::nullopt;
    const std::shared_ptr<OffscreenRenderer> renderer = document_->renderer();
    if (!renderer) co_return std::nullopt;
    const DocumentState state = document_->state();
    const PixelRect region(0, 0, state.canvas.size.width, state.canvas.size.height);
    std::optional<Histogram> result;
    try {
        result = co_await renderer->histogram(state, source, region, 1.0);
    } catch (const std::exception&) {
        result.reset();
    }
    co_return result;
}

Task<std::optional<RGBAColor>> MockEditorContext::pickColorFromCanvas()
{
    assertMainThread();
    co_return pickedColor;
}

Task<std::optional<RGBAColor>> MockEditorContext::pickColorFromCanvas(const CompositeSource& source)
{
    assertMainThread();
    pickSources.push_back(source);
    co_return pickedColor;
}

// ---------------------------------------------------------------- command context

MockCommandContext::MockCommandContext(DocumentEditing* document, std::shared_ptr<FeatureRegistry> registry)
    : mockDocuments(registry), document_(document), registry_(std::move(registry)), colors_(probeColors()),
      viewport_(std::make_unique<ViewportModel>()), settings_(TestSupport::settings()),
      jobs_(std::make_unique<JobCenter>()), cursor_(std::make_unique<CursorModel>())
{
}

MockCommandContext::~MockCommandContext() = default;

void MockCommandContext::setDocument(DocumentEditing* document)
{
    document_ = document;
    model_.reset();
}

void MockCommandContext::setViewport(std::unique_ptr<ViewportModel> viewport) { viewport_ = std::move(viewport); }

void MockCommandContext::presentSheet(const ViewRequest&) { ++presentedSheets; }

std::shared_ptr<PanelWindowHandle> MockCommandContext::presentPanel(const std::string& id, const LocalizedString&,
                                                                    const ViewRequest&)
{
    presentedPanels.push_back(id);
    return std::make_shared<PanelWindowHandle>([] {});
}

void MockCommandContext::presentWindow(const std::string& id, const LocalizedString&, const ViewRequest&)
{
    presentedWindows.push_back(id);
}

void MockCommandContext::showHUD(const LocalizedString& text) { hudMessages.push_back(text.resolved()); }

void MockCommandContext::announce(const std::string& text) { announcements.push_back(text); }

void MockCommandContext::setPreview(const std::optional<LayerPreview>& preview, const LayerID& layer)
{
    if (auto* session = dynamic_cast<DocumentSession*>(document_)) session->setPreview(preview, layer);
}

void MockCommandContext::openSettings(const std::optional<std::string>& paneID) { openedSettings.push_back(paneID); }

void MockCommandContext::activateTool(const std::string& id) { activatedTools.push_back(id); }

Task<void> MockCommandContext::perform(std::string commandID)
{
    assertMainThread();
    co_await registry_->perform(std::move(commandID), *this);
}

HistoryModel* MockCommandContext::history()
{
    auto* session = dynamic_cast<DocumentSession*>(document_);
    if (!session) return nullptr;
    if (!model_) model_ = bindDocumentModel(session->shared_from_this());
    return &model_->history();
}

std::shared_ptr<EditorContext> MockCommandContext::editorContext()
{
    return std::make_shared<MockEditorContext>(document_, std::nullopt);
}

// ---------------------------------------------------------------- tool context

MockToolContext::MockToolContext(std::shared_ptr<DocumentSession> session)
    : session(std::move(session)), colors_(probeColors()), viewport_(std::make_unique<ViewportModel>()),
      settings_(TestSupport::settings())
{
}

MockToolContext::~MockToolContext() = default;

DocumentEditing& MockToolContext::document() { return *session; }

FeatureRegistry& MockToolContext::registry()
{
    // The session shares its registry read-only; the probe hands it on as the
    // context interface asks, and nothing here writes to it.
    return const_cast<FeatureRegistry&>(*session->registry());
}

std::shared_ptr<StrokeSession> MockToolContext::beginStroke(const BrushStrokeStyle& style, const StrokeTarget& target)
{
    std::shared_ptr<ActiveStroke> active = session->beginStroke(style, target);
    auto stroke = std::dynamic_pointer_cast<StrokeSession>(active);
    if (!stroke) throw EditError::unsupported("brush strokes");
    return stroke;
}

void MockToolContext::setPreview(const std::optional<LayerPreview>& preview, const LayerID& layer)
{
    session->setPreview(preview, layer);
}

void MockToolContext::showCanvasAccessory(const ViewRequest& view, const RectF&) { accessories.push_back(view); }

void MockToolContext::removeCanvasAccessory(const std::string& viewID)
{
    std::erase_if(accessories, [&](const ViewRequest& view) { return view.viewID == viewID; });
}

void MockToolContext::showHUD(const LocalizedString& text) { hudMessages.push_back(text.resolved()); }

void MockToolContext::report(const std::exception& error)
{
    const auto* own = dynamic_cast<const Error*>(&error);
    reportedErrors.push_back(own ? own->message() : error.what());
}

void MockToolContext::popTemporaryTool()
{
    if (!temporaryTools.empty()) temporaryTools.pop_back();
}

Task<void> MockToolContext::perform(std::string commandID)
{
    assertMainThread();
    performedCommands.push_back(commandID);
    co_await registry().perform(std::move(commandID), commandContext());
}

void MockToolContext::announce(const std::string& message) { commandContext().announce(message); }

MockCommandContext& MockToolContext::commandContext()
{
    if (!commandContext_) {
        auto registry = std::const_pointer_cast<FeatureRegistry>(session->registry());
        commandContext_ = std::make_unique<MockCommandContext>(session.get(), std::move(registry));
    }
    return *commandContext_;
}

} // namespace tavrin::core
