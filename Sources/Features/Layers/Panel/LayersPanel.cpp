#include "Features/Layers/Panel/LayersPanel.h"

#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Panel/LayerOutlineController.h"
#include "Features/Layers/Panel/LayerOutlineView.h"
#include "Features/Layers/Panel/LayerPanelInteraction.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/ShortcutKey.h"

#include <QVBoxLayout>

namespace tavrin::layers {

LayersPanel::LayersPanel(core::PanelContext& context, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* session = dynamic_cast<core::DocumentSession*>(context.document());
    if (!session) return;
    controller_ = std::make_unique<LayerOutlineController>(context, session->shared_from_this(), 3);
    layout->addWidget(controller_->outline());
}

LayersPanel::~LayersPanel()
{
    // The key monitor goes with the list.
    if (controller_) controller_->interaction().removeKeyMonitor();
    controller_.reset();
}

core::PanelDescriptor LayersPanel::descriptor()
{
    core::PanelDescriptor panel;
    panel.id = "layers.panel";
    panel.title = LayersStrings::r("layers.panel.layers", "Layers");
    panel.symbol = "square.3.layers.3d";
    panel.group = core::PanelGroupID("layers.layers");
    panel.order = 300;
    panel.minHeight = 240;
    panel.startsCollapsed = false;
    panel.shortcut = core::ShortcutKey(core::ShortcutKey::Special::function(7), 0);
    panel.make = [](core::PanelContext& context) {
        core::PanelContext* ctx = &context;
        std::function<QWidget*()> builder = [ctx]() -> QWidget* { return new LayersPanel(*ctx); };
        return core::ViewRequest("core.sheet", std::move(builder));
    };
    return panel;
}

} // namespace tavrin::layers
