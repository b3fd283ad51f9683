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
    // Not connected here yet: the properties panel with its five inspectors and
    // the frame commands, each joining this order in its place when it exists.
    // Paste Into places itself in the menu.
    LayersActionMappings::registerIn(registry);
}

} // namespace tavrin::layers
