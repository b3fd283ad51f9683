#include "Features/Selection/SelectionPackage.h"

#include "Core/IO/FeatureRegistry.h"
#include "Features/Selection/Commands/SelectionCommands.h"

namespace tavrin::selection {

void SelectionPackage::registerIn(core::FeatureRegistry& registry)
{
    SelectionCommands::registerBasicCommands(registry);
    SelectionCommands::registerModifyCommands(registry);
    SelectionCommands::registerColorCommands(registry);
    SelectionCommands::registerChannelCommands(registry);
    SelectionCommands::registerActionOnlyCommands(registry);
    SelectionCommands::registerPlacements(registry);
}

} // namespace tavrin::selection
