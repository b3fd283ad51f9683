#pragma once
// A panel context for side-bar tests: panels in these tests build no content
// that reaches the document, so every service is absent.
#include "Core/Extensibility/Contexts.h"

#include <stdexcept>

namespace tavrin::ui::fakes {

class FakePanelContext : public core::PanelContext {
public:
    core::DocumentEditing* document() override { return nullptr; }
    core::FeatureRegistry& registry() override { throw std::logic_error("no registry"); }
    core::ColorState& colors() override { throw std::logic_error("no colours"); }
    core::ViewportModel* viewport() override { return nullptr; }
    core::SettingsStore& settings() override { throw std::logic_error("no settings"); }
    core::JobCenter& jobs() override { throw std::logic_error("no jobs"); }
    core::DocumentOpening& documents() override { throw std::logic_error("no documents"); }
    void presentSheet(const core::ViewRequest&) override {}
    std::shared_ptr<core::PanelWindowHandle> presentPanel(const std::string&, const core::LocalizedString&,
                                                          const core::ViewRequest&) override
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
    core::CursorModel& cursor() override { throw std::logic_error("no cursor"); }
    core::HistoryModel* history() override { return nullptr; }
    std::shared_ptr<core::EditorContext> editorContext() override { return nullptr; }
};

} // namespace tavrin::ui::fakes
