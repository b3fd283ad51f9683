#pragma once
// A document window's command context for tests of the program's commands:
// an optional session, the test's own settings on a throw-away file, an
// optional viewport, the announcements made, and sheets shown as
// window-modal dialogs over a window of the test's own.
#include "App/Windows/SheetView.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/Task.h"
#include "Core/Support/UserDefaults.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrin::tests {

/// Opening documents is recorded, not done.
struct RecordingOpener : core::DocumentOpening {
    std::vector<core::CanvasInfo> canvases;
    std::vector<std::optional<core::RGBAColor>> backgrounds;

    core::Task<std::shared_ptr<core::DocumentSession>> newDocument(core::CanvasInfo canvas,
                                                                   std::optional<core::RGBAColor> background,
                                                                   std::optional<std::string>) override
    {
        canvases.push_back(canvas);
        backgrounds.push_back(background);
        co_return nullptr;
    }
    core::Task<void> open(std::vector<std::filesystem::path>) override { co_return; }
    core::Task<void> newDocument(std::shared_ptr<const core::ImportedDocument>, std::string) override { co_return; }
};

struct TestCommandContext : core::CommandContext {
    explicit TestCommandContext(core::FeatureRegistry& registry, std::shared_ptr<core::DocumentSession> session = nullptr)
        : registry_(registry), session(std::move(session))
    {
    }
    ~TestCommandContext() override { delete host_.data(); }

    core::DocumentEditing* document() override { return session.get(); }
    core::FeatureRegistry& registry() override { return registry_; }
    core::ColorState& colors() override { throw std::logic_error("unused"); }
    core::ViewportModel* viewport() override { return viewportModel; }
    core::SettingsStore& settings() override { return settingsStore; }
    core::JobCenter& jobs() override { throw std::logic_error("unused"); }
    core::DocumentOpening& documents() override { return opener; }
    /// A window-modal dialog over the test's window, deleted when it closes.
    void presentSheet(const core::ViewRequest& view) override
    {
        if (!host_) {
            host_ = new QWidget();
            host_->resize(400, 300);
            host_->show();
        }
        auto* dialog = new QDialog(host_);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        if (QWidget* content = app::SheetView::make(view)) layout->addWidget(content);
        sheets.emplace_back(dialog);
        dialog->show();
    }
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
    core::Task<void> perform(std::string commandID) override { co_await registry_.perform(std::move(commandID), *this); }

    /// The sheet of the last presentation, while it is open.
    template <class Sheet>
    Sheet* openSheet() const
    {
        if (sheets.empty() || !sheets.back()) return nullptr;
        return sheets.back()->findChild<Sheet*>();
    }

    core::FeatureRegistry& registry_;
    std::shared_ptr<core::DocumentSession> session;
    core::ViewportModel* viewportModel = nullptr;
    std::unique_ptr<core::UserDefaults> defaults = core::UserDefaults::temporary();
    core::SettingsStore settingsStore{*defaults};
    RecordingOpener opener;
    std::vector<std::string> announcements;
    std::vector<QPointer<QDialog>> sheets;

private:
    QPointer<QWidget> host_;
};

/// Runs the command to its end (spinning the event loop while it waits);
/// answers its error, if any. `meanwhile` runs from the event loop once the
/// command is under way (to answer its sheet).
inline std::exception_ptr runCommand(core::FeatureRegistry& registry, const std::string& id,
                                     core::CommandContext& context, std::function<void()> meanwhile = {})
{
    // Two turns later: the sheet notes its window on the turn after it is shown.
    if (meanwhile) QTimer::singleShot(0, [meanwhile] { QTimer::singleShot(0, meanwhile); });
    try {
        core::runSync(registry.perform(id, context));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

template <class E>
bool holds(const std::exception_ptr& error, const std::function<bool(const E&)>& test = {})
{
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const E& e) {
        return !test || test(e);
    } catch (...) {
        return false;
    }
}

} // namespace tavrin::tests
