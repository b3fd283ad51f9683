#include "Core/Painting/BrushStrokeSession.h"

#include "Core/Imaging/MaskOps.h"
#include "Core/Painting/BrushStampCache.h"
#include "Core/Painting/Internal/DabRows.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/MainThread.h"
#include "Core/Support/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace tavrin::core {

namespace {

constexpr float piF = 3.1415925f;

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Half away from zero, as the count of a jittered placement rounds.
std::int64_t roundHalfAway(double v) { return std::int64_t(std::round(v)); }

} // namespace

StrokeStepMaker BrushStrokeSession::stepMaker;

std::shared_ptr<ActiveStroke> BrushStrokeSession::make(StrokeStart start)
{
    return std::make_shared<BrushStrokeSession>(std::move(start.style), start.target, start.state,
                                                std::move(start.host), std::move(start.resolver),
                                                std::move(start.effects), start.seed, start.recordsSamples);
}

BrushStrokeSession::BrushStrokeSession(BrushStrokeStyle style, StrokeTarget target, const DocumentState& state,
                                       std::weak_ptr<StrokeHost> host, AdjustmentResolver resolver,
                                       LayerEffectResolver effects, std::optional<std::uint64_t> seed, bool records)
    : style_(std::move(style)), target_(target), host_(std::move(host))
{
    const bool layerTarget = target.kind != StrokeTarget::Kind::selection;
    layerID_ = layerTarget ? target.layer : LayerID::make();
    const LayerNode* node = nullptr;
    if (layerTarget) {
        node = state.findNode(target.layer);
        if (!node) throw EditError::layerNotFound();
        if (node->locks.blocksPixelEdits()) throw EditError::layerLocked();
        if (!state.isEffectivelyVisible(target.layer)) throw EditError::hiddenLayer();
        if (target.kind == StrokeTarget::Kind::layerPixels) {
            if (node->kind.kind() == LayerKind::Case::content) throw ContentError::needsRasterize();
            if (node->kind.kind() != LayerKind::Case::pixel) throw EditError::notPixelLayer();
        } else {
            const auto it = state.pixels.find(target.layer);
            if (it == state.pixels.end() || !it->second.mask) throw EditError::noMask();
        }
    }

    overlay_.layerID = layerID_;
    overlay_.kind = target.kind == StrokeTarget::Kind::layerPixels  ? StrokeOverlay::Kind::pixels
                    : target.kind == StrokeTarget::Kind::layerMask ? StrokeOverlay::Kind::mask
                                                                   : StrokeOverlay::Kind::selection;
    overlay_.mode = style_.mode;
    overlay_.blendMode = style_.blendMode;
    overlay_.opacity = std::isnan(style_.opacity) ? 0 : clampf(style_.opacity, 0, 1);
    if (const auto* c = std::get_if<RGBAColor>(&style_.source.value)) {
        overlay_.color = {c->r * c->a, c->g * c->a, c->b * c->a, c->a};
        overlay_.gray = 0.299f * c->r + 0.587f * c->g + 0.114f * c->b;
    } else {
        const auto& clone = std::get<StrokeSource::Clone>(style_.source.value);
        overlay_.color = {0, 0, 0, 1};
        overlay_.gray = 0;
        // A non-finite offset has no pixel to copy from; it counts as no offset.
        const auto whole = [](double v) { return std::isfinite(v) ? std::int64_t(std::round(std::clamp(v, -1e15, 1e15))) : 0; };
        overlay_.clone = BrushStrokeOverlay::CloneSource{clone.from, whole(clone.offset.x), whole(clone.offset.y), state,
                                                         std::move(resolver), std::move(effects)};
    }
    overlay_.preserveAlpha =
        target.kind == StrokeTarget::Kind::layerPixels && node && node->locks.contains(LayerLocks::transparency);
    if (layerTarget) {
        if (state.selection) overlay_.clip = state.selection->mask;
    } else if (state.quickMaskClip) {
        overlay_.clip = state.quickMaskClip->mask;
    }
    overlay_.strokeID = seed ? *seed : nextStrokeID();
    random_ = BrushRandom::seeded(overlay_.strokeID);
    if (records) recordedSamples_.emplace();
}

// ------------------------------------------------------------------ samples

void BrushStrokeSession::add(const PointerSample& sample)
{
    if (finished_) return;
    if (recordedSamples_) recordedSamples_->push_back(sample);
    CoreDiagnostics::signposter().withIntervalSignpost("stroke.add", [&] {
        const float s = std::isnan(style_.smoothing) ? 0 : clampf(style_.smoothing, 0, 0.95f);
        if (!smoothed_) {
            smoothed_ = sample.location;
        } else {
            smoothed_->x = smoothed_->x + double(1 - s) * (sample.location.x - smoothed_->x);
            smoothed_->y = smoothed_->y + double(1 - s) * (sample.location.y - smoothed_->y);
        }
        const float p = std::isnan(sample.pressure) ? 0 : clampf(sample.pressure, 0, 1);
        if (!lastDab_) {
            emit(*smoothed_, p, 0);
            lastDab_ = *smoothed_;
            lastPressure_ = p;
            lastDirection_ = 0;
        } else {
            const PointF p0 = *lastDab_, p1 = *smoothed_;
            const double L = std::hypot(p1.x - p0.x, p1.y - p0.y);
            const float theta = L > 0 ? float(std::atan2(p1.y - p0.y, p1.x - p0.x)) : lastDirection_;
            float q = lastPressure_;
            double K = 0;
            std::optional<PointF> last;
            const float d = style_.tip.diameter;
            const float spacing = std::isnan(style_.tip.spacing) ? 0.01f : std::max(style_.tip.spacing, 0.01f);
            // Not finite (a lost pointer), the walk would never end; such a sample places nothing.
            while (std::isfinite(L)) {
                float size = d;
                if (style_.pressureSize) size = d * (q <= 0.05f ? 0.05f : q);
                float step = std::max(size, 1.0f) * spacing;
                if (!(step >= 1)) step = 1;
                K += double(step);
                if (K > L) break;
                const double t = K / L;
                const PointF at{p0.x + (p1.x - p0.x) * t, p0.y + (p1.y - p0.y) * t};
                q = lastPressure_ + (p - lastPressure_) * float(t);
                emit(at, q, theta);
                last = at;
            }
            if (last) {
                lastDab_ = *last;
                lastPressure_ = q;
                lastDirection_ = theta;
            }
        }
        flush();
    });
}

void BrushStrokeSession::emit(PointF at, float pressure, float direction)
{
    const BrushTip& T = style_.tip;
    const BrushDynamics& D = T.dynamics;
    const float q = pressure;
    float w = style_.pressureSize ? T.diameter * (q <= 0.05f ? 0.05f : q) : T.diameter;
    w = std::max(w, 1.0f);  // NaN becomes 1 as well
    float f = std::isnan(style_.flow) ? 0 : clampf(style_.flow, 0, 1);
    if (style_.pressureOpacity) f *= q;
    float a = T.angle;
    if (D.angleFollowsDirection) a += direction * 180 / piF;

    std::int64_t n = D.count;
    if (D.countJitter > 0) {
        const std::int64_t lo = std::max<std::int64_t>(1, roundHalfAway(double((1 - D.countJitter) * float(n))));
        const float u = random_.nextUnit();
        n = std::min(n, std::max(lo, lo + std::int64_t(std::floor(u * float(n - lo + 1)))));
    }
    const float sinT = std::sin(direction), cosT = std::cos(direction);
    for (std::int64_t i = 0; i < n; ++i) {
        float s = w;
        if (D.sizeJitter > 0) s = std::max(w * (1 - D.sizeJitter * (1 - D.minSizeFactor) * random_.nextUnit()), 1.0f);
        float alpha = a;
        if (D.angleJitter > 0) alpha = a + D.angleJitter * 180 * (2 * random_.nextUnit() - 1);
        float r = T.roundness;
        if (D.roundnessJitter > 0)
            r = T.roundness * (1 - D.roundnessJitter * (1 - D.minRoundnessFactor) * random_.nextUnit());
        double x = at.x, y = at.y;
        if (D.scatter > 0) {
            const float o = w * D.scatter * (2 * random_.nextUnit() - 1);
            x -= double(sinT * o);
            y += double(cosT * o);
            if (D.scatterBothAxes) {
                const float o2 = w * D.scatter * (2 * random_.nextUnit() - 1);
                x += double(cosT * o2);
                y += double(sinT * o2);
            }
        }
        float g = f;
        if (D.flowJitter > 0) g = f * (1 - D.flowJitter * random_.nextUnit());
        ++testingDabCount_;
        if (!(g > 0) || !std::isfinite(g) || !std::isfinite(x) || !std::isfinite(y)) continue;
        const float diameter = std::isfinite(s) ? clampf(s, 1, 5000) : 1;
        const float angle = std::isfinite(alpha) ? std::fmod(alpha, 360.0f) : 0;
        const float roundness = std::isfinite(r) ? clampf(r, 0.01f, 1) : 1;
        if (T.mask)
            dabBitmap(*T.mask, {x, y}, diameter, angle, roundness, g);
        else
            dabRound({x, y}, diameter, angle, roundness, g);
    }
}

void BrushStrokeSession::flush()
{
    if (dirty_.empty()) return;
    ++dirtyRound_;
    const std::optional<PixelRect> region = std::exchange(dirtyBounds_, std::nullopt);
    const std::shared_ptr<StrokeHost> host = host_.lock();
    if (!host || !host->isActiveStroke(*this)) {
        dirty_.clear();
        return;
    }
    TileCoordSet tiles(dirty_.begin(), dirty_.end());
    dirty_.clear();
    const std::int64_t margin = overlay_.kind == StrokeOverlay::Kind::selection
                                    ? 0
                                    : host->effectMarginTiles(layerID_, host->strokeDocumentState());
    // Effects reach beyond the painted pixels; then whole tiles are redrawn.
    if (margin > 0)
        host->strokeDisplayChanged(grown(tiles, margin));
    else if (region)
        host->strokeDisplayChanged(std::move(tiles), *region);
    else
        host->strokeDisplayChanged(std::move(tiles));
}

// -------------------------------------------------------------- dabs

namespace {

// A coverage tile is 256 KB and a stroke makes dozens. Freed, such blocks go
// back to the system, and the next stroke pays a page fault for every 4 KB of
// them again, which costs more than painting the dabs; so tiles that every
// stroke, copy and merge has let go of wait here for the next stroke. A stroke
// mostly touches a band of rows of each tile, so a tile remembers which rows
// its stroke wrote and only those are cleared for the next one.
struct PooledTile {
    std::vector<float> values;
    /// Rows firstDirty ..< endDirty may hold values other than 0.
    std::int64_t firstDirty = 0, endDirty = 0;

    void widen(std::int64_t first, std::int64_t end)
    {
        if (end <= first) return;
        if (endDirty <= firstDirty) {
            firstDirty = first;
            endDirty = end;
        } else {
            firstDirty = std::min(firstDirty, first);
            endDirty = std::max(endDirty, end);
        }
    }
};

class CoverageTilePool {
public:
    static constexpr std::int64_t side = TileCoord::tileSize;
    static constexpr std::size_t tileValues = std::size_t(side * side);
    /// At most this many wait (16 MB).
    static constexpr std::size_t kept = 64;

    static CoverageTilePool& shared()
    {
        // Never destroyed: the last tiles may be released during exit.
        static auto* pool = new CoverageTilePool;
        return *pool;
    }

    /// A tile of zeros, returned here when its last holder lets it go. Whoever
    /// writes it must first widen `rows` by the rows written, or the next
    /// stroke would find them.
    std::shared_ptr<std::vector<float>> take(PooledTile*& rows)
    {
        std::unique_ptr<PooledTile> tile;
        {
            std::lock_guard guard(lock_);
            if (!free_.empty()) {
                tile = std::move(free_.back());
                free_.pop_back();
            }
        }
        if (tile) {
            if (tile->endDirty > tile->firstDirty)
                std::fill(tile->values.begin() + tile->firstDirty * side, tile->values.begin() + tile->endDirty * side,
                          0.0f);
            tile->firstDirty = tile->endDirty = 0;
        } else {
            tile = std::make_unique<PooledTile>();
            tile->values.assign(tileValues, 0.0f);
        }
        rows = tile.get();
        const std::shared_ptr<PooledTile> owner(tile.release(), [](PooledTile* released) {
            shared().give(std::unique_ptr<PooledTile>(released));
        });
        return {owner, &owner->values};
    }

private:
    void give(std::unique_ptr<PooledTile> tile)
    {
        if (tile->values.size() != tileValues) return;
        std::lock_guard guard(lock_);
        if (free_.size() < kept) free_.push_back(std::move(tile));
    }

    std::mutex lock_;
    std::vector<std::unique_ptr<PooledTile>> free_;
};

// The floor of a value well inside the 64-bit range, without a call.
std::int64_t floorToInt(double v)
{
    const auto i = std::int64_t(v);
    return double(i) > v ? i - 1 : i;
}

} // namespace

struct BrushStrokeSession::TileState {
    /// The tile's entry in the overlay's coverage, while it has one.
    CopyOnWrite<std::vector<float>>* coverage = nullptr;
    /// The pooled storage, while the coverage is still that storage.
    PooledTile* pooled = nullptr;
    /// The tile's entry in the overlay's versions, once it has one.
    std::uint64_t* version = nullptr;
    /// The round of `dirty_` the tile was last added to.
    std::uint64_t dirtyIn = 0;
    bool touched = false;
};

struct BrushStrokeSession::DabScratch {
    /// Per column of the dab's rectangle and two groups of lanes on either
    /// side (see DabRows::fillColumns).
    std::vector<float> first, second;
    /// Per row of the dab's rectangle: the columns its tip can reach (from the
    /// centre's column), and dy.
    std::vector<std::int32_t> spanLeft, spanRight;
    std::vector<float> dy;
    /// Every tile this stroke's dabs reached. Elements of the overlay's maps
    /// stay where they are until erased, so the pointers into them hold.
    std::unordered_map<TileCoord, TileState, TileCoordHash> tiles;
};

BrushStrokeSession::~BrushStrokeSession() = default;

BrushStrokeSession::TileState& BrushStrokeSession::tileState(TileCoord c)
{
    if (!scratch_) scratch_ = std::make_unique<DabScratch>();
    return scratch_->tiles[c];
}

float* BrushStrokeSession::coverageRows(TileCoord c, TileState& state, std::int64_t firstRow, std::int64_t endRow)
{
    if (!state.coverage) {
        PooledTile* rows = nullptr;
        auto made = CopyOnWrite<std::vector<float>>(CoverageTilePool::shared().take(rows));
        state.coverage = &overlay_.coverage.insert_or_assign(c, std::move(made)).first->second;
        state.pooled = rows;
    }
    const float* before = (*state.coverage)->data();
    float* values = state.coverage->mutate().data();
    if (state.pooled) {
        if (values == before)
            state.pooled->widen(firstRow, endRow);
        else
            // Copied because a snapshot shares it: the pooled storage stays,
            // as it is, with the snapshot; the copy is an ordinary one.
            state.pooled = nullptr;
    }
    return values;
}

void BrushStrokeSession::dropCoverage(TileCoord c, TileState& state)
{
    overlay_.coverage.erase(c);
    state.coverage = nullptr;
    state.pooled = nullptr;
}

void BrushStrokeSession::markTile(TileCoord c, TileState& state)
{
    if (!state.version) state.version = &overlay_.versions[c];
    ++*state.version;
    if (state.dirtyIn != dirtyRound_) {
        state.dirtyIn = dirtyRound_;
        dirty_.push_back(c);
    }
    if (!state.touched) {
        state.touched = true;
        touched_.insert(c);
    }
}

void BrushStrokeSession::dabRound(PointF at, float diameter, float angle, float roundness, float flow)
{
    assertMainThread();
    const float cx = float(at.x), cy = float(at.y);
    const float R = diameter / 2;
    const float H = std::isnan(style_.tip.hardness) ? 0 : clampf(style_.tip.hardness, 0, 1);
    const PixelRect rect = PixelRect::enclosing(
        RectF{double(cx) - double(R) - 1, double(cy) - double(R) - 1, double(diameter) + 2, double(diameter) + 2});
    if (rect.isEmpty()) return;
    bounds_ = bounds_ ? bounds_->united(rect) : rect;
    dirtyBounds_ = dirtyBounds_ ? dirtyBounds_->united(rect) : rect;

    using DabRows::Profile;
    const Profile profile = style_.hardEdgePencil            ? Profile::pencil
                            : (R * (1 - H) < 1 || H >= 0.999f) ? Profile::rim
                                                               : Profile::falloff;
    const float theta = angle * piF / 180;
    // Reciprocals once per dab: the divider would otherwise bound the pixel loop.
    const float rr = 1 / std::max(roundness, 0.01f);
    const float core = R * H;
    const float pencilR = R <= 0.5f ? 0.5f : R;
    const DabRows::Shape shape{profile,
                               profile == Profile::pencil ? pencilR : profile == Profile::rim ? R : core,
                               profile == Profile::falloff ? 1 / (R - core) : 0,
                               flow,
                               std::cos(theta),
                               std::sin(theta),
                               rr};
    if (!scratch_) scratch_ = std::make_unique<DabScratch>();
    DabScratch& scratch = *scratch_;

    // The turned x offsets of every column, once for all rows: those of the
    // rectangle and two groups of lanes on either side (a span may pass the
    // rectangle by a spare column, and a row is widened by up to one group).
    constexpr std::int64_t widest = 8;
    const std::int64_t columnLeft = rect.x - 2 * widest, columnCount = rect.width + 4 * widest;
    if (scratch.first.size() < std::size_t(columnCount)) {
        scratch.first.resize(std::size_t(columnCount));
        scratch.second.resize(std::size_t(columnCount));
    }
    DabRows::fillColumns(shape, cx, columnLeft, columnCount, scratch.first.data(), scratch.second.data());
    const DabRows::Columns columns{columnLeft, scratch.first.data(), scratch.second.data()};

    // Only the span of each row that the tip can reach: every pixel beyond it
    // has strength 0 and keeps its coverage to the bit anyway. `reach` lies
    // beyond the radius where the profile falls to 0 by more than the rounding
    // of ρ; the span is worked out in floats relative to the centre's column,
    // with a column to spare on either side.
    const auto rowCount = std::size_t(rect.height);
    const std::size_t roomForRows = (rowCount + 7) / 8 * 8;
    if (scratch.dy.size() < roomForRows) {
        scratch.dy.resize(roomForRows);
        scratch.spanLeft.resize(roomForRows);
        scratch.spanRight.resize(roomForRows);
    }
    const float k2 = rr * rr, c = shape.cosA, sn = shape.sinA;
    const float A = c * c + sn * sn * k2;
    const float zeroAt = profile == Profile::pencil ? pencilR : profile == Profile::rim ? R + 0.5f : R;
    const float reach = zeroAt * (1 + 1e-4f) + 0.25f;
    // Pixel x has dx = x + 0.5 − cx: x = centre + fraction + dx.
    const double centreLeft = double(cx) - 0.5;
    const std::int64_t centre = floorToInt(centreLeft);
    float* const dys = scratch.dy.data();
    // Rows that fit 32 bits are converted from those, several at a time.
    constexpr std::int64_t limit = std::int64_t(1) << 30;
    if (rect.y >= -limit && rect.maxY() <= limit) {
        const auto y = std::int32_t(rect.y);
        for (std::size_t j = 0; j < rowCount; ++j) dys[j] = float(y + std::int32_t(j)) + 0.5f - cy;
    } else {
        for (std::size_t j = 0; j < rowCount; ++j) dys[j] = float(rect.y + std::int64_t(j)) + 0.5f - cy;
    }
    std::fill(dys + rowCount, dys + roomForRows, 0.0f);
    const std::int32_t* const spanLeft = scratch.spanLeft.data();
    const std::int32_t* const spanRight = scratch.spanRight.data();
    DabRows::reachOfRows({reach * reach * A, k2, c * sn * (1 - k2), 1 / A, float(centreLeft - double(centre))}, dys,
                         rowCount, scratch.spanLeft.data(), scratch.spanRight.data());

    const std::int64_t side = TileCoord::tileSize;
    const std::int64_t c0 = floorDiv(rect.x, side), r0 = floorDiv(rect.y, side);
    const std::int64_t c1 = floorDiv(rect.maxX() - 1, side), r1 = floorDiv(rect.maxY() - 1, side);
    for (std::int64_t tr = r0; tr <= r1; ++tr)
        for (std::int64_t tc = c0; tc <= c1; ++tc) {
            const TileCoord t{std::int32_t(tc), std::int32_t(tr)};
            const std::optional<PixelRect> part = rect.intersection(t.rect());
            if (!part) continue;
            const std::int64_t ox = t.rect().x, oy = t.rect().y;
            TileState& state = tileState(t);
            float* tile = coverageRows(t, state, part->y - oy, part->maxY() - oy);
            // The whole width of the tile: a row is cut at the tile's border,
            // and may be widened into the tile beyond the dab's rectangle.
            const auto j = std::size_t(part->y - rect.y);
            DabRows::lay(shape, columns,
                         {tile + (part->y - oy) * side, side, ox, ox + side, centre, spanLeft + j, spanRight + j,
                          dys + j, std::size_t(part->height)});
            markTile(t, state);
        }
}

void BrushStrokeSession::dabBitmap(const BrushTipMask& mask, PointF at, float diameter, float angle, float roundness,
                                   float flow)
{
    assertMainThread();
    const std::shared_ptr<const BrushStamp> stamp = BrushStampCache::shared().stamp(mask, diameter);
    const std::int64_t W = stamp->width, Hs = stamp->height;
    const float hw = float(W) / 2, hh = float(Hs) / 2;
    const float cx = float(at.x), cy = float(at.y);
    const float theta = angle * piF / 180;
    const float cosA = std::cos(theta), sinA = std::sin(theta);
    const float r = std::max(roundness, 0.01f);
    const float invR = 1 / r;
    const float ex = std::abs(cosA) * hw + std::abs(sinA) * (r * hh);
    const float ey = std::abs(sinA) * hw + std::abs(cosA) * (r * hh);
    const PixelRect rect = PixelRect::enclosing(RectF{double(cx) - double(ex) - 1, double(cy) - double(ey) - 1,
                                                      2 * double(ex) + 2, 2 * double(ey) + 2});
    if (rect.width < 1 || rect.height < 1) return;
    bounds_ = bounds_ ? bounds_->united(rect) : rect;
    dirtyBounds_ = dirtyBounds_ ? dirtyBounds_->united(rect) : rect;
    const float* values = stamp->values.data();
    const auto at2 = [&](std::int64_t x, std::int64_t y) {
        return (x < 0 || y < 0 || x >= W || y >= Hs) ? 0.0f : values[y * W + x];
    };
    for (const TileCoord& c : rect.tileCoords()) {
        const std::optional<PixelRect> part = rect.intersection(c.rect());
        if (!part) continue;
        TileState& state = tileState(c);
        const bool existed = state.coverage != nullptr;
        float* tile = nullptr;
        bool wrote = false;
        const std::int64_t ox = c.rect().x, oy = c.rect().y;
        for (std::int64_t y = part->y; y < part->maxY(); ++y) {
            const float dy = float(y) + 0.5f - cy;
            for (std::int64_t x = part->x; x < part->maxX(); ++x) {
                const float dx = float(x) + 0.5f - cx;
                const float u = cosA * dx + sinA * dy;
                const float v = (cosA * dy - sinA * dx) * invR;
                const float sx = hw + u - 0.5f, sy = hh + v - 0.5f;
                const float fx = std::floor(sx), fy = std::floor(sy);
                if (fx < -1 || fy < -1 || fx >= float(W) || fy >= float(Hs)) continue;
                const std::int64_t x0 = std::int64_t(fx), y0 = std::int64_t(fy);
                const float tx = sx - fx, ty = sy - fy;
                const float top = at2(x0, y0) + (at2(x0 + 1, y0) - at2(x0, y0)) * tx;
                const float bottom = at2(x0, y0 + 1) + (at2(x0 + 1, y0 + 1) - at2(x0, y0 + 1)) * tx;
                const float value = top + (bottom - top) * ty;
                if (!(value > 0)) continue;
                if (!tile) tile = coverageRows(c, state, part->y - oy, part->maxY() - oy);
                float& cell = tile[(y - oy) * 256 + (x - ox)];
                cell = cell + flow * value * (1 - cell);
                wrote = true;
            }
        }
        if (wrote)
            markTile(c, state);
        else if (!existed && tile)
            dropCoverage(c, state);
    }
}

// -------------------------------------------------------------- merging

std::vector<std::optional<TileRef>> BrushStrokeSession::parallelTiles(
    const std::vector<TileCoord>& coords, const std::function<std::optional<TileRef>(TileCoord)>& step)
{
    std::vector<std::optional<TileRef>> results(coords.size());
    if (coords.size() < 3) {
        for (std::size_t i = 0; i < coords.size(); ++i) results[i] = step(coords[i]);
        return results;
    }
    // One slot per coordinate, written by exactly one iteration: no lock.
    tbb::parallel_for(std::size_t(0), coords.size(), [&](std::size_t i) { results[i] = step(coords[i]); });
    return results;
}

TileGrid BrushStrokeSession::MergeJob::run() const
{
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::optional<TileRef>> results = parallelTiles(coords, [this](TileCoord c) {
        if (kind == StrokeOverlay::Kind::pixels) {
            RGBABuffer buffer = base.readRGBA(c.rect());
            overlay.apply(buffer);
            return base.tileRef(buffer, c);
        }
        MaskBuffer buffer = base.readMask(c.rect());
        overlay.apply(buffer);
        return base.tileRef(buffer, c);
    });
    TileGrid grid = base;
    for (std::size_t i = 0; i < coords.size(); ++i) grid.setEntry(coords[i], results[i]);
    if (kind == StrokeOverlay::Kind::pixels && postProcess) {
        diag("mischen " + std::to_string(coords.size()) + " Kacheln", start);
        if (!rect) return grid;
        for (auto& [c, ref] : postProcessed(grid, base, overlay, coords, *rect, canvas, postProcess))
            grid.setEntry(c, ref);
    }
    return grid;
}

Selection BrushStrokeSession::MergeJob::selection(const TileGrid& merged) const
{
    std::optional<PixelRect> scan;
    if (rect && selectionScanRect)
        scan = rect->united(*selectionScanRect);
    else if (rect)
        scan = rect;
    else
        scan = selectionScanRect;
    const PixelRect canvasRect(0, 0, canvas.size.width, canvas.size.height);
    PixelRect search = canvasRect;
    if (scan) search = canvasRect.intersection(*scan).value_or(canvasRect);
    const std::optional<PixelRect> found = MaskOps::exactBoundsSync(merged, search);
    return Selection(merged, found.value_or(PixelRect()));
}

bool BrushStrokeSession::MergeJob::isBase(const TileGrid& grid) const
{
    return grid.fill() == base.fill() && grid.format() == base.format() && base.changedTiles(grid).empty();
}

BrushStrokeSession::MergeJob BrushStrokeSession::mergeJob(const DocumentState& state, PostProcess postProcess) const
{
    MergeJob job;
    job.kind = overlay_.kind;
    switch (overlay_.kind) {
    case StrokeOverlay::Kind::pixels: {
        const auto it = state.pixels.find(layerID_);
        if (it == state.pixels.end() || !it->second.color) throw EditError::notPixelLayer();
        job.base = *it->second.color;
        break;
    }
    case StrokeOverlay::Kind::mask: {
        const auto it = state.pixels.find(layerID_);
        if (it == state.pixels.end() || !it->second.mask) throw EditError::noMask();
        job.base = *it->second.mask;
        break;
    }
    case StrokeOverlay::Kind::selection:
        job.base = state.selection ? state.selection->mask : TileGrid(TileFormat::r16Float, Float4{1, 1, 1, 1});
        if (state.selection && state.selection->bounds.width > 0 && state.selection->bounds.height > 0)
            job.selectionScanRect = state.selection->bounds;
        break;
    }
    job.overlay = overlay_;
    job.coords.assign(touched_.begin(), touched_.end());
    std::sort(job.coords.begin(), job.coords.end());
    if (bounds_) job.rect = bounds_->intersection(PixelRect(0, 0, state.canvas.size.width, state.canvas.size.height));
    job.canvas = state.canvas;
    job.postProcess = std::move(postProcess);
    return job;
}

// -------------------------------------------------------------- ending

void BrushStrokeSession::layerCheck(const DocumentState& state) const
{
    if (overlay_.kind == StrokeOverlay::Kind::selection) return;
    if (!state.findNode(layerID_)) throw EditError::layerNotFound();
}

void BrushStrokeSession::storeResult(const MergeJob& job, const TileGrid& merged, DocumentState& state) const
{
    switch (job.kind) {
    case StrokeOverlay::Kind::pixels:
        if (auto it = state.pixels.find(layerID_); it != state.pixels.end()) it->second.color = merged;
        break;
    case StrokeOverlay::Kind::mask:
        if (auto it = state.pixels.find(layerID_); it != state.pixels.end()) it->second.mask = merged;
        break;
    case StrokeOverlay::Kind::selection: state.selection = job.selection(merged); break;
    }
}

void BrushStrokeSession::commit(DocumentState state, const LocalizedString& title,
                                const std::optional<std::string>& symbol)
{
    const std::shared_ptr<StrokeHost> host = host_.lock();
    if (!host) return;
    if (const auto* c = std::get_if<RGBAColor>(&style_.source.value)) host->strokeUsedColor(*c);
    // Only this stroke's own step: never a recording another command left behind.
    std::shared_ptr<const ActionStep> step;
    if (const std::optional<StrokeStepRecord> record = recordedStep(state); record && stepMaker)
        step = stepMaker(*record, state);
    host->commitSynchronously(std::move(state), title.resolved(), symbol, HistoryKind::edit, std::move(step));
}

void BrushStrokeSession::end(const LocalizedString& title, const std::optional<std::string>& symbol,
                             const StrokePostProcess& postProcess)
{
    PostProcess full;
    if (postProcess)
        full = [postProcess](const Image& painted, const Image&, const Image&, const FilterRenderContext&) {
            return postProcess(painted);
        };
    endWith(title, symbol, std::move(full));
}

void BrushStrokeSession::endWith(const LocalizedString& title, const std::optional<std::string>& symbol,
                                 PostProcess postProcess)
{
    if (finished_) return;
    std::shared_ptr<StrokeHost> host = host_.lock();
    if (host && host->strokeEndMayWaitForDisplay() && !touched_.empty() && host->isDisplayCatchingUp()) {
        finished_ = true;
        isFinishing_ = true;
        // The session is kept alive by the host's active stroke until it is released.
        std::weak_ptr<StrokeHost> weakHost = host_;
        BrushStrokeSession* self = this;
        auto task = [](std::weak_ptr<StrokeHost> weakHost, BrushStrokeSession* self,
                       std::shared_ptr<BrushStrokeSession>, LocalizedString title, std::optional<std::string> symbol,
                       PostProcess postProcess) -> Task<void> {
            if (auto h = weakHost.lock()) co_await h->waitUntilDisplayCaughtUp(std::chrono::milliseconds(50));
            try {
                co_await self->completeFinishing(title, symbol, postProcess);
            } catch (const std::exception& error) {
                CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::error, std::string("Strichende nach der Anzeige: ") + error.what());
                if (auto h = weakHost.lock()) h->strokeFailed(std::current_exception());
            }
        };
        startOnMain(task(weakHost, self, weak_from_this().lock(), title, symbol, std::move(postProcess)));
        return;
    }
    finished_ = true;
    const SignpostIntervalState interval = CoreDiagnostics::signposter().beginInterval("stroke.end");
    struct Release {
        BrushStrokeSession& self;
        SignpostIntervalState interval;
        ~Release()
        {
            if (auto h = self.host_.lock()) h->strokeFinished(self);
            CoreDiagnostics::signposter().endInterval("stroke.end", interval);
        }
    } release{*this, interval};
    if (!touched_.empty() && host) {
        DocumentState state = host->strokeDocumentState();
        layerCheck(state);
        const MergeJob job = mergeJob(state, std::move(postProcess));
        storeResult(job, job.run(), state);
        commit(std::move(state), title, symbol);
    }
}

struct BrushStrokeSession::OffMainMerge {
    TileGrid grid;
    std::optional<Selection> selection;
};

// The merge (and for a selection its bounds) on a worker thread.
Task<BrushStrokeSession::OffMainMerge> BrushStrokeSession::mergeOffMain(std::shared_ptr<const MergeJob> job)
{
    auto body = [job] {
        OffMainMerge r{job->run(), std::nullopt};
        if (job->kind == StrokeOverlay::Kind::selection) r.selection = job->selection(r.grid);
        return r;
    };
    OffMainMerge merged = co_await runOffMain(std::move(body));
    co_return merged;
}

std::shared_ptr<const BrushStrokeSession::MergeJob> BrushStrokeSession::prepareFinish(PostProcess postProcess) const
{
    const std::shared_ptr<StrokeHost> host = host_.lock();
    if (touched_.empty() || !host) return nullptr;
    const DocumentState& state = host->strokeDocumentState();
    layerCheck(state);
    return std::make_shared<const MergeJob>(mergeJob(state, std::move(postProcess)));
}

void BrushStrokeSession::commitFinished(const MergeJob& job, OffMainMerge merged, const LocalizedString& title,
                                        const std::optional<std::string>& symbol)
{
    const std::shared_ptr<StrokeHost> host = host_.lock();
    if (!host) return;
    // The document may have changed while the tiles merged.
    DocumentState fresh = host->strokeDocumentState();
    layerCheck(fresh);
    if (job.kind == StrokeOverlay::Kind::selection) {
        if (fresh.selection && !job.isBase(fresh.selection->mask)) throw EditError::conflict();
        fresh.selection = std::move(merged.selection);
    } else {
        // The target must still be the grid the merge started from.
        const LayerPixelMap& entries = std::as_const(fresh).pixels;
        const auto it = entries.find(layerID_);
        std::optional<TileGrid> current;
        if (it != entries.end())
            current = job.kind == StrokeOverlay::Kind::pixels ? it->second.color : it->second.mask;
        if (!current || !job.isBase(*current)) throw EditError::conflict();
        storeResult(job, merged.grid, fresh);
    }
    commit(std::move(fresh), title, symbol);
}

Task<void> BrushStrokeSession::completeFinishing(LocalizedString title, std::optional<std::string> symbol,
                                                 PostProcess postProcess)
{
    // Every local lives at the top of the frame: nothing of a nested scope is
    // kept across the wait for the merge.
    const SignpostIntervalState interval = CoreDiagnostics::signposter().beginInterval("stroke.finish");
    std::exception_ptr failure;
    std::shared_ptr<const MergeJob> job;
    std::optional<OffMainMerge> merged;
    try {
        job = prepareFinish(std::move(postProcess));
    } catch (...) {
        failure = std::current_exception();
    }
    if (job) {
        try {
            merged = co_await mergeOffMain(job);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (merged) {
        try {
            commitFinished(*job, std::move(*merged), title, symbol);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    isFinishing_ = false;
    if (auto h = host_.lock()) h->strokeFinished(*this);
    CoreDiagnostics::signposter().endInterval("stroke.finish", interval);
    if (failure) std::rethrow_exception(failure);
}

Task<void> BrushStrokeSession::finish(LocalizedString title, std::optional<std::string> symbol, PostProcess postProcess)
{
    if (finished_) co_return;
    finished_ = true;
    isFinishing_ = true;
    co_await completeFinishing(std::move(title), std::move(symbol), std::move(postProcess));
}

std::optional<TaskHandle> BrushStrokeSession::finishInBackground(LocalizedString title,
                                                                 std::optional<std::string> symbol,
                                                                 PostProcess postProcess,
                                                                 std::function<void(std::exception_ptr)> onError)
{
    if (finished_) return std::nullopt;
    finished_ = true;
    isFinishing_ = true;
    // A session owned by a shared pointer stays alive until its finish is done.
    auto task = [](BrushStrokeSession* self, std::shared_ptr<BrushStrokeSession>, LocalizedString title,
                   std::optional<std::string> symbol, PostProcess postProcess,
                   std::function<void(std::exception_ptr)> onError) -> Task<void> {
        try {
            co_await self->completeFinishing(title, symbol, postProcess);
        } catch (...) {
            if (onError) onError(std::current_exception());
        }
    };
    return startOnMain(
        task(this, weak_from_this().lock(), std::move(title), std::move(symbol), std::move(postProcess), std::move(onError)));
}

void BrushStrokeSession::cancel()
{
    if (finished_) return;
    finished_ = true;
    if (auto h = host_.lock()) h->strokeFinished(*this);
}

void BrushStrokeSession::applyResult(DocumentState& state)
{
    if (finished_) return;
    finished_ = true;
    if (touched_.empty()) return;
    layerCheck(state);
    const MergeJob job = mergeJob(state, nullptr);
    storeResult(job, job.run(), state);
}

// -------------------------------------------------------------- recording

std::optional<StrokeStepRecord> BrushStrokeSession::recordedStep(const DocumentState& state) const
{
    if (!recordedSamples_) return std::nullopt;
    StrokeStepRecord record;
    record.style = style_;
    record.target = target_;
    record.seed = overlay_.strokeID;
    record.canvasSize = state.canvas.size;
    record.wasClippedBySelection = state.selection.has_value();
    if (std::holds_alternative<StrokeSource::Clone>(style_.source.value)) {
        record.outcome = StrokeStepRecord::Outcome::cloneSource;
        return record;
    }
    const std::vector<PointerSample>& raw = *recordedSamples_;
    std::vector<PointerSample> kept;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const bool keep = i == 0 || i + 1 == raw.size() ||
                          std::hypot(raw[i].location.x - kept.back().location.x,
                                     raw[i].location.y - kept.back().location.y) >= 2;
        if (keep) kept.push_back(raw[i]);
    }
    if (kept.size() > 20000) {
        record.outcome = StrokeStepRecord::Outcome::tooLong;
        return record;
    }
    const double w = double(std::max<std::int64_t>(state.canvas.size.width, 1));
    const double h = double(std::max<std::int64_t>(state.canvas.size.height, 1));
    for (PointerSample& s : kept) s.location = {s.location.x / w, s.location.y / h};
    record.samples = std::move(kept);
    return record;
}

void BrushStrokeSession::replay(const std::vector<PointerSample>& samples, std::uint64_t seed,
                                const BrushStrokeStyle& style, const StrokeTarget& target, DocumentState& state,
                                const AdjustmentResolver& resolver, const LayerEffectResolver& effects)
{
    BrushStrokeSession stroke(style, target, state, {}, resolver, effects, seed, false);
    for (const PointerSample& s : samples) stroke.add(s);
    stroke.applyResult(state);
}

// -------------------------------------------------------------- diagnostics

bool BrushStrokeSession::diagEnabled()
{
    static const bool enabled = std::getenv("QV_DIAG_STROKE_END") != nullptr;
    return enabled;
}

void BrushStrokeSession::diag(std::string_view label, std::chrono::steady_clock::time_point start)
{
    if (!diagEnabled()) return;
    const char* path = std::getenv("QV_DEMO_REPORT");
    if (!path || !*path) return;
    // "r+" opens only a file that exists; the report is never created here.
    std::FILE* file = std::fopen(path, "r+");
    if (!file) return;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::fseek(file, 0, SEEK_END);
    std::fprintf(file, "strichende %.*s: %.1f ms\n", int(label.size()), label.data(), ms);
    std::fclose(file);
}

} // namespace tavrin::core
