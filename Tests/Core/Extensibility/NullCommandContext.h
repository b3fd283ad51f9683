#pragma once
// A command context for tests whose code under test only passes the context
// on: every service it would hand out is absent, and each action does nothing.
#include "Core/Extensibility/Contexts.h"

#include <stdexcept>

namespace tavrin::tests {

struct NullCommandContext : core::CommandContext {
    core::DocumentEditing* document() override { return nullptr; }
    core::FeatureRegistry& registry() override { throw std::logic_error("unused"); }
    core::ColorState& colors() override { throw std::logic_error("unused"); }
    core::ViewportModel* viewport() override { return nullptr; }
    core::SettingsStore& settings() override { throw std::logic_error("unused"); }
    core::JobCenter& jobs() override { throw std::logic_error("unused"); }
    core::DocumentOpening& documents() override { throw std::logic_error("unused"); }
    void presentSheet(const core::ViewRequest&) override {}
    std::shared_ptr<core::PanelWindowHandle> presentPanel(const std::string&, const core::LocalizedString&, const core::ViewRequest&) override
    {
        return nullptr;
    }
    void presentWindow(const std::string&, const core::LocalizedString&, const core::ViewRequest&) override {}
    void showHUD(const core::LocalizedString&) override {}
    void announce(const std::string&) override {}
    void setPreview(const std::optional<core::LayerPreview>&, const core::LayerID&) override {}
    void openSettings(const std::optional<std::string>&) override {}
    void activateTool(const std::string&) override {}
    core::Task<void> perform(std::string) override { co_return; }
};

} // namespace tavrin::tests
