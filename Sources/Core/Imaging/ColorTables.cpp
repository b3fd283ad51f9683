#include "Core/Imaging/ColorTables.h"

namespace tavrin::core::ColorTables {

void applyCube(const float* table, std::int64_t n, float* pixels, std::int64_t count)
{
    for (std::int64_t i = 0; i < count; ++i) {
        float* p = pixels + i * 4;
        const auto c = sampleCube(table, n, p);
        const float a = p[3];
        p[0] = c[0] * a;
        p[1] = c[1] * a;
        p[2] = c[2] * a;
    }
}

void applyCurves(const float* table, std::int64_t n, float* pixels, std::int64_t count)
{
    for (std::int64_t i = 0; i < count; ++i) {
        float* p = pixels + i * 4;
        const auto c = sampleCurves(table, n, 3, p);
        const float a = p[3];
        p[0] = c[0] * a;
        p[1] = c[1] * a;
        p[2] = c[2] * a;
    }
}

} // namespace tavrin::core::ColorTables
