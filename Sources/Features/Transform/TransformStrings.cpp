#include "Features/Transform/TransformStrings.h"

namespace tavrin::transform {

core::LocalizedString TransformStrings::interpolationTitle(core::Interpolation interpolation)
{
    switch (interpolation) {
    case core::Interpolation::nearest: return r("transform.interp.nearest", "Nearest Neighbor");
    case core::Interpolation::bilinear: return r("transform.interp.bilinear", "Bilinear");
    case core::Interpolation::bicubic: return r("transform.interp.bicubic", "Bicubic");
    case core::Interpolation::lanczos: return r("transform.interp.lanczos", "Lanczos");
    }
    return r("transform.interp.bicubic", "Bicubic");
}

} // namespace tavrin::transform
