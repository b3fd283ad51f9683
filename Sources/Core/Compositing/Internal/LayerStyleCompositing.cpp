#include "Core/Compositing/Internal/LayerStyleCompositing.h"

#include "Core/Compositing/Compositor.h"
#include "Core/Compositing/Internal/CompositorRows.h"
#include "Core/Imaging/BlendMath.h"
#include "Core/Imaging/CoreImageBridge.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace tavrin::core::Compositor {

namespace {

void multiplyByWeights(RGBABuffer& buffer, const MaskBuffer& weights)
{
    if (weights.values.size() != buffer.pixels.size()) return;
    for (std::size_t i = 0; i < buffer.pixels.size(); ++i)
        for (float& c : buffer.pixels[i]) c *= weights.values[i];
}

LayerEffectImages renderEffects(const LayerNode& layer, const RGBABuffer& masked, const PixelRect& big,
                                const std::vector<ResolvedLayerEffect>& below,
                                const std::vector<ResolvedLayerEffect>& above, const PixelRect& rect,
                                const CompositeInputs& inputs)
{
    RGBABuffer source;
    if (big == rect) {
        source = masked;
    } else {
        // Effects that reach beyond the rectangle see the layer's own pixels
        // and mask there.
        std::optional<RGBABuffer> content = layerContent(layer, big, inputs);
        source = content ? std::move(*content) : transparentBuffer(big);
        if (const auto w = maskWeights(layer, big, inputs)) multiplyByWeights(source, *w);
    }
    const std::int64_t height = levelCanvasHeight(inputs);
    const FilterRenderContext context = filterContext(inputs);
    RGBABuffer alphaSource{source.rect, source.pixels};
    for (Float4& p : alphaSource.pixels) p = {p[3], p[3], p[3], p[3]};
    const Image color = CoreImageEngine::image(source, height);
    const Image alpha = CoreImageEngine::image(alphaSource, height);

    LayerEffectImages images;
    for (const ResolvedLayerEffect& effect : below) {
        try {
            images.below.push_back(renderImage(effect.type->renderErased(alpha, color, effect.content, context), rect,
                                               inputs));
        } catch (const std::exception&) {
            // A failing effect keeps its place, so the next keeps its own mode.
            images.below.push_back(transparentBuffer(rect));
        }
    }
    if (!above.empty()) {
        RGBABuffer merged = transparentBuffer(rect);
        for (const ResolvedLayerEffect& effect : above) {
            try {
                const RGBABuffer one =
                    renderImage(effect.type->renderErased(alpha, color, effect.content, context), rect, inputs);
                blend(one, merged, nullptr, 1, LayerBlendMode::normal);
            } catch (const std::exception&) {
            }
        }
        images.above = std::move(merged);
    }
    return images;
}

} // namespace

void blendStyled(const LayerNode& layer, const RGBABuffer& content, RGBABuffer& destination,
                 const MaskBuffer* weights, const PixelRect& rect, const CompositeInputs& inputs)
{
    if (rect != destination.rect || content.rect != rect || content.pixels.size() != destination.pixels.size()) return;
    const int level = std::clamp(inputs.level, 0, 62);
    const double scale = 1.0 / double(std::int64_t(1) << level);
    const std::int64_t margin = inputs.effectResolver.margin(layer, scale);
    const PixelRect big = margin >= 1 ? rect.insetBy(-margin, -margin) : rect;
    const auto below = inputs.effectResolver.effects(layer, LayerEffectPlacement::below);
    const auto above = inputs.effectResolver.effects(layer, LayerEffectPlacement::above);

    const LayerEffectCache::Key key{layer.id, inputs.level, rect};
    std::optional<LayerEffectCache::Signature> signature;
    if (inputs.effectCache) signature = LayerEffectCache::signature(layer, big, inputs);
    std::shared_ptr<const LayerEffectImages> images;
    if (signature) images = inputs.effectCache->lookup(key, *signature);

    // The content times its mask; without a mask the content itself.
    std::optional<RGBABuffer> maskedCopy;
    if (weights) {
        maskedCopy = content;
        multiplyByWeights(*maskedCopy, *weights);
    }
    const RGBABuffer& masked = maskedCopy ? *maskedCopy : content;

    if (!images) {
        LayerEffectImages made;
        try {
            made = renderEffects(layer, masked, big, below, above, rect, inputs);
        } catch (const std::exception&) {
            // Too large to render: the layer is drawn without its effects.
            made = {};
        }
        if (signature) inputs.effectCache->store(key, std::move(*signature), made);
        images = std::make_shared<const LayerEffectImages>(std::move(made));
    }

    if (!(layer.opacity > 0)) return;
    // One pass over the rows: the effects below blended onto the row with
    // their own modes, then the body (the content with the fill opacity and
    // the effects above over it, on transparent) blended onto it as one unit,
    // each row still in the nearest cache, with no layer-sized buffer between.
    if (rect.isEmpty()) return;
    const auto count = std::size_t(rect.width * rect.height);
    if (destination.pixels.size() < count) return;
    struct BelowRows {
        const RGBABuffer* image;
        LayerBlendMode mode;
    };
    std::vector<BelowRows> belowRows;
    for (std::size_t i = 0; i < images->below.size(); ++i) {
        const RGBABuffer& image = images->below[i];
        if (image.rect != rect || image.pixels.size() < count) continue;
        const LayerBlendMode mode =
            i < below.size() ? below[i].type->blendModeErased(below[i].content) : LayerBlendMode::normal;
        belowRows.push_back({&image, mode});
    }
    const RGBABuffer* aboveImage = images->above ? &*images->above : nullptr;
    if (aboveImage && (aboveImage->rect != rect || aboveImage->pixels.size() < count)) aboveImage = nullptr;
    const bool fills = layer.fillOpacity > 0 && masked.pixels.size() >= count;
    std::vector<float> body(std::size_t(rect.width) * 4);
    for (std::int64_t row = 0; row < rect.height; ++row) {
        const std::int64_t y = rect.y + row;
        const auto first = std::size_t(row * rect.width);
        float* to = destination.pixels[first].data();
        for (const BelowRows& b : belowRows)
            BlendMath::compositeRow(b.mode, b.image->pixels[first].data(), to, nullptr, layer.opacity, rect.width,
                                    rect.x, y);
        std::fill(body.begin(), body.end(), 0.0f);
        if (fills)
            BlendMath::compositeRow(LayerBlendMode::normal, masked.pixels[first].data(), body.data(), nullptr,
                                    layer.fillOpacity, rect.width, rect.x, y);
        if (aboveImage)
            BlendMath::compositeRow(LayerBlendMode::normal, aboveImage->pixels[first].data(), body.data(), nullptr, 1,
                                    rect.width, rect.x, y);
        BlendMath::compositeRow(layer.blendMode, body.data(), to, nullptr, layer.opacity, rect.width, rect.x, y);
    }
}

} // namespace tavrin::core::Compositor
