#pragma once
// A command context for the file commands' tests: a document session (or
// none), a registry with the file package, a fresh settings store, a job
// centre, and records of panels, messages and documents opened.
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Jobs/Jobs.h"
#include "Core/Model/ColorState.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/UserDefaults.h"

#include <stdexcept>

namespace tavrin::fileio::tests {

class FileIOTestContext : public core::CommandContext, public core::DocumentOpening {
public:
    std::unique_ptr<core::UserDefaults> defaults = core::UserDefaults::temporary();
    core::SettingsStore store{*defaults};
    core::FeatureRegistry features;
    std::shared_ptr<core::JobCenter> jobCenter = std::make_shared<core::JobCenter>();
    core::ColorState colorState;
    core::DocumentEditing* current = nullptr;
    std::vector<std::string> announcements, huds;
    std::vector<std::pair<std::string, std::shared_ptr<core::PanelWindowHandle>>> panels;
    std::vector<std::filesystem::path> opened;

    core::DocumentEditing* document() override { return current; }
    core::FeatureRegistry& registry() override { return features; }
    core::ColorState& colors() override { return colorState; }
    core::ViewportModel* viewport() override { return nullptr; }
    core::SettingsStore& settings() override { return store; }
    core::JobCenter& jobs() override { return *jobCenter; }
    core::DocumentOpening& documents() override { return *this; }
    void presentSheet(const core::ViewRequest&) override {}
    std::shared_ptr<core::PanelWindowHandle> presentPanel(const std::string& id, const core::LocalizedString&,
                                                          const core::ViewRequest&) override
    {
        auto handle = std::make_shared<core::PanelWindowHandle>([] {});
        panels.emplace_back(id, handle);
        return handle;
    }
    void presentWindow(const std::string&, const core::LocalizedString&, const core::ViewRequest&) override {}
    void showHUD(const core::LocalizedString& text) override { huds.push_back(text.resolved()); }
    void announce(const std::string& text) override { announcements.push_back(text); }
    void setPreview(const std::optional<core::LayerPreview>&, const core::LayerID&) override {}
    void openSettings(const std::optional<std::string>&) override {}
    void activateTool(const std::string&) override {}
    core::Task<void> perform(std::string) override { co_return; }

    core::Task<std::shared_ptr<core::DocumentSession>> newDocument(core::CanvasInfo, std::optional<core::RGBAColor>,
                                                                   std::optional<std::string>) override
    {
        throw std::logic_error("no new documents");
        co_return nullptr;
    }
    core::Task<void> open(std::vector<std::filesystem::path> files) override
    {
        opened = std::move(files);
        co_return;
    }
    core::Task<void> newDocument(std::shared_ptr<const core::ImportedDocument>, std::string) override { co_return; }
};

} // namespace tavrin::fileio::tests
