#include "Features/Layers/LayersPackage.h"

#include "Features/Layers/Actions/LayersActionMappings.h"
#include "Features/Layers/Commands/AdjustmentLayerCommands.h"
#include "Features/Layers/Commands/LayerCommands.h"
#include "Features/Layers/Commands/StepOnlyCommands.h"
#include "Features/Layers/Content/GradientFillHandler.h"
#include "Features/Layers/Content/SolidFillModel.h"
#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Panel/LayersPanel.h"

#include "Core/IO/FeatureRegistry.h"

#include <memory>

namespace tavrin::layers {

core::LocalizedString LayersPackage::displayName()
{
    return LayersStrings::r("layers.package.name", "Layers");
}

void LayersPackage::registerIn(core::FeatureRegistry& registry)
{
    registry.registerPanel(LayersPanel::descriptor());
    registry.registerContentHandler(std::make_shared<SolidFillHandler>());
    registry.registerContentHandler(std::make_shared<GradientFillHandler>());
    LayerCommands::registerNew(registry);
    LayerCommands::registerFill(registry);
    AdjustmentLayerCommands::registerIn(registry);
    LayerMetadataCommands::registerIn(registry);
    MoveToIndexCommand::registerIn(registry);
    SelectLayersCommand::registerIn(registry);
    LayerCommands::registerStyles(registry);
    LayerCommands::registerLayerItems(registry);
    LayerCommands::registerMasks(registry);
    LayerCommands::registerStructure(registry);
    LayerCommands::registerPasteInto(registry);
    LayerCommands::registerContextMenu(registry);
    LayersActionMappings::registerIn(registry);
    // The properties panel, the inspectors, the other layer commands, Paste Into, the frame
    // commands and the Photoshop step mappings are registered here, in their
    // places of this order, as each of them joins the library. What the library
    // holds so far (layer decisions, names, labels, descriptions, the
    // blend-mode menu, the button flow and the panel memory) is reached
    // through those contributions and needs no registration of its own.
}

} // namespace tavrin::layers
