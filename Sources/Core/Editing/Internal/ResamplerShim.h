#pragma once
// Stand-in for the shared resampler until it is available to the editing
// code: the identity and whole-pixel translations, which move tiles without
// sampling. Any other matrix is refused as not supported yet.
#include "Core/Extensibility/EffectTypes.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Task.h"

#include <cmath>

namespace tavrin::core::Resampler {

inline Task<TileGrid> transformed(TileGrid grid, AffineTransform transform, Interpolation)
{
    if (transform.isIdentity()) co_return grid;
    for (double v : {transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty})
        if (!std::isfinite(v)) throw EditError::tooLarge();
    const bool wholeTranslation = transform.a == 1 && transform.b == 0 && transform.c == 0 && transform.d == 1
        && transform.tx == std::trunc(transform.tx) && transform.ty == std::trunc(transform.ty);
    if (!wholeTranslation) throw EditError::unsupported("resampling");
    if (const auto bounds = grid.occupiedBounds()) {
        if (!DocumentLimits::isWithinLimits(transform.apply(bounds->rectF()))) throw EditError::tooLarge();
    } else if (std::fabs(transform.tx) > double(DocumentLimits::maxCoordinate)
               || std::fabs(transform.ty) > double(DocumentLimits::maxCoordinate)) {
        throw EditError::tooLarge();
    }
    co_return grid.translated(std::int64_t(transform.tx), std::int64_t(transform.ty));
}

} // namespace tavrin::core::Resampler
