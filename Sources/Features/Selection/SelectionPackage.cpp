#include "Features/Selection/SelectionPackage.h"

#include "Core/IO/FeatureRegistry.h"
#include "Features/Selection/Commands/SelectionCommands.h"
#include "Features/Selection/Editing/ColorSelectionEngine.h"
#include "Features/Selection/Model/SelectionForeignMappings.h"
#include "Features/Selection/UI/SelectionSheets.h"
#include "Features/Selection/SelectionStrings.h"
#include "Features/Selection/Tools/LassoTools.h"
#include "Features/Selection/Tools/MagicWandTool.h"
#include "Features/Selection/Tools/MarqueeTool.h"

namespace tavrin::selection {

void SelectionPackage::registerTools(core::FeatureRegistry& registry)
{
    using core::ToolGroupID;
    const ToolGroupID marquee("selection.group.marquee"), lasso("selection.group.lasso"), wand("selection.group.wand");
    registry.registerToolGroup({marquee, SelectionStrings::r("selection.group.marquee", "Marquee Tools"), 200, U'm'});
    registry.registerToolGroup({lasso, SelectionStrings::r("selection.group.lasso", "Lasso Tools"), 210, U'l'});
    registry.registerToolGroup({wand, SelectionStrings::r("selection.group.wand", "Magic Wand"), 220, U'w'});
    registry.registerTool({"selection.rectangularMarquee",
                           SelectionStrings::r("selection.tool.rectangle", "Rectangular Marquee"), "rectangle.dashed",
                           marquee, 0, [] { return std::make_unique<MarqueeTool>(MarqueeTool::Shape::rectangle); }});
    registry.registerTool({"selection.ellipticalMarquee",
                           SelectionStrings::r("selection.tool.ellipse", "Elliptical Marquee"), "circle.dashed", marquee,
                           1, [] { return std::make_unique<MarqueeTool>(MarqueeTool::Shape::ellipse); }});
    registry.registerTool({"selection.lasso", SelectionStrings::r("selection.tool.lasso", "Lasso"), "lasso", lasso, 0,
                           [] { return std::make_unique<LassoTool>(); }});
    registry.registerTool({"selection.polygonalLasso", SelectionStrings::r("selection.tool.polygon", "Polygonal Lasso"),
                           "pentagon", lasso, 1, [] { return std::make_unique<PolygonLassoTool>(); }});
    registry.registerTool({"selection.magicWand", SelectionStrings::r("selection.tool.wand", "Magic Wand"),
                           "wand.and.rays", wand, 0, [] { return std::make_unique<MagicWandTool>(); }});
}

void SelectionPackage::registerIn(core::FeatureRegistry& registry)
{
    // The colour engine is part of this package: Colour Range, Grow, Similar
    // and their replays reach it through the commands' entry points.
    ColorSelectionEngine::install();
    // The sheets the modify, Colour Range, Save and Load Selection commands ask through.
    SelectionSheets::install();
    registerTools(registry);
    SelectionCommands::registerBasicCommands(registry);
    SelectionCommands::registerModifyCommands(registry);
    SelectionCommands::registerColorCommands(registry);
    SelectionCommands::registerChannelCommands(registry);
    SelectionCommands::registerActionOnlyCommands(registry);
    SelectionCommands::registerPlacements(registry);
    SelectionForeignMappings::registerAll(registry);
}

} // namespace tavrin::selection
