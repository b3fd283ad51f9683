#include "Core/Editing/PreviewSession.h"

#include "Core/Compositing/Internal/GridImageProvider.h"
#include "Core/Storage/LevelGeometry.h"
#include "Core/Storage/TilePyramid.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/MainThread.h"
#include "Core/Support/Parallel.h"

#include <QCoroTimer>

#include <cmath>
#include <cstring>

namespace tavrin::core {

namespace {

constexpr auto kCoalescing = std::chrono::milliseconds(16);

/// The occupied bounds of a grid at tile granularity; none when it stores nothing.
std::optional<PixelRect> occupied(const TileGrid& grid)
{
    std::optional<PixelRect> bounds;
    for (const auto& [coord, ref] : grid.tiles()) {
        const PixelRect r(coord.x * 256, coord.y * 256, 256, 256);
        bounds = bounds ? bounds->united(r) : r;
    }
    return bounds;
}

struct Target {
    TileGrid grid;
    PixelRect region;
    bool preserveAlpha = false;
};

Target target(const DocumentState& state, const LayerID& layer)
{
    const auto it = state.pixels.find(layer);
    if (it == state.pixels.end() || !it->second.color) throw EditError::notPixelLayer();
    const PixelRect canvas(0, 0, state.canvas.size.width, state.canvas.size.height);
    PixelRect region = canvas;
    if (state.selection) {
        const auto r = canvas.intersection(state.selection->bounds);
        if (!r) throw EditError::emptySelection();
        region = *r;
    }
    const LayerNode* node = state.findNode(layer);
    return Target{*it->second.color, region, node && node->locks.contains(LayerLocks::transparency)};
}

std::string describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace

std::shared_ptr<PreviewSession> PreviewSession::make(std::shared_ptr<DocumentSession> document, LocalizedString title,
                                                     MarginFunction margin, ApplyFunction apply)
{
    assertMainThread();
    const DocumentState& state = document->state();
    if (!state.activeLayerID) throw EditError::noActiveLayer();
    const LayerID layer = *state.activeLayerID;
    const LayerNode* node = state.findNode(layer);
    if (!node) throw EditError::noActiveLayer();
    if (node->locks.blocksPixelEdits()) throw EditError::layerLocked();
    if (node->kind.kind() == LayerKind::Case::content && state.activeEditTarget == LayerEditTarget::pixels)
        throw ContentError::needsRasterize();
    for (std::optional<LayerID> current = layer; current; current = state.parent(*current)) {
        const LayerNode* n = state.findNode(*current);
        if (n && !n->isVisible) throw EditError::hiddenLayer();
    }
    if (state.isQuickMaskActive) throw EditError::unsupported("preview in quick mask mode");
    std::shared_ptr<PreviewSession> session(
        new PreviewSession(document, std::move(title), layer, std::move(margin), std::move(apply)));
    std::weak_ptr<PreviewSession> weak = session;
    session->levelToken_ = document->addDisplayLevelObserver([weak](int) {
        if (auto s = weak.lock()) s->schedule();
    });
    session->schedule();
    return session;
}

PreviewSession::PreviewSession(std::shared_ptr<DocumentSession> document, LocalizedString title, LayerID layer,
                               MarginFunction margin, ApplyFunction apply)
    : document_(std::move(document)), title_(std::move(title)), layerID_(layer), margin_(std::move(margin)),
      apply_(std::move(apply))
{
}

PreviewSession::~PreviewSession()
{
    // Released without apply or cancel: its preview must not stay on screen.
    if (!finished_) cancel();
}

void PreviewSession::setPhase(Phase phase)
{
    if (phase == phase_) return;
    phase_ = std::move(phase);
    if (onPhaseChanged) onPhaseChanged();
}

void PreviewSession::setPreviewEnabled(bool enabled)
{
    if (enabled == previewEnabled_) return;
    previewEnabled_ = enabled;
    if (onPreviewEnabledChanged) onPreviewEnabledChanged();
    schedule();
}

void PreviewSession::update(MarginFunction margin, ApplyFunction apply)
{
    margin_ = std::move(margin);
    apply_ = std::move(apply);
    schedule();
}

void PreviewSession::schedule()
{
    if (finished_) return;
    if (renderTask_) renderTask_->cancel();
    renderTask_.reset();
    if (!previewEnabled_) {
        document_->setPreview(std::nullopt, std::nullopt, layerID_);
        setPhase(Phase::idle());
        return;
    }
    DocumentState state = document_->state();
    if (state.isQuickMaskActive) {
        document_->setPreview(std::nullopt, std::nullopt, layerID_);
        setPhase(Phase::idle());
        return;
    }
    if (state.activeEditTarget == LayerEditTarget::mask && state.activeLayerID == layerID_) {
        setPhase(Phase::idle());
        return;
    }
    setPhase(Phase::rendering());
    const auto now = std::chrono::steady_clock::now();
    const bool wait = lastSchedule_ && now - *lastSchedule_ < kCoalescing;
    lastSchedule_ = now;
    renderTask_ = startOnMain(render(weak_from_this(), document_, wait, document_->displayLevel(), std::move(state),
                                     layerID_, margin_, apply_));
}

Task<void> PreviewSession::render(std::weak_ptr<PreviewSession> weak, std::shared_ptr<DocumentSession> document,
                                  bool wait, int level, DocumentState state, LayerID layer, MarginFunction margin,
                                  ApplyFunction apply)
{
    if (wait) co_await QCoro::sleepFor(kCoalescing);
    if (isCancelled()) co_return;
    std::optional<LayerPreview> preview;
    std::optional<LevelPreview> levelPreview;
    try {
        if (level >= 1) {
            auto job = [state, layer, level, margin, apply]() {
                return levelPreviewImage(state, layer, level, margin, apply);
            };
            LevelPreview p = co_await runOffMain(std::move(job));
            preview = LayerPreview::image(p.publicImage);
            levelPreview = std::move(p);
        } else {
            auto job = [state, layer, margin, apply]() { return previewImage(state, layer, margin, apply); };
            Image image = co_await runOffMain(std::move(job));
            preview = LayerPreview::image(std::move(image));
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        bool cancelledError = false;
        try {
            std::rethrow_exception(error);
        } catch (const CancellationError&) {
            cancelledError = true;
        } catch (...) {
        }
        if (cancelledError || isCancelled()) co_return;
        if (auto self = weak.lock(); self && !self->finished_) self->setPhase(Phase::failed(describe(error)));
        co_return;
    }
    auto self = weak.lock();
    if (isCancelled() || !self || self->finished_) co_return;
    document->setPreview(preview, std::move(levelPreview), layer);
    self->setPhase(Phase::idle());
}

Image PreviewSession::previewImage(const DocumentState& state, const LayerID& layer, const MarginFunction& margin,
                                   const ApplyFunction& apply)
{
    const Target t = target(state, layer);
    const std::int64_t H = state.canvas.size.height;
    const std::int64_t m = std::max<std::int64_t>(margin ? margin(1.0) : 0, 0);
    const PixelRect source(t.region.x - m, t.region.y - m, t.region.width + 2 * m, t.region.height + 2 * m);
    const Image input = GridImageProvider::image(t.grid, source, H);
    FilterRenderContext context;
    context.scale = 1;
    context.seed = 0;
    context.documentExtent = RectF(0, 0, double(state.canvas.size.width), double(H));
    context.documentToImage = AffineTransform{1, 0, 0, -1, 0, double(H)};
    const Image output = apply(input, context);
    const PixelRect r = t.region;
    RGBABuffer buffer{r, std::vector<Float4>(std::size_t(r.width * r.height))};
    output.render(PixelRect(r.x, H - (r.y + r.height), r.width, r.height),
                  reinterpret_cast<float*>(buffer.pixels.data()), r.width * 4);
    const TileGrid result =
        EditContext::blendInto(t.grid, buffer, RenderOptions(RenderBlend::mixWithSelection, state.selection, std::nullopt),
                               t.preserveAlpha);
    const auto before = occupied(t.grid);
    const PixelRect covered = before ? r.united(*before) : r;
    return GridImageProvider::image(result, covered, H);
}

LevelPreview PreviewSession::levelPreviewImage(const DocumentState& state, const LayerID& layer, int level,
                                               const MarginFunction& margin, const ApplyFunction& apply)
{
    const Target t = target(state, layer);
    const std::int64_t H = state.canvas.size.height;
    const std::int64_t levelH = LevelGeometry::canvasHeight(H, level);
    const PixelRect lr = LevelGeometry::levelRect(t.region, level);
    const std::int64_t m = std::max<std::int64_t>(margin ? margin(1.0 / double(1 << level)) : 0, 0);
    const PixelRect source(lr.x - m, lr.y - m, lr.width + 2 * m, lr.height + 2 * m);
    TilePyramidCache& shared = TilePyramidCache::shared();
    std::shared_ptr<TilePyramidCache> cache(std::shared_ptr<TilePyramidCache>{}, &shared);
    const Image input = source.width > 0 && source.height > 0
                            ? LevelGridImageProvider::image(t.grid, source, level, levelH, cache)
                            : Image::empty();
    CompositeInputs levelInputs(state);
    levelInputs.level = level;
    const FilterRenderContext context = Compositor::filterContext(levelInputs);
    const Image output = apply(input, context);
    std::vector<float> f(std::size_t(lr.width * lr.height * 4), 0.0f);
    output.render(PixelRect(lr.x, levelH - (lr.y + lr.height), lr.width, lr.height), f.data(), lr.width * 4);
    const auto before = occupied(t.grid);
    const PixelRect K = LevelGeometry::levelRect(before ? t.region.united(*before) : t.region, level);
    RGBABuffer base = readRGBA(t.grid, K, level, shared);
    std::optional<MaskBuffer> weights;
    if (state.selection) weights = readMask(state.selection->mask, lr, level, shared);
    for (std::int64_t y = 0; y < lr.height; ++y) {
        for (std::int64_t x = 0; x < lr.width; ++x) {
            Float4& R = base.pixels[std::size_t((lr.y + y - K.y) * K.width + (lr.x + x - K.x))];
            const float* s = f.data() + std::size_t((y * lr.width + x) * 4);
            Float4 S{s[0], s[1], s[2], s[3]};
            if (weights) {
                const float w = weights->values[std::size_t(y * lr.width + x)];
                for (int c = 0; c < 4; ++c) S[c] = R[c] + (S[c] - R[c]) * w;
            }
            if (t.preserveAlpha) {
                if (S[3] > 1e-6f)
                    S = {S[0] / S[3] * R[3], S[1] / S[3] * R[3], S[2] / S[3] * R[3], R[3]};
                else
                    S = {0, 0, 0, R[3]};
            }
            R = S;
        }
    }
    std::vector<float> flat(base.pixels.size() * 4);
    std::memcpy(flat.data(), base.pixels.data(), flat.size() * sizeof(float));
    const Image levelImage = Image::fromPixels(std::move(flat), PixelRect(K.x, levelH - (K.y + K.height), K.width, K.height));
    LevelPreview preview;
    preview.level = level;
    preview.buffer = std::move(base);
    preview.publicImage = levelImage.transformed(LevelGeometry::documentToLevelEngine(H, level).inverted());
    return preview;
}

void PreviewSession::finish()
{
    finished_ = true;
    if (levelToken_) {
        document_->removeDisplayLevelObserver(*levelToken_);
        levelToken_.reset();
    }
}

namespace {
Task<void> applyBody(LayerID layer, PreviewSession::MarginFunction margin, PreviewSession::ApplyFunction apply,
                     DocumentState& state, EditContext& context)
{
    co_await context.applyImageOperation(layer, state, std::move(margin), std::move(apply));
}

Task<void> removeWhenFinished(std::shared_ptr<JobHandle> handle, std::shared_ptr<DocumentSession> document,
                              LayerID layer)
{
    try {
        co_await handle->waitUntilFinished();
    } catch (...) {
    }
    document->setPreview(std::nullopt, std::nullopt, layer);
}

Task<bool> nothing(DocumentState, JobReporter) { co_return true; }
} // namespace

std::shared_ptr<JobHandle> PreviewSession::apply()
{
    assertMainThread();
    finish();
    if (renderTask_) renderTask_->cancel();
    renderTask_.reset();
    const LayerID layer = layerID_;
    MarginFunction margin = margin_;
    ApplyFunction apply = apply_;
    std::function<Task<bool>(DocumentState, JobReporter)> work = nothing;
    std::function<Task<void>(bool, DocumentState&, EditContext&)> commit =
        [layer, margin, apply](bool, DocumentState& state, EditContext& context) {
            return applyBody(layer, margin, apply, state, context);
        };
    auto handle = document_->runJob<bool>(title_, JobKind::blocking, std::move(work), std::move(commit));
    startOnMain(removeWhenFinished(handle, document_, layerID_));
    setPhase(Phase::idle());
    return handle;
}

void PreviewSession::cancel()
{
    if (finished_) return;
    finish();
    if (renderTask_) renderTask_->cancel();
    renderTask_.reset();
    document_->setPreview(std::nullopt, std::nullopt, layerID_);
    setPhase(Phase::idle());
}

} // namespace tavrin::core
