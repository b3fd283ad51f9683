#include "Features/Transform/TransformPackage.h"

#include "Core/IO/FeatureRegistry.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Features/Transform/Actions/TransformActionMappings.h"
#include "Features/Transform/Commands/TransformCommandTable.h"
#include "Features/Transform/Tools/CropTool.h"
#include "Features/Transform/Tools/MoveTool.h"
#include "Features/Transform/TransformStrings.h"

namespace tavrin::transform {

static_assert(core::FeaturePackage<TransformPackage>);

core::LocalizedString TransformPackage::displayName()
{
    return TransformStrings::r("transform.package.name", "Transform");
}

void TransformPackage::registerIn(core::FeatureRegistry& registry)
{
    const std::string move(core::WellKnownID::Tool::move);
    registry.registerToolGroup(
        {core::ToolGroupID(move), TransformStrings::r("transform.tool.move", "Move"), 100, U'v'});
    registry.registerTool({move, TransformStrings::r("transform.tool.move", "Move"),
                           "arrow.up.and.down.and.arrow.left.and.right", core::ToolGroupID(move), 0,
                           [] { return std::make_unique<MoveToolEntry>(); }});
    const std::string crop(cropToolID);
    registry.registerToolGroup({core::ToolGroupID(crop), TransformStrings::r("transform.tool.crop", "Crop"), 230, U'c'});
    registry.registerTool({crop, TransformStrings::r("transform.tool.crop", "Crop"), "crop", core::ToolGroupID(crop), 0,
                           [] { return std::make_unique<CropTool>(); }});
    TransformCommands::registerIn(registry);
    TransformActionMappings::registerIn(registry);
}

} // namespace tavrin::transform
