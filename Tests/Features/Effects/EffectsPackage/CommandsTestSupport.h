#pragma once
// A document window stand-in for the tests of the effect commands and the
// layer style window: panels become tool dialogs of a plain window, the
// registry and the colours are the test's own, messages are kept.
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"
#include "Core/Storage/PixelExport.h"
#include "Features/Effects/Dialog/EffectDialogModel/EffectDialogModel.h"
#include "Features/Effects/Dialog/EffectDialogs/LastFilterStore.h"
#include "Features/Effects/EffectsPackage/EffectsPackage.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <any>
#include <memory>
#include <stdexcept>

namespace tavrin::effects::commandtests {

class CommandsWindow final : public core::PanelContext,
                             public core::EditorContext,
                             public std::enable_shared_from_this<CommandsWindow> {
public:
    CommandsWindow(std::shared_ptr<core::DocumentSession> session, std::shared_ptr<core::FeatureRegistry> registry)
        : session_(std::move(session)), registry_(std::move(registry))
    {
        window = std::make_unique<QWidget>();
        window->resize(300, 200);
        window->show();
    }

    std::unique_ptr<QWidget> window;
    QPointer<QDialog> panel;
    std::string panelID;
    core::ColorState palette;

    core::DocumentEditing* document() override { return session_.get(); }
    core::FeatureRegistry& registry() override { return *registry_; }
    core::ColorState& colors() override { return palette; }
    core::ViewportModel* viewport() override { return nullptr; }
    core::SettingsStore& settings() override { throw std::logic_error("no settings"); }
    core::JobCenter& jobs() override { throw std::logic_error("no jobs"); }
    core::DocumentOpening& documents() override { throw std::logic_error("no documents"); }
    void presentSheet(const core::ViewRequest&) override {}
    std::shared_ptr<core::PanelWindowHandle> presentPanel(const std::string& id, const core::LocalizedString&,
                                                          const core::ViewRequest& content) override
    {
        panelID = id;
        auto* dialog = new QDialog(window.get(), Qt::Tool);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(dialog);
        if (const auto* build = std::any_cast<std::function<QWidget*()>>(&content.state))
            layout->addWidget((*build)());
        dialog->show();
        panel = dialog;
        QPointer<QDialog> guarded(dialog);
        return std::make_shared<core::PanelWindowHandle>([guarded] {
            if (guarded) guarded->close();
        });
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
    std::shared_ptr<core::EditorContext> editorContext() override { return shared_from_this(); }
    core::Task<std::optional<core::Histogram>> histogram(const core::CompositeSource&) override
    {
        co_return std::nullopt;
    }
    core::Task<std::optional<core::RGBAColor>> pickColorFromCanvas() override { co_return std::nullopt; }

private:
    std::shared_ptr<core::DocumentSession> session_;
    std::shared_ptr<core::FeatureRegistry> registry_;
};

/// The program's registry with the effects package in it.
inline std::shared_ptr<core::FeatureRegistry> effectsRegistry()
{
    auto registry = std::make_shared<core::FeatureRegistry>();
    EffectsPackage::registerIn(*registry);
    return registry;
}

/// A 64 × 64 document of one pixel layer (active) filled with `color`.
inline std::shared_ptr<core::DocumentSession> oneLayerSession(const core::Float4& color,
                                                              std::shared_ptr<const core::FeatureRegistry> registry)
{
    using namespace core::tests;
    auto layer = pixelLayer("layer");
    core::DocumentState state = document({64, 64}, {layer}, {colorGrid(core::PixelRect(0, 0, 64, 64), color)});
    state.activeLayerID = layer.id;
    return makeSession(std::move(state), std::move(registry));
}

/// Runs `change` on the document as one edit.
inline void commandsEdit(const std::shared_ptr<core::DocumentSession>& s, std::function<void(core::DocumentState&)> change)
{
    core::runSync(s->perform(core::LocalizedString("Tests", "edit", "Edit"), std::nullopt, core::HistoryKind::edit,
                             [change](core::DocumentState& state, core::EditContext&) -> core::Task<void> {
                                 change(state);
                                 co_return;
                             }));
}

/// Forgets the open dialogs and the Last Filter between tests.
struct CommandsFixture : ::testing::Test {
    ~CommandsFixture() override
    {
        EffectDialogTracker::open().clear();
        LastFilterStore::shared().clear();
    }
};

} // namespace tavrin::effects::commandtests
