#include "Core/Compositing/Internal/MaskOverlay.h"

#include "Core/Compositing/Compositor.h"
#include "Core/Compositing/Internal/CompositorRows.h"
#include "Core/Storage/StrokeLevelCache.h"
#include "Core/Storage/StrokeOverlay.h"

#include <algorithm>

namespace tavrin::core::Compositor {

using compositor_detail::GridRows;

void applyMaskOverlays(RGBABuffer& buffer, const CompositeInputs& inputs)
{
    const PixelRect& rect = buffer.rect;
    if (inputs.previews.empty() || rect.isEmpty()) return;
    std::vector<std::pair<LayerID, bool>> overlays;
    for (const auto& [id, preview] : inputs.previews)
        if (preview.kind() == LayerPreview::Kind::maskOverlay) overlays.emplace_back(id, preview.grayscale());
    if (overlays.empty()) return;
    // The previews come unordered; draw them bottom to top as the tree lists them.
    const std::vector<LayerID> order = inputs.state.allLayerIDs();
    auto position = [&](const LayerID& id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    std::stable_sort(overlays.begin(), overlays.end(), [&](const auto& a, const auto& b) {
        const auto pa = position(a.first), pb = position(b.first);
        return pa != pb ? pa < pb : a.first < b.first;
    });
    std::vector<float> values(std::size_t(rect.width));
    for (const auto& [id, grayscale] : overlays) {
        const auto pixels = inputs.state.pixels.find(id);
        if (pixels == inputs.state.pixels.end() || !pixels->second.mask) continue;
        GridRows rows(*pixels->second.mask, rect, inputs.level, *inputs.pyramidCache);
        for (std::int64_t row = 0; row < rect.height; ++row) {
            rows.valueRow(rect.y + row, values.data());
            Float4* p = buffer.pixels.data() + row * rect.width;
            if (grayscale) {
                for (std::int64_t x = 0; x < rect.width; ++x) p[x] = {values[x], values[x], values[x], 1};
            } else {
                for (std::int64_t x = 0; x < rect.width; ++x) {
                    const float s = (1 - values[x]) * 0.5f;
                    const float keep = 1 - s;
                    p[x] = {s + p[x][0] * keep, p[x][1] * keep, p[x][2] * keep, s + p[x][3] * keep};
                }
            }
        }
    }
}

void applyQuickMask(RGBABuffer& buffer, const CompositeInputs& inputs)
{
    const PixelRect& rect = buffer.rect;
    if (!inputs.quickMask || !(inputs.quickMask->opacity > 0) || rect.isEmpty()) return;
    const QuickMaskOverlay& overlay = *inputs.quickMask;
    std::optional<GridRows> rows;
    std::optional<MaskBuffer> stroked;
    if (inputs.stroke && inputs.stroke->kind == StrokeOverlay::Kind::selection) {
        // The selection being painted: without a selection the stroke paints
        // into everything selected, as its merge does.
        const TileGrid mask = inputs.state.selection ? inputs.state.selection->mask : TileGrid::mask(1);
        if (inputs.level > 0) {
            stroked = StrokeLevelCache::shared().readMask(mask, *inputs.stroke, rect, inputs.level);
        } else {
            stroked = mask.readMask(rect);
            inputs.stroke->apply(*stroked);
        }
    } else if (inputs.state.selection) {
        rows.emplace(inputs.state.selection->mask, rect, inputs.level, *inputs.pyramidCache);
    }
    std::vector<float> coverage(std::size_t(rect.width), 1.0f);
    for (std::int64_t row = 0; row < rect.height; ++row) {
        if (rows) rows->valueRow(rect.y + row, coverage.data());
        if (stroked)
            std::copy_n(stroked->values.data() + row * rect.width, std::size_t(rect.width), coverage.data());
        Float4* p = buffer.pixels.data() + row * rect.width;
        for (std::int64_t x = 0; x < rect.width; ++x) {
            const float c = std::clamp(coverage[x], 0.0f, 1.0f);
            const float w = overlay.opacity * (overlay.showsMaskedAreas ? 1 - c : c);
            if (!(w > 0)) continue;
            for (int k = 0; k < 4; ++k) p[x][k] = overlay.color[k] * w + p[x][k] * (1 - w);
        }
    }
}

} // namespace tavrin::core::Compositor
