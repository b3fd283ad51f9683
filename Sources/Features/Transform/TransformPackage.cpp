#include "Features/Transform/TransformPackage.h"

#include "Core/IO/FeatureRegistry.h"

namespace tavrin::transform {

static_assert(core::FeaturePackage<TransformPackage>);

void TransformPackage::registerIn(core::FeatureRegistry&)
{
    // Nothing to contribute yet: the move and crop tools and the transform
    // commands are the package's contributions.
}

} // namespace tavrin::transform
