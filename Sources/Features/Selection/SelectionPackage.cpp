#include "Features/Selection/SelectionPackage.h"

#include "Core/IO/FeatureRegistry.h"
#include "Features/Selection/Commands/SelectionCommands.h"
#include "Features/Selection/Editing/ColorSelectionEngine.h"
#include "Features/Selection/UI/SelectionSheets.h"

namespace tavrin::selection {

void SelectionPackage::registerIn(core::FeatureRegistry& registry)
{
    // The colour engine is part of this package: Colour Range, Grow, Similar
    // and their replays reach it through the commands' entry points.
    ColorSelectionEngine::install();
    // The sheets the modify, Colour Range, Save and Load Selection commands ask through.
    SelectionSheets::install();
    SelectionCommands::registerBasicCommands(registry);
    SelectionCommands::registerModifyCommands(registry);
    SelectionCommands::registerColorCommands(registry);
    SelectionCommands::registerChannelCommands(registry);
    SelectionCommands::registerActionOnlyCommands(registry);
    SelectionCommands::registerPlacements(registry);
}

} // namespace tavrin::selection
