// Inserting imported layers into a document and sampling its colours.
#include "Core/Editing/DocumentSession.h"

#include "Core/Editing/EditContext.h"
#include "Core/IO/ImportedDocument.h"
#include "Core/Storage/ColorConversion.h"
#include "Core/Support/MainThread.h"

#include <cmath>

namespace tavrin::core {

LocalizedString DocumentSession::insertTitle(const LocalizedString& title, const ImportedDocument& document,
                                             const CanvasInfo& into)
{
    if (document.canvas.profile == into.profile) return title;
    return CoreStrings::r("history.profileConverted",
                          title.resolved() + " (converted from " + document.canvas.profile.displayName() + ")");
}

AffineTransform DocumentSession::placementTransform(PixelSize picture, PixelSize canvas, PlacementMode placement,
                                                    PointF offset)
{
    const double w = double(picture.width), h = double(picture.height);
    const double W = double(canvas.width), H = double(canvas.height);
    double k = 1;
    if (placement == PlacementMode::fit || placement == PlacementMode::fill) {
        const double a = W / (picture.width < 2 ? 1.0 : w);
        const double b = H / (picture.height < 2 ? 1.0 : h);
        k = placement == PlacementMode::fit ? std::min(a, b) : std::max(a, b);
    }
    double tx = 0, ty = 0;
    if (placement != PlacementMode::atOrigin) {
        // std::round rounds halves away from zero.
        tx = std::round((W - k * w) * 0.5);
        ty = std::round((H - k * h) * 0.5);
    }
    tx += offset.x;
    ty += offset.y;
    return AffineTransform{k, 0, 0, k, tx, ty};
}

Task<LayerNode> DocumentSession::reidentified(LayerNode node, LayerPixels pixels,
                                              const std::unordered_map<LayerID, LayerPixels>& childPixels,
                                              AffineTransform transform, EditContext& context,
                                              std::unordered_map<LayerID, LayerPixels>& into)
{
    LayerNode fresh = node;
    fresh.id = LayerID::make();
    fresh.effects = {};
    if (node.kind.isGroup()) {
        std::vector<LayerNode> children;
        for (const LayerNode& child : node.children()) {
            const auto it = childPixels.find(child.id);
            LayerPixels childPixelsOf = it == childPixels.end() ? LayerPixels{} : it->second;
            children.push_back(co_await reidentified(child, std::move(childPixelsOf), childPixels, transform, context,
                                                     into));
        }
        fresh.kind = LayerKind::group(std::move(children), node.kind.isExpanded());
    }
    LayerPixels result;
    if (pixels.color) result.color = co_await context.transform(*pixels.color, transform, Interpolation::bicubic);
    if (pixels.mask) result.mask = co_await context.transform(*pixels.mask, transform, Interpolation::bilinear);
    into[fresh.id] = std::move(result);
    co_return fresh;
}

Task<void> DocumentSession::insert(ImportedDocument document, LayerTreePosition at, PlacementMode placement,
                                   PointF offset, DocumentState& s, EditContext& context)
{
    const ColorProfile from = document.canvas.profile;
    const ColorProfile to = s.canvas.profile;
    const bool convert = !(from == to);
    for (ImportedLayer& layer : document.layers) {
        if (!convert) break;
        if (layer.pixels.color) layer.pixels.color = co_await ColorConversion::convert(*layer.pixels.color, from, to);
    }
    if (convert)
        for (auto& [id, p] : document.childPixels)
            if (p.color) p.color = co_await ColorConversion::convert(*p.color, from, to);
    const AffineTransform t = placementTransform(document.canvas.size, s.canvas.size, placement, offset);
    LayerTreePosition position = at;
    std::optional<LayerID> last;
    for (const ImportedLayer& layer : document.layers) {
        std::unordered_map<LayerID, LayerPixels> into;
        LayerNode node = co_await reidentified(layer.node, layer.pixels, document.childPixels, t, context, into);
        const auto own = into.find(node.id);
        s.insert(node, own == into.end() ? LayerPixels{} : own->second, position);
        for (auto& [id, p] : into)
            if (id != node.id) s.pixels[id] = std::move(p);
        position = LayerTreePosition::above(node.id);
        last = node.id;
    }
    if (last) {
        s.activeLayerID = last;
        s.selectedLayerIDs = {*last};
        s.activeEditTarget = LayerEditTarget::pixels;
    }
}

namespace {
Task<void> insertBody(ImportedDocument document, LayerTreePosition at, PlacementMode placement, DocumentState& s,
                      EditContext& context)
{
    co_await DocumentSession::insert(std::move(document), at, placement, PointF{0, 0}, s, context);
}
} // namespace

Task<void> DocumentSession::insert(ImportedDocument document, LayerTreePosition at, PlacementMode placement)
{
    assertMainThread();
    auto self = shared_from_this();
    const LocalizedString title = insertTitle(CoreStrings::r("history.place", "Place"), document, state_.canvas);
    auto shared = std::make_shared<ImportedDocument>(std::move(document));
    Body body = [shared, at, placement](DocumentState& s, EditContext& context) {
        return insertBody(*shared, at, placement, s, context);
    };
    std::optional<std::string> symbol = std::string("photo.badge.plus");
    Task<void> transaction = perform(title, std::move(symbol), HistoryKind::edit, 0, nullptr, std::move(body));
    co_await std::move(transaction);
}

Task<std::optional<RGBAColor>> DocumentSession::sample(PointF at, SampleSource source, std::int64_t size)
{
    const CompositeSource composite =
        source.layer ? CompositeSource::layer(*source.layer) : CompositeSource::visible();
    return sample(at, composite, size);
}

Task<std::optional<RGBAColor>> DocumentSession::sample(PointF at, CompositeSource source, std::int64_t size)
{
    assertMainThread();
    // Points that are not finite or lie beyond any canvas sample nothing.
    constexpr double limit = 1e15;
    if (!std::isfinite(at.x) || !std::isfinite(at.y) || std::abs(at.x) > limit || std::abs(at.y) > limit)
        co_return std::nullopt;
    CompositeInputs inputs(state_);
    inputs.resolver = adjustmentResolver();
    inputs.effectResolver = layerEffectResolver();
    inputs.skipsEmptyLayers = true;
    const std::int64_t n = size < 2 ? 1 : size;
    const std::int64_t half = n / 2;
    const PixelRect square(std::int64_t(std::floor(at.x)) - half, std::int64_t(std::floor(at.y)) - half, n, n);
    const auto rect = square.intersection(PixelRect(0, 0, state_.canvas.size.width, state_.canvas.size.height));
    if (!rect) co_return std::nullopt;
    const PixelRect r = *rect;
    auto average = [inputs = std::move(inputs), source, r]() {
        const RGBABuffer b = Compositor::composite(inputs, source, r);
        float sum[4] = {0, 0, 0, 0};
        for (const Float4& p : b.pixels)
            for (int c = 0; c < 4; ++c) sum[c] += p[c];
        const float count = float(b.pixels.size());
        float mean[4];
        for (int c = 0; c < 4; ++c) mean[c] = count > 0 ? sum[c] / count : 0;
        float a = std::isnan(mean[3]) ? 0 : std::clamp(mean[3], 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c) mean[c] = std::isnan(mean[c]) ? 0 : std::clamp(mean[c], -65504.0f, 65504.0f);
        if (a > 0.000001f) return RGBAColor{mean[0] / a, mean[1] / a, mean[2] / a, a};
        return RGBAColor{0, 0, 0, 0};
    };
    const RGBAColor color = co_await runOffMain(std::move(average));
    co_return color;
}

} // namespace tavrin::core
