// The one list of feature packages, in load order. Each package library adds
// its registration here once it exists; until then the program runs on the
// core's own contributions only.
#include "App/AppServices.h"

#include "Features/Paint/PaintPackage.h"
#include "Features/Transform/TransformPackage.h"
#include "Features/Layers/LayersPackage.h"

namespace tavrin::app::FeatureCatalog {

const std::vector<Register>& packages()
{
    static const std::vector<Register> list{
        &paint::PaintPackage::registerIn,
        &transform::TransformPackage::registerIn,
        &layers::LayersPackage::registerIn,
    };
    return list;
}

} // namespace tavrin::app::FeatureCatalog
