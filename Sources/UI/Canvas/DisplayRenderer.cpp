// oneTBB first: Qt's `emit` macro breaks its headers.
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "UI/Canvas/DisplayRenderer.h"

#include "Core/Settings/Settings.h"
#include "Core/Storage/LevelGeometry.h"
#include "Core/Storage/TilePyramid.h"
#include "Core/Support/Diagnostics.h"
#include "UI/Canvas/DisplaySource.h"
#include "UI/Canvas/LatencyTrace.h"
#include "Core/Model/ViewportModel.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace tavrin::ui {

using core::PixelRect;
using core::TileCoord;
namespace LevelGeometry = core::LevelGeometry;

namespace {

constexpr int kTile = kDisplayTileSide;

// Developer switches, read once from the user defaults (launch arguments included).
bool launchFlag(const char* name, bool fallback) { return core::CoreFlags::flag(name, fallback); }

bool detailLevelsEnabled()
{
    static const bool on = launchFlag("QVDetailLevels", true);
    return on;
}

bool drawImmediately()
{
    static const bool on = launchFlag("QVDrawImmediately", true);
    return on;
}

// The composite runs its passes from here; a second thread lets a new
// composite start while the previous one's upload is prepared.
// Work still running when the program ends would read caches that are being
// torn down: the application object waits for the pools (a few seconds at
// most) before it goes.
void waitForPoolsAtExit();

QThreadPool& computePool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        qAddPostRoutine(waitForPoolsAtExit);
        return p;
    }();
    return *pool;
}

// Uploads run one after another, so textures install in the order their
// composites finished.
QThreadPool& uploadPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

void waitForPoolsAtExit()
{
    computePool().waitForDone(5000);
    uploadPool().waitForDone(5000);
}

void onMain(std::function<void()> work)
{
    // Without an application object there is no main loop left to run it.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

bool intersects(const PixelRect& a, const PixelRect& b) { return a.intersection(b).has_value(); }

// A tile buffer for compositing part of a tile, zero over `area` (all a patch
// reads). A stroke asks for one per sample, and a fresh 512 KB buffer would
// cost its page faults and zeroing every time, so buffers come back here.
std::shared_ptr<TilePixels> patchBuffer(const QRect& area)
{
    struct Spares {
        // Guards `free`: buffers come back from worker threads too.
        std::mutex lock;
        std::vector<std::unique_ptr<TilePixels>> free;
    };
    static auto* spares = new Spares;  // never destroyed: buffers may come back during exit
    std::unique_ptr<TilePixels> buffer;
    {
        std::lock_guard guard(spares->lock);
        if (!spares->free.empty()) {
            buffer = std::move(spares->free.back());
            spares->free.pop_back();
        }
    }
    if (buffer) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::fill_n(buffer->data.begin() + (std::ptrdiff_t(y) * kTile + area.left()) * 4,
                        std::size_t(area.width()) * 4, std::uint16_t(0));
    } else {
        buffer = std::make_unique<TilePixels>();
    }
    return {buffer.release(), [](TilePixels* released) {
                std::unique_ptr<TilePixels> back(released);
                std::lock_guard guard(spares->lock);
                if (spares->free.size() < 8) spares->free.push_back(std::move(back));
            }};
}

} // namespace

struct DisplayRenderer::StageTimes {
    // Guards the two instants: every compositing job lowers `first`.
    std::mutex lock;
    std::optional<MonotonicInstant> first, last;
};

// ------------------------------------------------------------------ construction

std::unique_ptr<DisplayRenderer> DisplayRenderer::make(const std::shared_ptr<DisplayDevice>& device)
{
    if (!device || !device->isAvailable()) return nullptr;
    // Only the first renderer per device waits for the warm-up.
    static std::unordered_map<std::uint64_t, Pipelines> pipelineCache;
    Pipelines pipelines;
    if (auto it = pipelineCache.find(device->registryID()); it != pipelineCache.end()) {
        pipelines = it->second;
    } else {
        auto taken = PipelineWarmup::take(device);
        if (!taken) return nullptr;
        pipelines = *taken;
        pipelineCache[device->registryID()] = pipelines;
    }
    return std::unique_ptr<DisplayRenderer>(new DisplayRenderer(device, pipelines));
}

DisplayRenderer::DisplayRenderer(std::shared_ptr<DisplayDevice> device, Pipelines pipelines)
    : device_(std::move(device)), pipelines_(pipelines), inFlightSince_(std::chrono::steady_clock::now())
{
    (void)debugStrokeDemo();
}

DisplayRenderer::~DisplayRenderer()
{
    if (prewarmTask_) prewarmTask_->store(true);
}

int DisplayRenderer::workerCount(int processors) { return std::max(processors - 2, 1); }

std::string DisplayRenderer::compositeReportLine(std::int64_t tiles, int level, double millis)
{
    char line[96];
    std::snprintf(line, sizeof line, "composite %d Kacheln L%d %.2f ms", int(tiles), level, millis);
    return line;
}

bool& DisplayRenderer::debugStrokeDemo()
{
    static bool on = QCoreApplication::instance() && QCoreApplication::arguments().contains("-QVDebugStrokeDemo");
    return on;
}

int DisplayRenderer::subtileSize()
{
    static const int side = launchFlag("QVSubtiles", true) ? 128 : 256;
    return side;
}

// ------------------------------------------------------------------ geometry

PixelRect DisplayRenderer::documentRect(const DisplayKey& key)
{
    const std::int64_t s = std::int64_t(kTile) << key.level;
    return {std::int64_t(key.coord.x) * s, std::int64_t(key.coord.y) * s, s, s};
}

PixelRect DisplayRenderer::canvasRect() const
{
    return session ? PixelRect(session->canvasSize()) : PixelRect();
}

std::vector<TileCoord> DisplayRenderer::visibleTiles(int level) const
{
    if (!viewport || !session) return {};
    const auto visible = PixelRect::enclosing(viewport->visibleDocumentRect()).intersection(canvasRect());
    if (!visible) return {};
    return LevelGeometry::tileCoords(LevelGeometry::levelRect(*visible, level), kTile);
}

int DisplayRenderer::targetLevel() const
{
    if (!detailLevelsEnabled() || !viewport) return 0;
    return LevelGeometry::displayLevel(viewport->zoom());
}

bool DisplayRenderer::isCurrentOrPending(const DisplayKey& key) const
{
    if (auto it = textureGeneration_.find(key); it != textureGeneration_.end() && it->second == generation_ &&
                                                textures_.count(key))
        return true;
    auto p = pendingKeys_.find(key);
    return p != pendingKeys_.end() && p->second == generation_;
}

// ------------------------------------------------------------------ scheduling

void DisplayRenderer::retire(std::vector<TextureRef> textures) { texturePool_->retire(std::move(textures)); }

void DisplayRenderer::switchLevel(int target)
{
    std::vector<TextureRef> retired;
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->first.level == level_ && dirty_.count(it->first.coord)) {
            retired.push_back(std::move(it->second));
            textureGeneration_.erase(it->first);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
    retire(std::move(retired));
    level_ = target;
    dirty_.clear();
    dirtyParts_.clear();
    allDirty_ = true;
    if (session) session->setDisplayLevel(target);
}

void DisplayRenderer::scheduleComposite()
{
    if (renderTask_ || uploadsInFlight_ > 1) {
        pending_ = true;
        return;
    }
    if (!session) return;
    if (const int target = targetLevel(); target != level_) switchLevel(target);
    const std::vector<TileCoord> visible = visibleTiles(level_);
    if (visible.empty()) return;

    std::vector<TileCoord> list;
    if (allDirty_) {
        allDirty_ = false;
        dirty_.clear();
        dirtyParts_.clear();
        list = visible;
    } else {
        for (const TileCoord& c : visible)
            if (!isCurrentOrPending({level_, c}) || dirty_.count(c)) list.push_back(c);
        for (const TileCoord& c : list) dirty_.erase(c);
    }
    if (list.empty()) return;

    if (prewarmTask_) {
        prewarmTask_->store(true);
        prewarmTask_.reset();
    }

    // Nearest to the centre of the view first.
    const core::RectF view = viewport->visibleDocumentRect();
    const double cx = view.x + view.width / 2, cy = view.y + view.height / 2;
    const double s = double(std::int64_t(kTile) << level_);
    auto distance = [&](const TileCoord& c) {
        return std::hypot(s * c.x + s / 2 - cx, s * c.y + s / 2 - cy);
    };
    std::stable_sort(list.begin(), list.end(),
                     [&](const TileCoord& a, const TileCoord& b) { return distance(a) < distance(b); });

    // A tile of which only a part changed is composited over that part and
    // patched into its texture, when it has one or will have one by the time
    // this result is installed (results install in order).
    auto parts = std::make_shared<std::vector<QRect>>(list.size());  // empty: the whole tile
    for (std::size_t i = 0; i < list.size(); ++i)
        if (auto it = dirtyParts_.find(list[i]); it != dirtyParts_.end()) {
            if (canPatch({level_, list[i]})) (*parts)[i] = it->second;
            dirtyParts_.erase(it);
        }

    std::shared_ptr<const DisplaySnapshot> snapshot = session->makeDisplaySnapshot();
    const int generation = generation_;
    const int level = level_;
    for (const TileCoord& c : list) pendingKeys_[{level, c}] = generation;

    const PixelRect levelCanvas = LevelGeometry::levelRect(PixelRect(snapshot->canvasSize()), level);
    auto buffers = std::make_shared<std::vector<std::shared_ptr<TilePixels>>>();
    for (std::size_t i = 0; i < list.size(); ++i)
        buffers->push_back((*parts)[i].isEmpty() ? std::make_shared<TilePixels>() : patchBuffer((*parts)[i]));

    const int sub = subtileSize();
    auto jobs = std::make_shared<std::vector<Job>>();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::int64_t tx = std::int64_t(kTile) * list[i].x, ty = std::int64_t(kTile) * list[i].y;
        const QRect& p = (*parts)[i];
        const PixelRect area = p.isEmpty() ? PixelRect(tx, ty, kTile, kTile)
                                           : PixelRect(tx + p.x(), ty + p.y(), p.width(), p.height());
        for (int y = 0; y < kTile; y += sub)
            for (int x = 0; x < kTile; x += sub) {
                const PixelRect square(tx + x, ty + y, sub, sub);
                if (auto part = levelCanvas.intersection(square))
                    if (auto inArea = part->intersection(area)) jobs->push_back({i, *inArea});
            }
    }
    auto patches = std::make_shared<std::vector<std::optional<TexturePatch>>>(list.size());

    const MonotonicInstant start = now();
    auto interval = std::make_shared<core::SignpostIntervalState>(core::CoreDiagnostics::signposter().beginInterval(
        "display.composite", std::to_string(list.size()) + " tiles L" + std::to_string(level)));
    std::shared_ptr<StageTimes> stages = CanvasFrameRecorder::current ? std::make_shared<StageTimes>() : nullptr;
    const std::uint64_t traced = LatencyTrace::newest();
    LatencyTrace::mark(LatencyTrace::Stage::compositeStarted, traced);

    renderTask_ = true;
    ++compositesStarted_;
    std::weak_ptr<int> alive = alive_;
    const int workers = workerCount(int(std::thread::hardware_concurrency()));
    auto coords = std::make_shared<std::vector<TileCoord>>(std::move(list));
    computePool().start([=, this]() {
        try {
            tbb::task_arena arena(workers);
            arena.execute([&] {
                tbb::parallel_for(std::size_t(0), jobs->size(), [&](std::size_t j) {
                    if (stages) {
                        std::lock_guard guard(stages->lock);
                        const auto t = std::chrono::steady_clock::now();
                        if (!stages->first || t < *stages->first) stages->first = t;
                    }
                    const Job& job = (*jobs)[j];
                    snapshot->renderRegionHalf((*coords)[job.tile], level, job.region,
                                               (*buffers)[job.tile]->data.data());
                });
                tbb::parallel_for(std::size_t(0), buffers->size(), [&](std::size_t i) {
                    if ((*parts)[i].isEmpty())
                        (*buffers)[i]->buildMips();
                    else
                        (*patches)[i] = TexturePatch::make(*(*buffers)[i], (*parts)[i]);
                });
            });
        } catch (...) {
            // A failing pass leaves what was written; zero-filled tiles are
            // transparent and the next invalidation composites them again.
            core::CoreDiagnostics::log(core::CoreDiagnostics::logger(), core::LogLevel::error,
                                       "Anzeige-Komposition fehlgeschlagen");
        }
        LatencyTrace::mark(LatencyTrace::Stage::compositeDone, traced);
        onMain([=, this]() {
            if (stages) {
                std::lock_guard guard(stages->lock);
                stages->last = std::chrono::steady_clock::now();
            }
            core::CoreDiagnostics::signposter().endInterval("display.composite", *interval);
            if (!alive.lock()) return;
            compositeFinished(*coords, *buffers, std::move(*patches), level, generation, start, stages, traced);
        });
    });
}

void DisplayRenderer::compositeFinished(std::vector<TileCoord> coords, std::vector<std::shared_ptr<TilePixels>> buffers,
                                        std::vector<std::optional<TexturePatch>> patchList, int level, int generation,
                                        MonotonicInstant start, std::shared_ptr<StageTimes> stages,
                                        std::uint64_t traceSample)
{
    LatencyTrace::mark(LatencyTrace::Stage::compositeOnMain, traceSample);
    const MonotonicInstant resumedOnMain = now();
    lastCompositeMillis_ = std::chrono::duration<double, std::milli>(resumedOnMain - start).count();
    if (debugStrokeDemo()) DemoReport::append(compositeReportLine(std::int64_t(coords.size()), level, lastCompositeMillis_));

    std::vector<std::pair<TileCoord, std::shared_ptr<TilePixels>>> pairs;
    auto patches = std::make_shared<std::vector<std::pair<TileCoord, TexturePatch>>>();
    for (std::size_t i = 0; i < coords.size(); ++i) {
        if (i < patchList.size() && patchList[i])
            patches->emplace_back(coords[i], std::move(*patchList[i]));
        else
            pairs.emplace_back(coords[i], buffers[i]);
    }
    renderTask_ = false;

    // Patches alone need no images made: with nothing ahead of them on the
    // way to the screen they go in at once, saving two trips between threads.
    if (pairs.empty() && uploadsInFlight_ == 0) {
        LatencyTrace::mark(LatencyTrace::Stage::prepared, traceSample);
        install({}, *patches, level, generation, traceSample);
        if (CanvasFrameRecorder* recorder = CanvasFrameRecorder::current)
            recorder->composites.push_back({start, now(), std::int64_t(patches->size()), std::nullopt});
        drawSoon();
        continueAfterInstall();
        return;
    }
    ++uploadsInFlight_;

    std::weak_ptr<int> alive = alive_;
    auto device = device_;
    std::shared_ptr<TileTexturePool> pool = texturePool_;
    const bool recorderAtSchedule = stages != nullptr;
    const MonotonicInstant uploadStart = now();
    uploadPool().start([=, this]() {
        const MonotonicInstant prepareStart = std::chrono::steady_clock::now();
        PreparedTextures prepared = prepareTextures(pairs, *device, pool.get());
        const MonotonicInstant prepareEnd = std::chrono::steady_clock::now();
        LatencyTrace::mark(LatencyTrace::Stage::prepared, traceSample);
        onMain([=, this, prepared = std::move(prepared)]() {
            if (!alive.lock()) return;
            const MonotonicInstant preparedOnMain = now();
            --uploadsInFlight_;
            install(prepared, *patches, level, generation, traceSample);
            if (CanvasFrameRecorder* recorder = CanvasFrameRecorder::current) {
                CanvasFrameRecorder::Composite sample{start, now(),
                                                      std::int64_t(prepared.items.size() + patches->size()),
                                                      std::nullopt};
                if (recorderAtSchedule) {
                    std::lock_guard guard(stages->lock);
                    sample.stages = CanvasFrameRecorder::Composite::Stages{
                        stages->first.value_or(start), stages->last.value_or(start), resumedOnMain, uploadStart,
                        prepareStart, prepareEnd, preparedOnMain};
                }
                recorder->composites.push_back(sample);
            }
            drawSoon();
            continueAfterInstall();
        });
    });

    if (pending_ || !dirty_.empty() || allDirty_) {
        pending_ = false;
        scheduleComposite();
    }
}

bool DisplayRenderer::canPatch(const DisplayKey& key) const
{
    if (auto p = pendingKeys_.find(key); p != pendingKeys_.end() && p->second == generation_) return true;
    const auto t = textures_.find(key);
    const auto g = textureGeneration_.find(key);
    return t != textures_.end() && g != textureGeneration_.end() && g->second == generation_ &&
           t->second->coarse.size() == kCoarseValues;
}

void DisplayRenderer::install(const PreparedTextures& prepared,
                              const std::vector<std::pair<TileCoord, TexturePatch>>& patches, int level,
                              int generation, std::uint64_t traceSample)
{
    LatencyTrace::mark(LatencyTrace::Stage::installed, traceSample);
    installedTraceSample_ = std::max(installedTraceSample_, traceSample);
    std::vector<TextureRef> retired;
    for (const auto& [coord, texture] : prepared.items) {
        const DisplayKey key{level, coord};
        changedSinceFrame_[key] = documentRect(key);
        if (auto it = textures_.find(key); it != textures_.end()) retired.push_back(std::move(it->second));
        textures_[key] = texture;
        textureGeneration_[key] = generation;
        if (auto p = pendingKeys_.find(key); p != pendingKeys_.end() && p->second == generation) pendingKeys_.erase(p);
    }
    for (const auto& [coord, patch] : patches) {
        const DisplayKey key{level, coord};
        if (auto p = pendingKeys_.find(key); p != pendingKeys_.end() && p->second == generation) pendingKeys_.erase(p);
        // The patch holds only its part: it needs the tile as the composites
        // before it left it. When that texture has gone (or never came), the
        // whole tile is composited again.
        const auto base = textures_.find(key);
        const auto baseGeneration = textureGeneration_.find(key);
        TextureRef texture;
        if (base != textures_.end() && baseGeneration != textureGeneration_.end() &&
            baseGeneration->second == generation && base->second->coarse.size() == kCoarseValues) {
            texture = texturePool_->take();
            if (!texture) texture = device_->makeTexture();
        }
        if (!texture) {
            if (level == level_) {
                dirty_.insert(coord);
                dirtyParts_.erase(coord);
            }
            continue;
        }
        texture->copyFrom(*base->second);
        patch.apply(*texture);
        retired.push_back(std::move(base->second));
        base->second = texture;
        const PixelRect tile = documentRect(key);
        const PixelRect changed(tile.x + (std::int64_t(patch.area.x()) << level),
                                tile.y + (std::int64_t(patch.area.y()) << level),
                                std::int64_t(patch.area.width()) << level, std::int64_t(patch.area.height()) << level);
        auto [entry, added] = changedSinceFrame_.try_emplace(key, changed);
        if (!added) entry->second = entry->second.united(changed);
    }
    if (session) {
        const PixelRect canvas = canvasRect();
        for (auto it = textures_.begin(); it != textures_.end();) {
            if (!intersects(documentRect(it->first), canvas)) {
                retired.push_back(std::move(it->second));
                textureGeneration_.erase(it->first);
                it = textures_.erase(it);
            } else {
                ++it;
            }
        }
        if (level == level_) {
            bool complete = true;
            for (const TileCoord& c : visibleTiles(level_))
                if (!textures_.count({level_, c})) {
                    complete = false;
                    break;
                }
            if (complete)
                for (auto it = textures_.begin(); it != textures_.end();) {
                    if (it->first.level != level_) {
                        retired.push_back(std::move(it->second));
                        textureGeneration_.erase(it->first);
                        it = textures_.erase(it);
                    } else {
                        ++it;
                    }
                }
        }
    }
    retire(std::move(retired));
}

void DisplayRenderer::invalidate(const std::optional<core::TileCoordSet>& tiles, const std::optional<PixelRect>& region)
{
    std::vector<TextureRef> retired;
    auto dropIf = [&](auto&& predicate) {
        for (auto it = textures_.begin(); it != textures_.end();) {
            if (predicate(it->first)) {
                retired.push_back(std::move(it->second));
                textureGeneration_.erase(it->first);
                it = textures_.erase(it);
            } else {
                ++it;
            }
        }
    };
    if (!tiles) {
        allDirty_ = true;
        ++generation_;
        dropIf([&](const DisplayKey& k) { return k.level != level_; });
    } else {
        const std::optional<PixelRect> levelRegion =
            region ? std::optional(LevelGeometry::levelRect(*region, level_)) : std::nullopt;
        for (const TileCoord& c : *tiles) {
            const TileCoord d = LevelGeometry::displayCoord(c, level_);
            const bool wasDirty = !dirty_.insert(d).second;
            const PixelRect tile(std::int64_t(kTile) * d.x, std::int64_t(kTile) * d.y, kTile, kTile);
            const auto inside = levelRegion ? levelRegion->intersection(tile) : std::nullopt;
            // A tile stays wholly dirty once anything made it so.
            if (!inside || (wasDirty && !dirtyParts_.count(d))) {
                dirtyParts_.erase(d);
                continue;
            }
            const QRect part = TexturePatch::aligned(
                QRect(int(inside->x - tile.x), int(inside->y - tile.y), int(inside->width), int(inside->height)));
            auto [entry, added] = dirtyParts_.try_emplace(d, part);
            if (!added) entry->second = entry->second.united(part);
        }
        dropIf([&](const DisplayKey& k) {
            if (k.level == level_) return false;
            for (const TileCoord& c : *tiles)
                if (LevelGeometry::displayCoord(c, k.level) == k.coord) return true;
            return false;
        });
    }
    retire(std::move(retired));
    scheduleComposite();
}

void DisplayRenderer::canvasChanged()
{
    std::vector<TextureRef> retired;
    for (auto& [key, texture] : textures_) retired.push_back(std::move(texture));
    textures_.clear();
    textureGeneration_.clear();
    retire(std::move(retired));
    allDirty_ = true;
    ++generation_;
    scheduleComposite();
}

void DisplayRenderer::purgeInvisibleTextures()
{
    const std::vector<TileCoord> visible = visibleTiles(level_);
    const std::unordered_set<TileCoord, core::TileCoordHash> keep(visible.begin(), visible.end());
    std::vector<TextureRef> retired;
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->first.level != level_ || !keep.count(it->first.coord)) {
            retired.push_back(std::move(it->second));
            textureGeneration_.erase(it->first);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
    retire(std::move(retired));
    texturePool_->purgeFree();
}

void DisplayRenderer::continueAfterInstall()
{
    if (renderTask_) return;
    if (pending_ || !dirty_.empty() || allDirty_) {
        pending_ = false;
        scheduleComposite();
    } else {
        prewarmIdle();
    }
}

void DisplayRenderer::prewarmIdle()
{
    if (level_ < 1 || prewarmTask_ || !session || !viewport) return;
    const std::int64_t grow = std::int64_t(kTile) << level_;
    const PixelRect around = PixelRect::enclosing(viewport->visibleDocumentRect()).insetBy(-grow, -grow);
    const auto rect = around.intersection(canvasRect());
    if (!rect) return;
    auto snapshot = session->makeDisplaySnapshot();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    prewarmTask_ = cancelled;
    const int level = level_;
    const PixelRect r = *rect;
    QThreadPool::globalInstance()->start(
        [snapshot, cancelled, level, r] {
            if (!cancelled->load()) snapshot->prewarm(level, r);
        },
        -1);
}

// ------------------------------------------------------------------ frames

bool DisplayRenderer::windowIsOccluded(const DisplaySurface* view)
{
    if (!view || !view->hasWindow() || view->windowIsVisible()) return false;
    // A window placed off every screen counts as not occluded and keeps drawing.
    return view->windowOnScreen();
}

bool DisplayRenderer::isOccluded() const
{
    return occlusionPredicate ? occlusionPredicate(view) : windowIsOccluded(view);
}

std::shared_ptr<DisplayFrame> DisplayRenderer::encodeFrame(core::SizeF size) const
{
    if (!viewport || !session || !(size.width > 0) || !(size.height > 0)) return nullptr;
    auto frame = std::make_shared<DisplayFrame>();
    frame->clearGray = settings ? settings->get(core::CoreSettings::pasteboardGray) : 0.12;
    frame->pipelines = pipelines_;
    frame->canvas = session->canvasSize();
    frame->origin = viewport->origin();
    frame->pointsPerPixel = viewport->pointsPerPixel();
    frame->backingScale = viewport->backingScale();
    DisplayUniforms& u = frame->uniforms;
    const double p = viewport->pointsPerPixel();
    u.scale[0] = float(2 * p / size.width);
    u.scale[1] = float(-2 * p / size.height);
    u.offset[0] = float(2 * frame->origin.x / size.width - 1);
    u.offset[1] = float(1 - 2 * frame->origin.y / size.height);
    u.canvas[0] = 0;
    u.canvas[1] = 0;
    u.canvas[2] = float(frame->canvas.width);
    u.canvas[3] = float(frame->canvas.height);
    u.zoom = float(viewport->zoom());
    u.checker = float(double(settings ? settings->get(core::CoreSettings::checkerSize) : 8) * viewport->backingScale());
    u.gridMinZoom = float(settings ? settings->get(core::CoreSettings::pixelGridMinZoom) : 8.0);
    u.nearest = DisplayShading::usesNearest(viewport->zoom(), viewport->isPixelExact()) ? 1.0f : 0.0f;

    const std::vector<TileCoord> visible = visibleTiles(level_);
    // Fallbacks: coarser or finer levels patch visible tiles that have no
    // texture yet, each only inside its own rectangle; coarser levels first,
    // so finer (sharper) fallbacks lie on top.
    std::vector<std::pair<DisplayKey, TextureRef>> fallbacks;
    for (const auto& [key, texture] : textures_)
        if (key.level != level_) fallbacks.emplace_back(key, texture);
    std::sort(fallbacks.begin(), fallbacks.end(), [](const auto& a, const auto& b) {
        if (a.first.level != b.first.level) return a.first.level > b.first.level;
        return a.first.coord < b.first.coord;
    });
    for (const TileCoord& c : visible) {
        if (textures_.count({level_, c})) continue;
        const PixelRect tile = documentRect({level_, c});
        for (const auto& [key, texture] : fallbacks) {
            const PixelRect f = documentRect(key);
            const auto i = tile.intersection(f);
            if (!i) continue;
            const double s = double(f.width);
            frame->quads.push_back({i->rectF(),
                                    {double(i->x - f.x) / s, double(i->y - f.y) / s, double(i->width) / s,
                                     double(i->height) / s},
                                    texture,
                                    key.level,
                                    true});
        }
    }
    for (const TileCoord& c : visible)
        if (auto it = textures_.find({level_, c}); it != textures_.end())
            frame->quads.push_back({documentRect({level_, c}).rectF(), {0, 0, 1, 1}, it->second, level_, false});
    return frame;
}

std::optional<std::vector<core::RectF>> DisplayRenderer::frameDamage(
    const DisplayFrame& before, const DisplayFrame& after,
    const std::unordered_map<DisplayKey, PixelRect, DisplayKeyHash>& changed)
{
    const DisplayUniforms &a = before.uniforms, &b = after.uniforms;
    const bool sameUniforms = std::equal(std::begin(a.scale), std::end(a.scale), std::begin(b.scale)) &&
                              std::equal(std::begin(a.offset), std::end(a.offset), std::begin(b.offset)) &&
                              std::equal(std::begin(a.canvas), std::end(a.canvas), std::begin(b.canvas)) &&
                              a.zoom == b.zoom && a.checker == b.checker && a.gridMinZoom == b.gridMinZoom &&
                              a.nearest == b.nearest;
    if (!sameUniforms || before.clearGray != after.clearGray || before.canvas != after.canvas ||
        before.origin != after.origin || before.pointsPerPixel != after.pointsPerPixel ||
        before.backingScale != after.backingScale || before.pipelines.checker != after.pipelines.checker ||
        before.pipelines.tile != after.pipelines.tile || before.quads.size() != after.quads.size())
        return std::nullopt;
    std::vector<core::RectF> damage;
    const double p = after.pointsPerPixel;
    for (std::size_t i = 0; i < after.quads.size(); ++i) {
        const DisplayQuad &q0 = before.quads[i], &q1 = after.quads[i];
        if (!(q0.documentRect == q1.documentRect) || !(q0.subRect == q1.subRect) || q0.level != q1.level ||
            q0.fallback != q1.fallback)
            return std::nullopt;
        if (q0.texture == q1.texture) continue;
        core::RectF area = q1.documentRect;
        if (!q1.fallback) {
            const double side = double(std::int64_t(kTile) << q1.level);
            const auto column = std::int64_t(std::floor(q1.documentRect.x / side));
            const auto row = std::int64_t(std::floor(q1.documentRect.y / side));
            const DisplayKey key{q1.level, core::TileCoord::clamped(column, row)};
            if (auto it = changed.find(key); it != changed.end()) {
                const core::RectF part = it->second.rectF().intersected(q1.documentRect);
                if (!part.isNull()) area = part;
            }
        }
        damage.push_back({after.origin.x + area.x * p, after.origin.y + area.y * p, area.width * p, area.height * p});
    }
    return damage;
}

void DisplayRenderer::render()
{
    if (isOccluded()) {
        if (view && !view->isPaused()) view->setPaused(true);
        return;
    }
    if (!drawRequested_) {
        if (++idleFrames_ >= 30) {
            if (view) view->setPaused(true);
            idleFrames_ = 0;
        }
        return;
    }
    if (framesInFlight_ >= 2) {
        if (now() - inFlightSince_ < std::chrono::milliseconds(100)) {
            if (CanvasFrameRecorder::current) ++CanvasFrameRecorder::current->skippedFrames;
            return;
        }
        framesInFlight_ = 0;
    }
    drawRequested_ = false;
    auto interval = core::CoreDiagnostics::signposter().beginInterval("display.draw");
    const MonotonicInstant drawStart = now();
    MonotonicDuration drawableWait{};

    if (viewport && session && view) {
        const MonotonicInstant waitStart = now();
        std::shared_ptr<DisplayFrame> frame = encodeFrame(view->boundsSize());
        drawableWait = now() - waitStart;
        if (frame) {
            const std::vector<TileCoord> visible = visibleTiles(level_);
            const bool onScreen = view->windowIsVisible() && view->windowOnScreen();
            const std::uint64_t serial = texturePool_->commit();
            std::weak_ptr<int> alive = alive_;
            std::shared_ptr<TileTexturePool> pool = texturePool_;
            auto completed = [this, alive, drawStart, onScreen, serial, pool] {
                const double host = hostSeconds();
                if (CanvasFrameRecorder::current) CanvasFrameRecorder::current->completedHosts[drawStart] = host;
                pool->completed(serial);
                if (!alive.lock()) return;
                if (!onScreen) framePresented();
            };
            auto presented = [this, alive, drawStart, onScreen] {
                if (CanvasFrameRecorder::current) CanvasFrameRecorder::current->notePresented(drawStart, hostSeconds());
                if (!alive.lock()) return;
                if (onScreen) framePresented();
            };
            if (shownFrame_) frame->damage = frameDamage(*shownFrame_, *frame, changedSinceFrame_);
            frame->traceSample = installedTraceSample_;
            LatencyTrace::mark(LatencyTrace::Stage::frameEncoded, frame->traceSample);
            lastFrame_ = frame;
            if (view->present(frame, completed, presented)) {
                shownFrame_ = frame;
                changedSinceFrame_.clear();
                ++framesInFlight_;
                ++framesCommitted_;
                inFlightSince_ = now();
                coverageCheck(visible);
            } else {
                texturePool_->completed(serial);
            }
        }
    }
    core::CoreDiagnostics::signposter().endInterval("display.draw", interval);
    if (CanvasFrameRecorder::current)
        CanvasFrameRecorder::current->drawSamples.push_back({drawStart, drawableWait, now() - drawStart});
}

void DisplayRenderer::coverageCheck(const std::vector<TileCoord>& visible)
{
    if (targetLevel() != level_) {
        scheduleComposite();
        return;
    }
    for (const TileCoord& c : visible)
        if (!isCurrentOrPending({level_, c})) {
            scheduleComposite();
            return;
        }
    for (const TileCoord& c : visible)
        if (dirty_.count(c)) {
            scheduleComposite();
            return;
        }
}

void DisplayRenderer::framePresented()
{
    framesInFlight_ = std::max(0, framesInFlight_ - 1);
    if (drawRequested_ && framesInFlight_ < 2 && view && !view->isPaused() && view->hasWindow()) view->draw();
}

void DisplayRenderer::requestFrame()
{
    drawRequested_ = true;
    idleFrames_ = 0;
    if (view && view->isPaused() && !isOccluded()) view->setPaused(false);
}

void DisplayRenderer::drawSoon()
{
    requestFrame();
    if (drawImmediately() && framesInFlight_ <= 1 && view && !view->isPaused() && view->windowIsVisible() &&
        !isOccluded())
        view->draw();
}

void DisplayRenderer::occlusionDidChange()
{
    if (!view || isOccluded() || !drawRequested_) return;
    idleFrames_ = 0;
    if (framesInFlight_ < 2 || now() - inFlightSince_ >= std::chrono::milliseconds(100)) view->draw();
    if (view->isPaused()) view->setPaused(false);
}

} // namespace tavrin::ui
