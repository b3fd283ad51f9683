#include "UI/Canvas/CanvasController.h"

#include "UI/Canvas/DisplayPipelines.h"

#include "Core/Actions/ActionRecorder.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/IO/LayerTransfer.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"
#include "Core/Model/CursorModel.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/Localized.h"
#include "Core/Support/MainThreadWatchdog.h"
#include "UI/Canvas/CanvasAccessibility.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasOverlayView.h"
#include "UI/Canvas/DisplayRenderer.h"
#include "UI/Canvas/DisplaySource.h"
#include "UI/Canvas/DisplayTiles.h"
#include "UI/Canvas/RulerView.h"
#include "UI/Widgets/ToolSelection.h"

#include <QAccessible>
#include <QChar>
#include <QCoreApplication>
#include <QMenu>

#include <cmath>

namespace tavrin::ui {

using namespace tavrin::core;

namespace {

const std::string handID(WellKnownID::Tool::hand);
const std::string zoomID(WellKnownID::Tool::zoom);
const std::string moveID(WellKnownID::Tool::move);
const std::string eraserID(WellKnownID::Tool::eraser);

void logLine(LogLevel level, const std::string& line)
{
    CoreDiagnostics::log(CoreDiagnostics::logger(), level, line);
}

// Samples the document for a pending pick and hands the result on; the
// canvas may be gone by then, which `alive` tells.
Task<void> samplePick(std::weak_ptr<DocumentSession> session, PointF at, CompositeSource source,
                      std::function<void(std::optional<RGBAColor>)> done)
{
    std::optional<RGBAColor> color;
    if (auto s = session.lock()) {
        try {
            color = co_await s->sample(at, source, 1);
        } catch (const std::exception&) {
            color.reset();
        }
    }
    done(color);
}

// Runs a command offered to assistive technology or the quick-mask key's
// command; its failure stays silent.
Task<void> performQuietly(std::weak_ptr<CommandContext> context, std::shared_ptr<const FeatureRegistry> keep,
                          const FeatureRegistry* registry, std::string commandID)
{
    auto c = context.lock();
    if (!c) co_return;
    try {
        co_await registry->perform(std::move(commandID), *c);
    } catch (const std::exception&) {
    }
    (void)keep;
}

// Colour spaces are the same when both are the same built-in space or carry the same ICC bytes.
bool sameSpace(const ColorSpace& a, const ColorSpace& b)
{
    if (bool(a) != bool(b)) return false;
    if (!a || a.isSameObject(b)) return true;
    if (a.name() || b.name()) return a.name() == b.name();
    return a.iccData() == b.iccData();
}

void hashInto(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

void hashColor(std::size_t& seed, const RGBAColor& c)
{
    for (double v : {double(c.r), double(c.g), double(c.b), double(c.a)}) hashInto(seed, std::hash<double>{}(v));
}

} // namespace

// ------------------------------------------------------------ the view's bridge

class CanvasController::ViewBridge final : public CanvasViewController {
public:
    explicit ViewBridge(CanvasController& c) : c_(c) {}
    ViewportModel* viewport() override { return &c_.viewport_; }
    void viewDidLayout() override { c_.viewDidLayout(); }
    void viewDidShow() override { c_.viewDidShow(); }
    void requestDraw() override { c_.requestDraw(); }
    bool buffer(const PointerEvent& e, Phase p) override { return c_.buffer(e, p); }
    void handlePointerDown(const PointerEvent& e) override { c_.handlePointerDown(e); }
    void handlePointerDragged(const PointerEvent& e) override { c_.handlePointerDragged(e); }
    void handlePointerUp(const PointerEvent& e) override { c_.handlePointerUp(e); }
    bool hasBufferedPointerEvents() const override { return c_.hasBufferedPointerEvents(); }
    bool isReplayingBuffered() const override { return c_.isReplayingBuffered(); }
    void bufferKey(const KeyEvent& e, bool down) override { c_.bufferKey(e, down); }
    bool handleKeyDown(const KeyEvent& e) override { return c_.handleKeyDown(e); }
    bool handleKeyUp(const KeyEvent& e) override { return c_.handleKeyUp(e); }
    void flagsChanged(ModifierFlags f) override { c_.flagsChanged(f); }
    void cancelTool() override { c_.cancelTool(); }
    void scroll(const ScrollEvent& e) override { c_.scroll(e); }
    void pointerMoved(const PointerEvent& e) override { c_.pointerMoved(e); }
    void pointerExited() override { c_.pointerExited(); }
    bool magnify(const MagnifyEvent& e) override { return c_.magnify(e); }
    void updateRulerPointer(std::optional<PointF> p) override { c_.updateRulerPointer(p); }
    void updateCursor() override { c_.updateCursor(); }
    void tabletProximityChanged(bool eraser) override { c_.tabletProximityChanged(eraser); }
    void layerTransferHover(PointF screenPoint) override
    {
        if (c_.onLayerTransferHover) c_.onLayerTransferHover(screenPoint);
    }
    bool updateLayerTransferPreview(const std::string& token, PointF p, bool centered) override
    {
        return c_.updateLayerTransferPreview(token, p, centered);
    }
    void endLayerTransferHover() override { c_.endLayerTransferHover(); }
    bool dropLayerTransfer(const std::string& token, PointF p, bool centered) override
    {
        return c_.dropLayerTransfer(token, p, centered);
    }
    std::shared_ptr<const core::LayerTransfer> layerTransferOnLeavingCanvas(const PointerEvent& e) override
    {
        return c_.layerTransferOnLeavingCanvas(e);
    }
    core::LayerTransferStore& layerTransferStore() override
    {
        return c_.layerTransferStore ? *c_.layerTransferStore : core::LayerTransferStore::shared();
    }
    void showContextMenu(PointF p) override { c_.showContextMenu(p); }
    void dropFiles(const QList<QUrl>& files, PointF at) override
    {
        if (c_.onDropFiles) c_.onDropFiles(files, at);
    }
    bool acceptsImageData() const override { return bool(c_.onDropImageData); }
    void dropImageData(const QByteArray& data, PointF at) override
    {
        if (c_.onDropImageData) c_.onDropImageData(data, at);
    }
    void dropImage(const QImage& image, PointF at) override
    {
        if (c_.onDropImage) c_.onDropImage(image, at);
    }
    QString accessibilityLabel() const override { return c_.accessibilityLabel(); }
    QString accessibilityValue() const override { return c_.accessibilityValue(); }
    std::vector<CanvasAccessibilityAction> accessibilityActions() override { return c_.accessibilityCustomActions(); }

private:
    CanvasController& c_;
};

// ------------------------------------------------------------ construction

void CanvasController::showContextMenu(PointF viewLocation)
{
    if (!contextMenuProvider || !canvasView_) return;
    QMenu* menu = contextMenuProvider(session_->state().selection.has_value());
    if (!menu) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(canvasView_->mapToGlobal(QPoint(int(viewLocation.x), int(viewLocation.y))));
}

CanvasController::CanvasController(std::shared_ptr<DocumentSession> session, FeatureRegistry& registry,
                                   ToolSelection& toolSelection, ColorState& colors, SettingsStore& settings)
    : session_(std::move(session)), registry_(registry), toolSelection_(toolSelection), colors_(colors),
      settings_(settings), pickSource_(CompositeSource::visible())
{
    if (!session_) throw std::invalid_argument("a canvas needs a document session");
    layerTransferStore = &LayerTransferStore::shared();
}

CanvasController::~CanvasController()
{
    *alive_ = false;
    if (!isTornDown_) tearDown();
    if (canvasView_) {
        canvasView_->controller = nullptr;
        canvasView_->setRenderer(nullptr);
    }
    if (displaySource_) displaySource_->detach();
}

CanvasContainerView* CanvasController::makeView()
{
    if (viewMade_) return container_;
    viewMade_ = true;
    bridge_ = std::make_unique<ViewBridge>(*this);
    if (!device) device = DisplayDevice::systemDefault();

    CanvasAccessibility::install();
    auto* canvas = new CanvasView();
    canvas->resize(800, 600);
    canvas->controller = bridge_.get();
    canvasView_ = canvas;

    // Without a device that can draw, the canvas explains that it cannot show
    // the document instead of stopping the program; input and tools still work.
    if (device && device->isAvailable()) renderer_ = DisplayRenderer::make(device);
    if (renderer_) {
        displaySource_ = std::make_unique<SessionDisplaySource>(*session_);
        renderer_->session = displaySource_.get();
        renderer_->viewport = &viewport_;
        renderer_->view = canvas;
        renderer_->settings = &settings_;
        displaySource_->attach(*renderer_);
    }
    canvas->setRenderer(renderer_.get());
    applyDisplayColorSpace();
    // The renderer's textures of tiles out of view are the first thing given
    // back when history memory runs short.
    cacheCleanerToken_ = session_->historyPool().addCacheCleaner([alive = std::weak_ptr<bool>(alive_), this] {
        if (auto a = alive.lock(); a && *a && renderer_) renderer_->purgeInvisibleTextures();
    });

    container_ = new CanvasContainerView(canvas);
    viewport_.observe([alive = std::weak_ptr<bool>(alive_), this] {
        if (alive.lock() && *alive.lock()) viewportChanged();
    });
    sessionToken_ = session_->addObserver([alive = std::weak_ptr<bool>(alive_), this](const SessionEvent& e) {
        if (auto a = alive.lock(); a && *a) handle(e);
    });
    toolToken_ = toolSelection_.observe([alive = std::weak_ptr<bool>(alive_), this](const std::optional<std::string>&) {
        if (auto a = alive.lock(); a && *a && !isTornDown_) applyEffectiveTool();
    });
    applyEffectiveTool();
    viewDidLayout();
    recomputeSelectionContour();
    if (!isTornDown_) observeDisplaySettings();
    installGuideChrome();
    return container_;
}

void CanvasController::tearDown()
{
    if (isTornDown_) return;
    isTornDown_ = true;
    if (cacheCleanerToken_) session_->historyPool().removeCacheCleaner(*cacheCleanerToken_);
    cacheCleanerToken_.reset();
    if (settingsToken_) settings_.removeObserver(*settingsToken_);
    settingsToken_.reset();
    if (sessionToken_) session_->removeObserver(*sessionToken_);
    sessionToken_.reset();
    if (displaySource_) displaySource_->detach();
    if (toolToken_) toolSelection_.removeObserver(*toolToken_);
    toolToken_.reset();
    if (viewMade_)
        if (Tool* t = currentTool()) t->deactivate(*this);
    if (trackedStroke_ && !trackedStroke_->isFinished()) {
        logLine(LogLevel::fault, "Strich beim Schließen des Fensters noch offen – verworfen");
        trackedStroke_->cancel();
    }
    trackedStroke_.reset();
    cancelGuideDrag();
    if (contourTask_) contourTask_->cancel();
    contourTask_.reset();
    // A pick still waiting would otherwise never hear back.
    completePick(std::nullopt);
}

// ------------------------------------------------------------ display

void CanvasController::viewDidLayout()
{
    if (!canvasView_) return;
    const double scale = canvasView_->window() && canvasView_->window()->windowHandle()
                             ? canvasView_->devicePixelRatioF()
                             : (canvasView_->isWindow() ? canvasView_->devicePixelRatioF() : 1.0);
    // The first configuration with sizes fits the canvas (never beyond zoom 1).
    const PixelSize canvas = session_->state().canvas.size;
    viewport_.configure({double(canvasView_->width()), double(canvasView_->height())}, scale,
                        SizeF{double(canvas.width), double(canvas.height)});
    if (!viewShown_ && !canvasView_->isVisible()) hiddenFitZoom_ = viewport_.zoom();
}

void CanvasController::viewDidShow()
{
    if (!canvasView_) return;
    const bool first = !viewShown_;
    viewShown_ = true;
    viewDidLayout();
    // A window that is not shown yet lays its widgets out at Qt's provisional
    // sizes, so a fit made then leaves the first look far smaller than the
    // window. Nothing can have zoomed since, unless the zoom differs.
    if (first && hiddenFitZoom_ && viewport_.zoom() == *hiddenFitZoom_) {
        viewport_.fitOnScreen();
        if (viewport_.zoom() > 1) {
            const PixelSize canvas = session_->state().canvas.size;
            viewport_.actualPixels();
            viewport_.center({double(canvas.width) / 2, double(canvas.height) / 2});
        }
    }
    hiddenFitZoom_.reset();
}

void CanvasController::requestDraw()
{
    ++drawRequestCount_;
    if (renderer_) renderer_->requestFrame();
}

void CanvasController::viewportChanged()
{
    if (renderer_) {
        if (renderer_->targetLevel() != renderer_->level()) {
            renderer_->scheduleComposite();
        } else {
            for (const TileCoord& c : renderer_->visibleTiles(renderer_->level()))
                if (!renderer_->isCurrentOrPending({renderer_->level(), c})) {
                    renderer_->scheduleComposite();
                    break;
                }
        }
    }
    requestDraw();
    setNeedsOverlayUpdate();
    applySelectionPath();
    layoutAccessories();
    refreshGuideChrome(false);
    if (canvasView_) canvasView_->setAccessibleName(accessibilityLabel());
}

void CanvasController::handle(const SessionEvent& event)
{
    switch (event.kind) {
    case SessionEvent::Kind::canvasChanged:
        applyDisplayColorSpace();
        if (renderer_) renderer_->canvasChanged();
        viewDidLayout();
        recomputeSelectionContour();
        refreshGuideChrome(false);
        requestDraw();
        break;
    case SessionEvent::Kind::selectionChanged:
        recomputeSelectionContour();
        refreshGuideChrome(false);
        requestDraw();
        break;
    case SessionEvent::Kind::display: refreshGuideChrome(false); break;
    }
    if (canvasView_) canvasView_->setAccessibleName(accessibilityLabel());
}

QString CanvasController::accessibilityLabel() const
{
    const PixelSize size = session_->state().canvas.size;
    const long percent = std::lround(viewport_.zoom() * 100);
    return QString::fromStdString(
        formatted(localized("UI", "canvas.a11y.label", "Canvas: %@, %lld \u00D7 %lld pixels, zoom %lld %%"),
                  {session_->displayName(), size.width, size.height, static_cast<long long>(percent)}));
}

QString CanvasController::accessibilityValue() const
{
    const DocumentState& state = session_->state();
    std::string layer = "\u2013";
    if (state.activeLayerID)
        if (const LayerNode* node = state.findNode(*state.activeLayerID)) layer = node->name;
    const std::optional<PixelRect> bounds = session_->selectionBounds();
    if (!bounds)
        return QString::fromStdString(
            formatted(localized("UI", "canvas.a11y.value", "Active layer: %@. No selection"), {layer}));
    return QString::fromStdString(
        formatted(localized("UI", "canvas.a11y.valueSelection", "Active layer: %@. Selection: %lld × %lld pixels at %lld, %lld"),
                  {layer, bounds->width, bounds->height, bounds->x, bounds->y}));
}

void CanvasController::prewarmDisplayPipelines()
{
    const std::shared_ptr<DisplayDevice> device = DisplayDevice::systemDefault();
    if (device && device->isAvailable()) PipelineWarmup::start(device);
}

const std::vector<std::string>& CanvasController::accessibilityCommandIDs()
{
    static const std::vector<std::string> ids{"core.fitOnScreen", "core.actualPixels",
                                              std::string(WellKnownID::Command::deselect),
                                              std::string(WellKnownID::Command::selectSubject)};
    return ids;
}

std::vector<CanvasController::AccessibilityAction> CanvasController::accessibilityCustomActions()
{
    std::vector<AccessibilityAction> actions;
    const std::shared_ptr<CommandContext> context = commandContext.lock();
    if (!context) return actions;
    for (const std::string& id : accessibilityCommandIDs()) {
        const CommandDescriptor* command = registry_.command(id);
        if (!command || !command->isEnabled(*context)) continue;
        actions.push_back({QString::fromStdString(command->title.resolved()),
                           [alive = std::weak_ptr<bool>(alive_), this, id] {
                               auto a = alive.lock();
                               if (!a || !*a) return false;
                               const std::shared_ptr<CommandContext> c = commandContext.lock();
                               if (!c || !registry_.isEnabled(id, *c)) return false;
                               startOnMain(performQuietly(commandContext, nullptr, &registry_, id));
                               return true;
                           }});
    }
    return actions;
}

ColorSpace CanvasController::displayColorSpace(const ColorProfile& profile)
{
    // Built-in spaces are shown in their extended form; a space from ICC
    // bytes keeps its own range, as no extended form can be made of it.
    const ColorSpace space = profile.colorSpace();
    if (!space || space.model() != ColorModel::rgb) return ColorSpace::named(ColorSpace::Name::extendedSRGB);
    if (space.name() == ColorSpace::Name::sRGB) return ColorSpace::named(ColorSpace::Name::extendedSRGB);
    if (space.name() == ColorSpace::Name::displayP3) return ColorSpace::named(ColorSpace::Name::extendedDisplayP3);
    return space;
}

void CanvasController::applyDisplayColorSpace()
{
    if (!canvasView_) return;
    const ColorSpace space = displayColorSpace(session_->state().canvas.profile);
    if (!canvasView_->colorSpace || !sameSpace(canvasView_->colorSpace, space)) canvasView_->colorSpace = space;
}

// ------------------------------------------------------------ display settings

void CanvasController::observeDisplaySettings()
{
    readDisplaySettings();
    // Any write bumps the store's revision; what changed is found by comparing
    // the few values the canvas draws with, on a later turn.
    settingsToken_ = settings_.addObserver([alive = std::weak_ptr<bool>(alive_), this](std::int64_t) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, this] {
                if (auto a = alive.lock(); a && *a) displaySettingsMayHaveChanged();
            },
            Qt::QueuedConnection);
    });
}

void CanvasController::readDisplaySettings()
{
    lastDisplaySettings_ = DisplaySettings{settings_.get(CoreSettings::pasteboardGray), settings_.get(CoreSettings::checkerSize),
                                           settings_.get(CoreSettings::pixelGridMinZoom),
                                           settings_.get(CoreSettings::animateMarchingAnts)};
    std::size_t guides = 0;
    for (bool flag : {settings_.get(CoreSettings::showRulers), settings_.get(CoreSettings::showGuides),
                      settings_.get(CoreSettings::showGrid), settings_.get(CoreSettings::showExtras),
                      settings_.get(CoreSettings::showSelectionEdges)})
        hashInto(guides, std::hash<bool>{}(flag));
    hashInto(guides, std::hash<std::string>{}(std::string(rawValue(settings_.get(CoreSettings::rulerUnit)))));
    const double spacing = settings_.get(CoreSettings::gridSpacing);
    hashInto(guides, std::hash<double>{}(spacing == 0 ? 0.0 : spacing));
    hashInto(guides, std::hash<std::int64_t>{}(settings_.get(CoreSettings::gridSubdivisions)));
    hashColor(guides, settings_.get(CoreSettings::guideColor));
    hashColor(guides, settings_.get(CoreSettings::gridColor));
    lastGuideSettings_ = guides;
    std::size_t quickMask = 0;
    hashColor(quickMask, settings_.get(CoreSettings::quickMaskColor));
    hashInto(quickMask, std::hash<double>{}(settings_.get(CoreSettings::quickMaskOpacity)));
    hashInto(quickMask, std::hash<bool>{}(settings_.get(CoreSettings::quickMaskShowsMaskedAreas)));
    lastQuickMaskSettings_ = quickMask;
}

void CanvasController::displaySettingsMayHaveChanged()
{
    const auto display = lastDisplaySettings_;
    const auto guides = lastGuideSettings_;
    const auto quickMask = lastQuickMaskSettings_;
    if (isTornDown_) return;
    readDisplaySettings();
    if (lastGuideSettings_ != guides) refreshGuideChrome(false);
    if (lastQuickMaskSettings_ != quickMask && session_->state().isQuickMaskActive && renderer_)
        renderer_->invalidate();
    if (lastDisplaySettings_ == display && lastGuideSettings_ == guides && lastQuickMaskSettings_ == quickMask) return;
    ++displaySettingsRefreshes_;
    requestDraw();
    applySelectionPath();
}

// ------------------------------------------------------------ tools

std::optional<std::string> CanvasController::effectiveToolID() const
{
    if (!temporary_.empty()) return temporary_.back();
    return toolSelection_.activeToolID();
}

Tool* CanvasController::tool(const std::string& id)
{
    if (auto it = tools_.find(id); it != tools_.end()) return it->second.get();
    const ToolDescriptor* descriptor = registry_.tool(id);
    if (!descriptor || !descriptor->make) return nullptr;
    std::unique_ptr<Tool> made = descriptor->make();
    if (!made) return nullptr;
    return (tools_[id] = std::move(made)).get();
}

Tool* CanvasController::currentTool()
{
    const std::optional<std::string> id = currentToolID_ ? currentToolID_ : effectiveToolID();
    return id ? tool(*id) : nullptr;
}

void CanvasController::applyEffectiveTool()
{
    if (isReplayingBuffered_ || !hasBufferedPointerEvents())
        applyToolChange(effectiveToolID());
    else
        enqueueDeferred(BufferedPointer::tool(effectiveToolID()));
}

void CanvasController::applyToolChange(const std::optional<std::string>& id)
{
    if (id == currentToolID_) {
        toolChangeDeferred_ = false;
        return;
    }
    if (isPointerDown_) {
        toolChangeDeferred_ = true;
        deferredToolID_ = id;
        return;
    }
    toolChangeDeferred_ = false;
    if (currentToolID_) {
        if (auto it = tools_.find(*currentToolID_); it != tools_.end()) {
            const std::string old = *currentToolID_;
            it->second->deactivate(*this);
            finishLeakedStroke("deactivate() von " + old);
        }
    }
    currentToolID_ = id;
    if (Tool* t = currentTool()) t->activate(*this);
    MainThreadWatchdog::shared().setContext("tool " + id.value_or("-"));
    setNeedsOverlayUpdate();
    updateCursor();
    if (onToolChanged) onToolChanged();
}

void CanvasController::pushTemporaryTool(const std::string& id)
{
    if (!registry_.tool(id)) return;
    temporary_.push_back(id);
    applyEffectiveTool();
}

void CanvasController::popTemporaryTool()
{
    if (temporary_.empty()) return;
    temporary_.pop_back();
    applyEffectiveTool();
}

void CanvasController::setNeedsOverlayUpdate()
{
    if (!container_) return;
    std::vector<OverlayItem> items;
    if (Tool* t = currentTool()) items = t->overlay(*this);
    std::vector<std::pair<QPainterPath, OverlayStyle>> mapped;
    mapped.reserve(items.size());
    const double p = viewport_.pointsPerPixel();
    const PointF o = viewport_.origin();
    for (OverlayItem& item : items) {
        if (item.inDocumentSpace) {
            QTransform t;
            t.translate(o.x, o.y);
            t.scale(p, p);
            mapped.emplace_back(t.map(item.path), item.style);
        } else {
            mapped.emplace_back(std::move(item.path), item.style);
        }
    }
    container_->overlay()->setItems(mapped);
}

void CanvasController::updateCursor()
{
    if (!canvasView_) return;
    Tool* t = currentTool();
    canvasView_->setCursor(t ? t->cursor(*this) : QCursor(Qt::ArrowCursor));
}

// ------------------------------------------------------------ pointer road

bool CanvasController::hasBufferedPointerEvents() const
{
    for (const auto& [entry, ticket] : bufferedPointer_)
        if (entry.isPointer()) return true;
    return false;
}

std::size_t CanvasController::bufferedPointerCount() const
{
    std::size_t n = 0;
    for (const auto& [entry, ticket] : bufferedPointer_) n += entry.isPointer() ? 1 : 0;
    return n;
}

bool CanvasController::buffer(const PointerEvent& event, CanvasViewController::Phase phase)
{
    if (!session_->isFinishingStroke() && bufferedPointer_.empty()) return false;
    const auto kind = phase == CanvasViewController::Phase::down      ? BufferedPointer::Kind::down
                      : phase == CanvasViewController::Phase::dragged ? BufferedPointer::Kind::dragged
                                                                      : BufferedPointer::Kind::up;
    bufferedPointer_.emplace_back(BufferedPointer::make(kind, event), session_->takePointerTicket());
    schedulePointerReplay();
    return true;
}

void CanvasController::enqueueDeferred(BufferedPointer entry)
{
    if (entry.kind == BufferedPointer::Kind::tool && !bufferedPointer_.empty() &&
        bufferedPointer_.back().first.kind == BufferedPointer::Kind::tool) {
        bufferedPointer_.back().first = std::move(entry);
        return;
    }
    bufferedPointer_.emplace_back(std::move(entry), 0);
}

void CanvasController::bufferKey(const KeyEvent& event, bool down)
{
    bufferedPointer_.emplace_back(BufferedPointer::keyEntry(down, event), 0);
}

void CanvasController::flagsChanged(ModifierFlags flags)
{
    if (isReplayingBuffered_ || !hasBufferedPointerEvents())
        handleFlagsChanged(flags);
    else
        bufferedPointer_.emplace_back(BufferedPointer::flagsEntry(flags), 0);
}

void CanvasController::schedulePointerReplay()
{
    if (pointerReplayScheduled_) return;
    for (const auto& [entry, ticket] : bufferedPointer_) {
        if (!entry.isPointer()) continue;
        pointerReplayScheduled_ = true;
        session_->enqueuePointerReplay(ticket, [alive = std::weak_ptr<bool>(alive_), this] {
            if (auto a = alive.lock(); a && *a) replayBufferedPointer();
        });
        return;
    }
}

void CanvasController::replayBufferedPointer()
{
    pointerReplayScheduled_ = false;
    if (isTornDown_) {
        bufferedPointer_.clear();
        return;
    }
    while (!bufferedPointer_.empty()) {
        const auto& [entry, ticket] = bufferedPointer_.front();
        if (entry.isPointer()) {
            const bool mayGo = !session_->isFinishingStroke() &&
                               (isPointerDown_ || (!session_->isBusy() && !session_->hasWaiter(ticket)));
            if (!mayGo) {
                schedulePointerReplay();
                return;
            }
        }
        const BufferedPointer next = std::move(bufferedPointer_.front().first);
        bufferedPointer_.pop_front();
        isReplayingBuffered_ = true;
        try {
            dispatchBuffered(next);
        } catch (...) {
            isReplayingBuffered_ = false;
            throw;
        }
        isReplayingBuffered_ = false;
    }
}

bool CanvasController::dispatchBuffered(const BufferedPointer& entry)
{
    switch (entry.kind) {
    case BufferedPointer::Kind::down: handlePointerDown(entry.pointer); break;
    case BufferedPointer::Kind::dragged: handlePointerDragged(entry.pointer); break;
    case BufferedPointer::Kind::up: handlePointerUp(entry.pointer); break;
    case BufferedPointer::Kind::tool: applyToolChange(entry.toolID); break;
    case BufferedPointer::Kind::keyDown: return handleKeyDown(entry.key);
    case BufferedPointer::Kind::keyUp: return handleKeyUp(entry.key);
    case BufferedPointer::Kind::flags: handleFlagsChanged(entry.flags); break;
    }
    return true;
}

void CanvasController::handlePointerDown(const PointerEvent& event)
{
    if (isPointerDown_) {
        logLine(LogLevel::error, "pointerDown ohne vorheriges pointerUp");
        finishPointerSequence();
    }
    isPointerDown_ = true;
    updateRulerPointer(event.viewLocation);
    // A press on a guide with the move tool belongs to the guide.
    if (beginGuideDragOnCanvas(event)) return;
    if (pickContinuation_) {
        auto done = std::exchange(pickContinuation_, nullptr);
        startOnMain(samplePick(session_, event.location(), pickSource_, std::move(done)));
        return;
    }
    if (Tool* t = currentTool()) t->pointerDown(event, *this);
    updateCursor();
}

void CanvasController::handlePointerDragged(const PointerEvent& event)
{
    updateRulerPointer(event.viewLocation);
    if (guideDrag_ && container_) {
        updateGuideDrag(windowPoint(event.viewLocation));
        return;
    }
    if (Tool* t = currentTool()) t->pointerDragged(event, *this);
    if (cursorModel) cursorModel->update(event.location(), std::nullopt);
}

void CanvasController::handlePointerUp(const PointerEvent& event)
{
    if (guideDrag_ && container_) {
        endGuideDrag(windowPoint(event.viewLocation));
        finishPointerSequence();
        return;
    }
    session_->setStrokeEndMayWaitForDisplay(true);
    if (Tool* t = currentTool()) {
        try {
            t->pointerUp(event, *this);
        } catch (...) {
            session_->setStrokeEndMayWaitForDisplay(false);
            finishPointerSequence();
            throw;
        }
    }
    session_->setStrokeEndMayWaitForDisplay(false);
    finishPointerSequence();
    updateCursor();
}

void CanvasController::finishPointerSequence()
{
    isPointerDown_ = false;
    finishLeakedStroke("pointerUp");
    if (toolChangeDeferred_) {
        if (isReplayingBuffered_)
            applyToolChange(deferredToolID_);
        else
            applyEffectiveTool();
    }
}

void CanvasController::finishLeakedStroke(const std::string& reason)
{
    if (!trackedStroke_) return;
    std::shared_ptr<StrokeSession> stroke = std::exchange(trackedStroke_, nullptr);
    if (stroke->isFinished()) return;
    logLine(LogLevel::fault, "Werkzeug hat seinen Strich nicht beendet (" + reason + ") – Fundament übernimmt ihn");
    try {
        stroke->end(LocalizedString("UI", "history.unfinishedStroke", "Stroke"), std::string("paintbrush.pointed"),
                    nullptr);
    } catch (const std::exception& error) {
        report(error);
    }
}

void CanvasController::debugReplay(const std::vector<PointerEvent>& events)
{
    if (events.empty()) return;
    using Phase = CanvasViewController::Phase;
    if (!buffer(events.front(), Phase::down)) handlePointerDown(events.front());
    for (std::size_t i = 1; i + 1 < events.size(); ++i)
        if (!buffer(events[i], Phase::dragged)) handlePointerDragged(events[i]);
    if (!buffer(events.back(), Phase::up)) handlePointerUp(events.back());
}

void CanvasController::pointerMoved(const PointerEvent& event)
{
    updateRulerPointer(event.viewLocation);
    if (Tool* t = currentTool()) t->pointerMoved(event, *this);
    if (cursorModel) cursorModel->update(event.location(), std::nullopt);
}

void CanvasController::pointerExited()
{
    updateRulerPointer(std::nullopt);
    if (cursorModel) cursorModel->update(std::nullopt, std::nullopt);
    if (Tool* t = currentTool()) t->pointerExited(*this);
}

void CanvasController::tabletProximityChanged(bool eraser)
{
    if (eraser) {
        if (eraserTipActive_ || !registry_.tool(eraserID)) return;
        eraserTipActive_ = true;
        toolBeforeEraser_ = toolSelection_.activeToolID();
        toolSelection_.activate(eraserID);
        return;
    }
    if (!eraserTipActive_) return;
    eraserTipActive_ = false;
    if (toolBeforeEraser_) toolSelection_.activate(*toolBeforeEraser_);
}

bool CanvasController::wantsZoomGesture(bool precise, bool option, bool wheelZooms)
{
    return option != (wheelZooms && !precise);
}

void CanvasController::scroll(const ScrollEvent& incoming)
{
    ScrollEvent event = incoming;
    event.wantsZoomGesture = wantsZoomGesture(event.hasPreciseDeltas, (event.modifiers & Modifier::option) != 0,
                                              settings_.get(CoreSettings::scrollWheelZooms));
    if (Tool* t = currentTool(); t && t->scrollWheel(event, *this)) return;
    const double factor = event.hasPreciseDeltas ? 1 : 10;
    if (event.wantsZoomGesture)
        viewport_.setZoom(viewport_.zoom() * std::pow(scrollZoomBase, factor * event.deltaY), event.viewLocation);
    else
        viewport_.pan({factor * event.deltaX, factor * event.deltaY});
}

bool CanvasController::magnify(const MagnifyEvent& event)
{
    Tool* t = currentTool();
    return t && t->magnify(event, *this);
}

// ------------------------------------------------------------ keys

bool CanvasController::handleKeyDown(const KeyEvent& event)
{
    // Function keys bound to recorded actions play them before anything else sees the key.
    if (ActionShortcutSource::isFunctionKey(event) && ActionShortcutSource::handler())
        if (const auto context = commandContext.lock(); context && ActionShortcutSource::handler()(event, *context))
            return true;
    if (Tool* t = currentTool(); t && t->keyDown(event, *this)) return true;
    if (event.modifiers & (Modifier::control | Modifier::option | Modifier::command)) return false;
    if (event.keyCode == keyCodeEscape || event.characters == "\x1b") {
        cancelTool();
        return true;
    }
    if (event.keyCode == keyCodeReturn || event.keyCode == keyCodeKeypadEnter || event.characters == "\r") {
        if (Tool* t = currentTool()) t->commit(*this);
        return true;
    }
    if (event.keyCode == keyCodeTab || event.characters == "\t") {
        // Linux has no system-wide "full keyboard access" switch; only the setting decides.
        if (!settings_.get(CoreSettings::tabKeyTogglesPanels)) return false;
        if (onTogglePanels) onTogglePanels((event.modifiers & Modifier::shift) != 0);
        return true;
    }
    if (event.characters == " ") {
        if (event.isRepeat || spaceDown_) return true;
        spaceDown_ = true;
        pushTemporaryTool(handID);
        return true;
    }
    const QString text = QString::fromStdString(event.characters);
    if (text.isEmpty() || text.toUcs4().size() != 1) return false;
    const char32_t c = QChar::toLower(char32_t(text.toUcs4().front()));
    if (event.isRepeat) {
        if (c == U'x' || c == U'd' || c == U'q') return true;
        return toolSelection_.hasGroup(c);
    }
    if (c == U'x') {
        colors_.swap();
        return true;
    }
    if (c == U'd') {
        colors_.setForeground(RGBAColor(0, 0, 0, 1));
        colors_.setBackground(RGBAColor(1, 1, 1, 1));
        return true;
    }
    if (c == U'q') {
        if (commandContext.expired() || !registry_.command(quickMaskCommandID)) return false;
        startOnMain(performQuietly(commandContext, nullptr, &registry_, quickMaskCommandID));
        return true;
    }
    if (!toolSelection_.activateGroup(c, (event.modifiers & Modifier::shift) != 0)) return false;
    if (const auto active = toolSelection_.activeToolID())
        if (const ToolDescriptor* d = registry_.tool(*active); d && canvasView_) {
            // Assistive technology hears the new tool's name as a description change.
            canvasView_->setAccessibleDescription(QString::fromStdString(d->title.resolved()));
            QAccessibleEvent announcement(canvasView_.data(), QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&announcement);
        }
    return true;
}

bool CanvasController::handleKeyUp(const KeyEvent& event)
{
    bool consumed = false;
    if (Tool* t = currentTool()) consumed = t->keyUp(event, *this);
    if (event.characters != " " || !spaceDown_) return consumed;
    spaceDown_ = false;
    if (temporary_.empty()) return true;
    if (temporary_.back() == handID) popTemporaryTool();
    return true;
}

void CanvasController::handleFlagsChanged(ModifierFlags flags)
{
    if (Tool* t = currentTool()) t->flagsChanged(flags, *this);
    if (!(flags & Modifier::command)) {
        if (!temporary_.empty() && temporary_.back() == moveID) popTemporaryTool();
        return;
    }
    if (!registry_.tool(moveID)) return;
    if (!temporary_.empty() && temporary_.back() == moveID) return;
    const auto effective = effectiveToolID();
    if (effective == handID || effective == zoomID || effective == moveID) return;
    if (effective)
        if (auto it = tools_.find(*effective); it != tools_.end() && !it->second->allowsTemporaryMove()) return;
    pushTemporaryTool(moveID);
}

void CanvasController::cancelTool()
{
    if (guideDrag_) {
        cancelGuideDrag();
        return;
    }
    if (pickContinuation_) {
        completePick(std::nullopt);
        return;
    }
    if (Tool* t = currentTool()) t->cancel(*this);
}

// ------------------------------------------------------------ context services

std::shared_ptr<StrokeSession> CanvasController::beginStroke(const BrushStrokeStyle& style, const StrokeTarget& target)
{
    if (isTornDown_) throw EditError::busy();
    std::shared_ptr<ActiveStroke> active = session_->beginStroke(style, target);
    auto stroke = std::dynamic_pointer_cast<StrokeSession>(active);
    if (!stroke) {
        if (auto abandon = std::dynamic_pointer_cast<StrokeSession>(active)) abandon->cancel();
        throw EditError::unsupported("brush strokes");
    }
    trackedStroke_ = stroke;
    return stroke;
}

void CanvasController::setPreview(const std::optional<LayerPreview>& preview, const LayerID& layer)
{
    session_->setPreview(preview, layer);
}

void CanvasController::showHUD(const LocalizedString& text)
{
    if (container_ && container_->overlay()) container_->overlay()->showHUD(QString::fromStdString(text.resolved()));
}

void CanvasController::report(const std::exception& error)
{
    if (container_ && container_->overlay()) container_->overlay()->showHUD(QString::fromUtf8(error.what()));
    logLine(LogLevel::info, std::string("Werkzeugfehler: ") + error.what());
}

Task<void> CanvasController::perform(std::string commandID)
{
    // The window's context may go while the command runs; it is kept until the command ends.
    const std::shared_ptr<CommandContext> context = commandContext.lock();
    if (!context) co_return;
    co_await registry_.perform(std::move(commandID), *context);
}

void CanvasController::announce(const std::string& message)
{
    if (const std::shared_ptr<CommandContext> context = commandContext.lock()) {
        context->announce(message);
        return;
    }
    if (!canvasView_) return;
    // Qt has no announcement call: the text becomes the canvas's description.
    canvasView_->setAccessibleDescription(QString::fromStdString(message));
    QAccessibleEvent event(canvasView_.data(), QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void CanvasController::showCanvasAccessory(const ViewRequest& request, const RectF& documentRect)
{
    removeCanvasAccessory(request.viewID);
    if (!container_) return;
    QWidget* view = viewFactory ? viewFactory(request) : nullptr;
    if (!view) view = new QWidget;
    // Over the overlay, in the container, so the accessory takes the pointer
    // while the overlay lets it through to the canvas.
    view->setParent(container_);
    accessories_.push_back({request.viewID, view, documentRect});
    view->show();
    view->raise();
    layoutAccessories();
}

void CanvasController::removeCanvasAccessory(const std::string& viewID)
{
    for (auto it = accessories_.begin(); it != accessories_.end();) {
        if (it->viewID != viewID) {
            ++it;
            continue;
        }
        if (it->view) it->view->deleteLater();
        if (it->view) it->view->hide();
        it = accessories_.erase(it);
    }
}

QWidget* CanvasController::accessory(const std::string& viewID) const
{
    for (const Accessory& a : accessories_)
        if (a.viewID == viewID) return a.view;
    return nullptr;
}

void CanvasController::layoutAccessories()
{
    if (!canvasView_) return;
    const QPoint offset = canvasView_->pos();
    const double p = viewport_.pointsPerPixel();
    for (const Accessory& a : accessories_) {
        if (!a.view) continue;
        const PointF origin = viewPoint({a.documentRect.x, a.documentRect.y});
        a.view->setGeometry(QRectF(origin.x + offset.x(), origin.y + offset.y(), a.documentRect.width * p,
                                   a.documentRect.height * p)
                                .toRect());
    }
}

void CanvasController::focusCanvas()
{
    if (canvasView_ && canvasView_->window() != canvasView_.data()) canvasView_->setFocus(Qt::OtherFocusReason);
}

void CanvasController::pickColor(const CompositeSource& source, std::function<void(std::optional<RGBAColor>)> done)
{
    // A newer pick replaces one still waiting, which ends with no colour.
    completePick(std::nullopt);
    if (isTornDown_) {
        if (done) done(std::nullopt);
        return;
    }
    pickSource_ = source;
    showHUD(LocalizedString("UI", "canvas.pickColor", "Click the canvas to pick a color. Esc cancels."));
    pickContinuation_ = std::move(done);
}

void CanvasController::completePick(std::optional<RGBAColor> color)
{
    if (auto done = std::exchange(pickContinuation_, nullptr)) done(color);
}

} // namespace tavrin::ui
