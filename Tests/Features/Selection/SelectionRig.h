#pragma once
// A document session with one white pixel layer, the selection package
// registered and a command context over it that keeps its announcements.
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
#include "Core/Support/CoreErrors.h"
#include "Core/Support/UserDefaults.h"
#include "Features/Selection/SelectionPackage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tavrin::selection::testing {

class SelectionNoOpening : public core::DocumentOpening {
public:
    core::Task<std::shared_ptr<core::DocumentSession>> newDocument(core::CanvasInfo, std::optional<core::RGBAColor>,
                                                                   std::optional<std::string>) override
    {
        throw core::EditError::unsupported("session");
    }
    core::Task<void> open(std::vector<std::filesystem::path>) override { co_return; }
    core::Task<void> newDocument(std::shared_ptr<const core::ImportedDocument>, std::string) override { co_return; }
};

class SelectionCommandContext : public core::CommandContext {
public:
    core::DocumentEditing* document() override { return session; }
    core::FeatureRegistry& registry() override { return *registry_; }
    core::ColorState& colors() override { return colors_; }
    core::ViewportModel* viewport() override { return nullptr; }
    core::SettingsStore& settings() override { return *settings_; }
    core::JobCenter& jobs() override { return jobs_; }
    core::DocumentOpening& documents() override { return opening_; }
    void presentSheet(const core::ViewRequest&) override {}
    std::shared_ptr<core::PanelWindowHandle> presentPanel(const std::string&, const core::LocalizedString&,
                                                          const core::ViewRequest&) override
    {
        return nullptr;
    }
    void presentWindow(const std::string&, const core::LocalizedString&, const core::ViewRequest&) override {}
    void showHUD(const core::LocalizedString&) override {}
    void announce(const std::string& text) override { announcements.push_back(text); }
    void setPreview(const std::optional<core::LayerPreview>&, const core::LayerID&) override {}
    void openSettings(const std::optional<std::string>&) override {}
    void activateTool(const std::string&) override {}
    core::Task<void> perform(std::string commandID) override { co_await registry_->perform(commandID, *this); }

    SelectionCommandContext(core::FeatureRegistry& registry, core::SettingsStore& settings)
        : registry_(&registry), settings_(&settings)
    {
    }
    core::DocumentEditing* session = nullptr;
    std::vector<std::string> announcements;

private:
    core::FeatureRegistry* registry_;
    core::SettingsStore* settings_;
    core::ColorState colors_;
    core::JobCenter jobs_;
    SelectionNoOpening opening_;
};

inline core::HistoryMemoryPool& selectionRigPool()
{
    static core::HistoryMemoryPool pool(std::uint64_t(4) << 30);
    return pool;
}

/// A `size` document of one white pixel layer, the selection package registered.
struct SelectionRig {
    std::unique_ptr<core::UserDefaults> defaults = core::UserDefaults::temporary();
    core::SettingsStore settings{*defaults};
    core::FeatureRegistry registry;
    core::LayerID layer = core::LayerID::make();
    std::shared_ptr<core::DocumentSession> session;
    SelectionCommandContext context{registry, settings};

    explicit SelectionRig(core::PixelSize size = {200, 100})
    {
        SelectionPackage::registerIn(registry);
        core::LayerNode node(layer, "Layer", core::LayerKind::pixel());
        core::LayerPixelMap pixels;
        pixels[layer] = {core::TileGrid::filled(core::RGBAColor::white, core::PixelRect(size)), std::nullopt};
        core::DocumentState state(core::CanvasInfo(size, {}, 72), {node}, pixels, std::nullopt, layer);
        session = core::DocumentSession::make(state, nullptr, nullptr, nullptr, "Selection", &selectionRigPool());
        context.session = session.get();
    }

    const core::DocumentState& state() const { return session->state(); }
    /// Selects `rect` fully, as one edit.
    void select(const core::PixelRect& rect)
    {
        core::MaskBuffer buffer{rect, std::vector<float>(std::size_t(rect.width * rect.height), 1.0f)};
        core::TileGrid mask = core::TileGrid::mask(0).writing(buffer);
        edit([mask](core::DocumentState& s, core::EditContext& e) -> core::Task<void> {
            co_await e.setSelection(mask, core::SelectionMode::replace, s);
        });
    }
    void edit(core::DocumentEditing::Body body)
    {
        core::runSync(session->perform(core::LocalizedString("Core", "t", "Setup"), std::nullopt,
                                       core::HistoryKind::selection, 0, nullptr, std::move(body)));
    }
    void run(const std::string& id) { core::runSync(registry.perform(id, context)); }
    bool enabled(const std::string& id) { return registry.isEnabled(id, context); }
    std::size_t entryCount() const { return session->history().current() + 1; }
    const core::HistoryEntry& lastEntry() const { return session->history().entries()[session->history().current()]; }
    std::optional<core::PixelRect> bounds() const
    {
        return state().selection ? std::optional<core::PixelRect>(state().selection->bounds) : std::nullopt;
    }
    float coverage(std::int64_t x, std::int64_t y) const { return state().selection->mask.value(x, y); }
};

} // namespace tavrin::selection::testing
