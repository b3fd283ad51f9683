#pragma once
// The layers panel of a document window: for now the list of layers alone,
// with one outline controller that makes at most three new rows per turn of
// the event loop. Without a document the panel is empty.
//
// Thread safety: main thread only.
#include "Core/Extensibility/Contributions.h"

#include <QWidget>

#include <memory>

namespace tavrin::core {
class FeatureRegistry;
class PanelContext;
} // namespace tavrin::core

namespace tavrin::layers {

class LayerOutlineController;

class LayersPanel : public QWidget {
public:
    explicit LayersPanel(core::PanelContext& context, QWidget* parent = nullptr);
    ~LayersPanel() override;

    /// None without a document.
    LayerOutlineController* controller() const { return controller_.get(); }

    /// The descriptor of the panel "layers.panel" (F7).
    static core::PanelDescriptor descriptor();

private:
    std::unique_ptr<LayerOutlineController> controller_;
};

} // namespace tavrin::layers
