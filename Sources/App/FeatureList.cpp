// The one list of feature packages, in load order. Each package library adds
// its registration here once it exists.
#include "App/AppServices.h"

#include "Features/Effects/EffectsPackage/EffectsPackage.h"
#include "Features/Paint/PaintPackage.h"
#include "Features/Selection/SelectionPackage.h"
#include "Features/Layers/LayersPackage.h"
#include "Features/Transform/TransformPackage.h"
#include "Features/Text/TextPackage.h"
#include "Features/FileIO/FileIOPackage.h"

namespace tavrin::app::FeatureCatalog {

const std::vector<Register>& packages()
{
    static const std::vector<Register> list{
        &selection::SelectionPackage::registerIn,
        &paint::PaintPackage::registerIn,
        &transform::TransformPackage::registerIn,
        &layers::LayersPackage::registerIn,
        &effects::EffectsPackage::registerIn,
        &text::TextPackage::registerIn,
        &fileio::FileIOPackage::registerIn,
    };
    return list;
}

} // namespace tavrin::app::FeatureCatalog
