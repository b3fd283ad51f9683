#include "Features/Selection/SelectionPackage.h"

#include "Core/IO/FeatureRegistry.h"
#include "Features/Selection/Commands/SelectionCommands.h"

namespace tavrin::selection {

void SelectionPackage::registerIn(core::FeatureRegistry& registry)
{
    SelectionCommands::registerBasicCommands(registry);
    SelectionCommands::registerActionOnlyCommands(registry);
    SelectionCommands::registerPlacements(registry);
}

} // namespace tavrin::selection
