#pragma once
// A document session with one pixel layer, the paint package registered and a
// command context over it, for the fill, Delete and stroke command tests; and
// a scratch pattern library for replays of pattern steps.
#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Jobs/Jobs.h"
#include "Core/Model/ColorState.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/UserDefaults.h"
#include "Features/Paint/Model/PatternSelection.h"
#include "Features/Paint/PaintPackage.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace tavrin::paint::testing {

class NoDocumentOpening : public core::DocumentOpening {
public:
    core::Task<std::shared_ptr<core::DocumentSession>> newDocument(core::CanvasInfo, std::optional<core::RGBAColor>,
                                                                   std::optional<std::string>) override
    {
        throw core::EditError::unsupported("session");
    }
    core::Task<void> open(std::vector<std::filesystem::path>) override { co_return; }
    core::Task<void> newDocument(std::shared_ptr<const core::ImportedDocument>, std::string) override { co_return; }
};

/// The command context of a window over `session`.
class PaintCommandContext : public core::CommandContext {
public:
    core::DocumentEditing* document() override { return session; }
    core::FeatureRegistry& registry() override { return *registry_; }
    core::ColorState& colors() override { return *colors_; }
    core::ViewportModel* viewport() override { return nullptr; }
    core::SettingsStore& settings() override { return *settings_; }
    core::JobCenter& jobs() override { return jobs_; }
    core::DocumentOpening& documents() override { return opening_; }
    void presentSheet(const core::ViewRequest&) override { ++sheets; }
    std::shared_ptr<core::PanelWindowHandle> presentPanel(const std::string&, const core::LocalizedString&,
                                                          const core::ViewRequest&) override
    {
        return nullptr;
    }
    void presentWindow(const std::string&, const core::LocalizedString&, const core::ViewRequest&) override {}
    void showHUD(const core::LocalizedString& text) override { huds.push_back(text.resolved()); }
    void announce(const std::string&) override {}
    void setPreview(const std::optional<core::LayerPreview>&, const core::LayerID&) override {}
    void openSettings(const std::optional<std::string>&) override {}
    void activateTool(const std::string&) override {}
    core::Task<void> perform(std::string commandID) override { co_await registry_->perform(commandID, *this); }

    PaintCommandContext(core::FeatureRegistry& registry, core::ColorState& colors, core::SettingsStore& settings)
        : registry_(&registry), colors_(&colors), settings_(&settings)
    {
    }
    core::DocumentEditing* session = nullptr;
    int sheets = 0;
    std::vector<std::string> huds;

private:
    core::FeatureRegistry* registry_;
    core::ColorState* colors_;
    core::SettingsStore* settings_;
    core::JobCenter jobs_;
    NoDocumentOpening opening_;
};

inline core::HistoryMemoryPool& fillCommandsPool()
{
    static core::HistoryMemoryPool pool(std::uint64_t(4) << 30);
    return pool;
}

/// A 200 × 100 document of one white pixel layer, the paint package registered.
struct FillRig {
    std::unique_ptr<core::UserDefaults> defaults = core::UserDefaults::temporary();
    core::SettingsStore settings{*defaults};
    core::FeatureRegistry registry;
    core::ColorState colors;
    core::LayerID layer = core::LayerID::make();
    std::shared_ptr<core::DocumentSession> session;
    PaintCommandContext context{registry, colors, settings};

    explicit FillRig(core::LayerLocks locks = {}, core::RGBAColor fill = core::RGBAColor::white,
                     std::optional<float> mask = std::nullopt)
    {
        PaintPackage::registerIn(registry);
        core::LayerNode node(layer, "Layer", core::LayerKind::pixel());
        node.locks = locks;
        core::LayerPixelMap pixels;
        std::optional<core::TileGrid> maskGrid;
        if (mask) maskGrid = core::TileGrid::mask(*mask);
        pixels[layer] = {core::TileGrid::filled(fill, core::PixelRect(0, 0, 200, 100)), maskGrid};
        core::DocumentState state(core::CanvasInfo({200, 100}, {}, 72), {node}, pixels, std::nullopt, layer);
        if (mask) state.activeEditTarget = core::LayerEditTarget::mask;
        session = core::DocumentSession::make(state, nullptr, nullptr, nullptr, "Fill", &fillCommandsPool());
        context.session = session.get();
    }

    const core::DocumentState& state() const { return session->state(); }
    core::Float4 pixel(std::int64_t x, std::int64_t y) const { return state().pixels.at(layer).color->pixel(x, y); }
    float maskValue(std::int64_t x, std::int64_t y) const { return state().pixels.at(layer).mask->value(x, y); }
    /// Selects `rect` at `value` as one edit.
    void select(const core::PixelRect& rect, float value = 1)
    {
        core::MaskBuffer buffer{rect, std::vector<float>(std::size_t(rect.width * rect.height), value)};
        core::Selection selection(core::TileGrid::mask(0).writing(buffer), rect);
        core::DocumentEditing::Body body = [selection](core::DocumentState& s, core::EditContext&) -> core::Task<void> {
            s.selection = selection;
            co_return;
        };
        core::runSync(session->perform(core::LocalizedString("Core", "t", "Select"), std::nullopt,
                                       core::HistoryKind::selection, 0, nullptr, body));
    }
    /// Runs a registered command as the menu would.
    void run(const std::string& id) { core::runSync(registry.perform(id, context)); }
    bool enabled(const std::string& id) { return registry.isEnabled(id, context); }
    const core::HistoryEntry& lastEntry() const
    {
        return session->history().entries()[session->history().current()];
    }
    std::size_t entryCount() const { return session->history().current() + 1; }
};

/// Replays one recorded command on `state` as the action player does.
inline core::DocumentState replayOn(core::DocumentState state, const core::RecordedCommand& command,
                                    core::FeatureRegistry& registry, core::ColorState* colors,
                                    std::string* note = nullptr)
{
    core::EditContext edit(state, {}, {}, {});
    core::ActionStepContext step(state, &edit, command.parameters, command.target, &registry, colors, nullptr,
                                 nullptr, nullptr, nullptr);
    const core::CommandDescriptor* descriptor = registry.command(command.commandID);
    if (!descriptor || !descriptor->replay) throw std::runtime_error("not replayable: " + command.commandID);
    core::runSync(descriptor->replay(step));
    if (note) *note = step.reportNote().value_or("");
    return step.state;
}

/// A pattern library in a temporary folder, made the shared catalogue's folder.
class ScratchPatternLibrary {
public:
    ScratchPatternLibrary() : root_(std::filesystem::path(dir_.path().toStdString()) / "Muster")
    {
        core::PatternLibrary::clearImageCache();
        previous_ = PatternCatalog::shared().directory().get();
        PatternCatalog::shared().setDirectory(root_);
        PatternCatalog::shared().reload();
    }
    ~ScratchPatternLibrary()
    {
        PatternCatalog::shared().setDirectory(previous_);
        PatternCatalog::shared().reload();
    }
    struct Entry {
        std::string name;
        std::string photoshopID;
        /// The left and right column of the 2 × 2 pattern; opaque.
        core::RGBAColor left;
        core::RGBAColor right;
    };
    void add(const std::string& set, const std::vector<Entry>& patterns)
    {
        std::vector<core::PatternLibrary::ImportedPattern> imported;
        for (const Entry& e : patterns) {
            std::vector<std::uint8_t> rgba;
            for (int i = 0; i < 4; ++i)
                for (float c : {(i % 2 ? e.right : e.left).r, (i % 2 ? e.right : e.left).g,
                                (i % 2 ? e.right : e.left).b, 1.0f})
                    rgba.push_back(std::uint8_t(std::lround(c * 255)));
            imported.push_back({e.name, e.photoshopID, *core::PatternImage::make(2, 2, std::move(rgba))});
        }
        core::PatternLibrary::importSet(set, imported, root_);
        PatternCatalog::shared().reload();
    }

private:
    QTemporaryDir dir_;
    std::filesystem::path root_;
    std::optional<std::filesystem::path> previous_;
};

} // namespace tavrin::paint::testing
