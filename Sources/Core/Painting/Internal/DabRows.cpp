#include "Core/Painting/Internal/DabRows.h"

namespace tavrin::core::DabRows {

bool hasWidePath()
{
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}

} // namespace tavrin::core::DabRows
