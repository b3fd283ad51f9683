#include "Features/Transform/TransformPackage.h"

#include "Core/IO/FeatureRegistry.h"
#include "Features/Transform/Commands/SizeCommands.h"

namespace tavrin::transform {

static_assert(core::FeaturePackage<TransformPackage>);

void TransformPackage::registerIn(core::FeatureRegistry& registry)
{
    TransformCommands::registerSizeCommands(registry);
}

} // namespace tavrin::transform
