#include "Features/Effects/Engine/PointwiseEffect.h"

#include "Core/Extensibility/AdjustmentLattice.h"

namespace tavrin::effects::PointwiseEngine {

core::Image apply(const core::Image& image, const std::string& tag, const std::optional<std::string>& payload,
                  bool separable, std::int64_t lattice, const ColorCube::Transfer& transfer)
{
    if (separable) {
        // Each channel evaluates the whole transfer on the grey triple and
        // keeps its own component.
        const auto channel = [&transfer](std::size_t c) {
            return [&transfer, c](float x) { return transfer({x, x, x})[c]; };
        };
        const ColorCube::Table table = payload
            ? ColorCube::curves(tag, *payload, channel(0), channel(1), channel(2))
            : ColorCube::buildCurves(channel(0), channel(1), channel(2));
        return ColorCube::applyCurves(image, table);
    }
    using core::AdjustmentLattice::maximum;
    using core::AdjustmentLattice::minimum;
    const std::int64_t n = lattice >= minimum && lattice <= maximum ? lattice : core::AdjustmentLattice::standard;
    const ColorCube::Table table =
        payload ? ColorCube::data(tag, *payload, n, transfer) : ColorCube::buildData(n, transfer);
    return ColorCube::apply(image, table, n);
}

} // namespace tavrin::effects::PointwiseEngine
