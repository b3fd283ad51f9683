#include "Core/Compositing/Internal/AdjustmentCompositing.h"

#include "Core/Imaging/BlendMath.h"
#include "Core/Compositing/Compositor.h"
#include "Core/Compositing/Internal/CompositorRows.h"
#include "Core/Imaging/CoreImageBridge.h"

#include <array>
#include <cmath>

namespace tavrin::core::Compositor {

namespace {

using Color3 = std::array<float, 3>;

// The adjusted, unpremultiplied colour of every pixel, from the engine render
// of a spatial adjustment; empty when the adjustment fails.
std::vector<Color3> spatialColors(const Adjustment& type, const OpaqueContent& content, const RGBABuffer& destination,
                                  const std::vector<LayerNode>& below, const PixelRect& rect,
                                  const CompositeInputs& inputs)
{
    const int level = std::clamp(inputs.level, 0, 62);
    const double scale = 1.0 / double(std::int64_t(1) << level);
    const std::int64_t margin = type.marginErased(content, scale);
    const std::int64_t height = levelCanvasHeight(inputs);
    Image output;
    try {
        Image source;
        if (margin < 1) {
            source = CoreImageEngine::image(destination, height);
        } else {
            // The adjustment sees the real pixels beyond the rectangle's edge.
            const PixelRect grown = rect.insetBy(-margin, -margin);
            RGBABuffer wide = transparentBuffer(grown);
            const std::vector<LayerNode> flat = flatten(below, inputs);
            compositeRange(flat, 0, flat.size(), wide, grown, inputs);
            source = CoreImageEngine::image(wide, height);
        }
        output = type.applyErased(source, content, filterContext(inputs));
    } catch (const std::exception&) {
        return {};
    }
    const RGBABuffer rendered = renderImage(output, rect, inputs);
    std::vector<Color3> colors(rendered.pixels.size());
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const Float4& p = rendered.pixels[i];
        colors[i] = p[3] > 1e-6f ? Color3{p[0] / p[3], p[1] / p[3], p[2] / p[3]} : Color3{p[0], p[1], p[2]};
    }
    return colors;
}

// Moves pixel p towards (C × a, a) by w, C the adjusted colour after the mode.
inline void mix(Float4& p, const Color3& adjusted, float w, LayerBlendMode mode)
{
    const float a = p[3];
    Color3 c = adjusted;
    if (mode != LayerBlendMode::normal && mode != LayerBlendMode::passThrough) {
        const Color3 backdrop = a > 1e-6f ? Color3{p[0] / a, p[1] / a, p[2] / a} : Color3{0, 0, 0};
        c = BlendMath::blend(mode, backdrop, adjusted);
    }
    for (int k = 0; k < 3; ++k) p[k] += (c[k] * a - p[k]) * w;
}

} // namespace

void applyAdjustment(const OpaqueContent& adjustment, RGBABuffer& destination, const MaskBuffer* weights,
                     float opacity, LayerBlendMode mode, const std::vector<LayerNode>& below, const PixelRect& rect,
                     const CompositeInputs& inputs)
{
    if (!(opacity > 0)) return;
    const auto found = inputs.resolver.types.find(adjustment.typeID);
    if (found == inputs.resolver.types.end() || !found->second) return;
    const Adjustment& type = *found->second;
    const std::size_t count = destination.pixels.size();
    if (rect != destination.rect || count == 0 || (weights && weights->values.size() != count)) return;
    auto weightOf = [&](std::size_t i) { return weights ? opacity * weights->values[i] : opacity; };

    if (type.kind() == AdjustmentKind::spatial) {
        const std::vector<Color3> colors = spatialColors(type, adjustment, destination, below, rect, inputs);
        if (colors.size() != count) return;
        for (std::size_t i = 0; i < count; ++i) {
            const float w = weightOf(i);
            if (weights && !(w > 0)) continue;
            mix(destination.pixels[i], colors[i], w, mode);
        }
        return;
    }
    const std::optional<LUT3D> table = AdjustmentLUTCache::lut(adjustment, type, inputs.state.canvas);
    if (!table || table->n < 2 || !table->table) return;
    for (std::size_t i = 0; i < count; ++i) {
        const float w = weightOf(i);
        if (weights && !(w > 0)) continue;
        Float4& p = destination.pixels[i];
        mix(p, table->sample(p.data()), w, mode);
    }
}

} // namespace tavrin::core::Compositor
