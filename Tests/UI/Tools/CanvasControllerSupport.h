#pragma once
// A canvas controller over a real document session with a small registry of
// recording tools, and a stroke whose finishing the test controls.
#include "Core/Editing/DocumentSession.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"
#include "Core/Settings/Settings.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/UserDefaults.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasOverlayView.h"
#include "UI/Canvas/CanvasController.h"
#include "UI/Canvas/DisplayTiles.h"
#include "UI/Tools/NavigationTools.h"
#include "UI/Widgets/ToolSelection.h"

#include <memory>
#include <string>
#include <vector>

namespace tavrin::ui::testing {

/// Writes down every call it receives, in order.
class RecordingTool : public core::Tool {
public:
    explicit RecordingTool(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    void activate(core::ToolContext&) override { log_.push_back(name_ + ".activate"); }
    void deactivate(core::ToolContext&) override { log_.push_back(name_ + ".deactivate"); }
    void pointerDown(const core::PointerEvent& e, core::ToolContext&) override { note("down", e); }
    void pointerDragged(const core::PointerEvent& e, core::ToolContext&) override { note("drag", e); }
    void pointerUp(const core::PointerEvent& e, core::ToolContext&) override { note("up", e); }
    bool keyDown(const core::KeyEvent& e, core::ToolContext&) override
    {
        log_.push_back(name_ + ".key " + e.characters);
        return consumesKeys;
    }
    void cancel(core::ToolContext&) override { log_.push_back(name_ + ".cancel"); }
    bool allowsTemporaryMove() const override { return allowsMove; }

    bool consumesKeys = false;
    bool allowsMove = true;

private:
    void note(const char* what, const core::PointerEvent& e)
    {
        log_.push_back(name_ + "." + what + " " + std::to_string(int(e.location().x)));
    }
    std::vector<std::string>& log_;
    std::string name_;
};

/// A stroke that stays "finishing" after its end until the test lets it go.
class HeldStroke : public core::ActiveStroke, public core::StrokeSession {
public:
    explicit HeldStroke(std::weak_ptr<core::StrokeHost> host) : host_(std::move(host)) {}
    std::optional<core::LayerID> layerID() const override { return std::nullopt; }
    core::TileCoordSet touched() const override { return {}; }
    bool isFinishing() const override { return ended_ && !done_; }
    std::shared_ptr<const core::StrokeOverlay> overlay() const override { return nullptr; }
    void add(const core::PointerSample&) override {}
    void end(const core::LocalizedString& title, const std::optional<std::string>&,
             const core::StrokePostProcess&) override
    {
        ended_ = true;
        endTitle = title.resolved();
    }
    void cancel() override
    {
        cancelled = true;
        release();
    }
    bool isFinished() const override { return ended_ || cancelled; }
    /// The merge is over: the document is free again.
    void release()
    {
        if (done_) return;
        done_ = true;
        if (auto h = host_.lock()) h->strokeFinished(*this);
    }

    std::string endTitle;
    bool cancelled = false;

private:
    std::weak_ptr<core::StrokeHost> host_;
    bool ended_ = false;
    bool done_ = false;
};

inline core::HistoryMemoryPool& controllerTestPool()
{
    static core::HistoryMemoryPool p(std::uint64_t(16) << 30);
    return p;
}

inline core::DocumentState whiteCanvas(core::PixelSize size, core::LayerID& id)
{
    core::LayerNode node(core::LayerID::make(), "Background", core::LayerKind::pixel());
    id = node.id;
    core::LayerPixelMap pixels;
    pixels[node.id] = {core::TileGrid::filled(core::RGBAColor(1, 1, 1, 1), core::PixelRect(size)), std::nullopt};
    return core::DocumentState(core::CanvasInfo(size, {}, 72), {node}, pixels);
}

/// A window's canvas: registry with the core tools and two recording tools
/// ("test.a" on key a, "test.b" on key s), the palette on "test.a".
struct CanvasRig {
    std::unique_ptr<core::UserDefaults> defaults = core::UserDefaults::temporary();
    core::SettingsStore settings{*defaults};
    core::FeatureRegistry registry;
    core::ColorState colors;
    std::unique_ptr<ToolSelection> selection;
    core::LayerID layer;
    std::shared_ptr<core::DocumentSession> session;
    std::unique_ptr<CanvasController> controller;
    std::unique_ptr<CanvasContainerView> view;
    std::vector<std::string> log;
    std::map<std::string, RecordingTool*> made;

    explicit CanvasRig(core::PixelSize size = {400, 300}, std::string name = "Untitled", bool withDevice = true)
    {
        CoreTools::registerTools(registry);
        for (const auto& [id, key] : {std::pair<std::string, char32_t>{"test.a", U'a'}, {"test.b", U's'}}) {
            registry.registerToolGroup({core::ToolGroupID(id), core::LocalizedString("UI", id, id), 100, key});
            registry.registerTool({id, core::LocalizedString("UI", id, id), "", core::ToolGroupID(id), 0, [this, id] {
                                       auto t = std::make_unique<RecordingTool>(log, id);
                                       made[id] = t.get();
                                       return t;
                                   }});
        }
        CoreTools::registerFallbacks(registry);
        // The rig owns the registry; the selection only borrows it.
        selection = std::make_unique<ToolSelection>(
            std::shared_ptr<const core::FeatureRegistry>(&registry, [](const core::FeatureRegistry*) {}));
        selection->activate("test.a");
        session = core::DocumentSession::make(whiteCanvas(size, layer), nullptr, nullptr, nullptr, name,
                                              &controllerTestPool());
        controller = std::make_unique<CanvasController>(session, registry, *selection, colors, settings);
        if (!withDevice) controller->device = std::make_shared<DisplayDevice>(99, false);
        view.reset(controller->makeView());
        view->resize(800, 600);
        controller->viewDidLayout();
    }
    ~CanvasRig()
    {
        controller->tearDown();
        controller.reset();
        view.reset();
        core::DocumentSession::strokeFactory = nullptr;
    }

    static core::PointerEvent at(double x, double y = 0, core::PointerDevice device = core::PointerDevice::mouse,
                                 std::int64_t clicks = 1)
    {
        core::PointerEvent e;
        e.sample.location = {x, y};
        e.viewLocation = {x, y};
        e.device = device;
        e.clickCount = clicks;
        return e;
    }
    static core::KeyEvent key(std::string chars, bool repeat = false, core::ModifierFlags modifiers = 0,
                              std::uint16_t code = 0)
    {
        core::KeyEvent k;
        k.characters = std::move(chars);
        k.isRepeat = repeat;
        k.modifiers = modifiers;
        k.keyCode = code;
        return k;
    }
    /// The view's pattern: offer to the queue first, handle when not held back.
    void press(double x)
    {
        if (!controller->buffer(at(x), CanvasViewController::Phase::down)) controller->handlePointerDown(at(x));
    }
    void drag(double x)
    {
        if (!controller->buffer(at(x), CanvasViewController::Phase::dragged)) controller->handlePointerDragged(at(x));
    }
    void release(double x)
    {
        if (!controller->buffer(at(x), CanvasViewController::Phase::up)) controller->handlePointerUp(at(x));
    }
};

/// Registers one more recording tool (in the group of "test.a").
inline void registerRecording(CanvasRig& rig, const std::string& id)
{
    rig.registry.registerTool({id, core::LocalizedString("UI", id, id), "", core::ToolGroupID("test.a"), 5, [&rig, id] {
                                   auto t = std::make_unique<RecordingTool>(rig.log, id);
                                   rig.made[id] = t.get();
                                   return t;
                               }});
}

} // namespace tavrin::ui::testing
