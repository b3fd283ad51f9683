#include "Features/FileIO/PSD/PSDLayerBuilder.h"

#include "Features/FileIO/FileIOStrings.h"
#include "Features/FileIO/PSD/PSDAdjustmentSource.h"

#include "Core/Extensibility/ForeignMappings.h"
#include "Core/IO/TileFactory.h"
#include "Core/Support/Json.h"
#include "Core/Support/SystemInfo.h"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace tavrin::fileio::PSDLayerBuilder {
namespace {

constexpr std::int64_t kEstimateCap = std::int64_t(1) << 50;

double clampedArea(const PSDRect& rect)
{
    return double(std::max<std::int64_t>(rect.width(), 0)) * double(std::max<std::int64_t>(rect.height(), 0));
}

bool isFolder(const PSDLayerRecord& record)
{
    return record.sectionType == PSDSectionType::openFolder || record.sectionType == PSDSectionType::closedFolder;
}

core::LayerLocks locksOf(const PSDLayerRecord& record)
{
    core::LayerLocks locks;
    if (record.protection) {
        const std::uint32_t bits = *record.protection;
        if (bits & 1u) locks.insert(core::LayerLocks::transparency);
        if (bits & 2u) locks.insert(core::LayerLocks::pixels);
        if (bits & 4u) locks.insert(core::LayerLocks::position);
        if (bits & 0x80000000u) locks.insert(core::LayerLocks::all);
    } else if (record.flags & 1u) {
        locks.insert(core::LayerLocks::transparency);
    }
    return locks;
}

/// The record admission of one build: at most `limit` in flight, and a new one
/// only while the estimated bytes in flight stay within the budget (one always runs).
class DecodeScheduler {
public:
    DecodeScheduler(std::vector<std::int64_t> estimates, int limit, std::int64_t budget)
        : estimates_(std::move(estimates)), limit_(limit), budget_(budget)
    {
    }

    /// The next record to convert, waiting until it is admitted; none when all have started or the build stops.
    std::optional<std::size_t> next()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (stopped_ || next_ >= estimates_.size()) return std::nullopt;
            if (admitted(estimates_[next_])) {
                const std::size_t index = next_++;
                ++inFlight_;
                std::int64_t sum = 0;
                bytesInFlight_ = __builtin_add_overflow(bytesInFlight_, estimates_[index], &sum)
                                     ? std::numeric_limits<std::int64_t>::max()
                                     : sum;
                return index;
            }
            changed_.wait(lock);
        }
    }

    void finished(std::size_t index)
    {
        {
            std::lock_guard lock(mutex_);
            --inFlight_;
            bytesInFlight_ = inFlight_ == 0 ? 0 : std::max<std::int64_t>(bytesInFlight_ - estimates_[index], 0);
        }
        changed_.notify_all();
    }

    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

private:
    bool admitted(std::int64_t estimate) const
    {
        if (inFlight_ >= limit_) return false;
        if (inFlight_ == 0) return true;
        std::int64_t sum = 0;
        return !__builtin_add_overflow(bytesInFlight_, estimate, &sum) && sum <= budget_;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    const std::vector<std::int64_t> estimates_;
    const int limit_;
    const std::int64_t budget_;
    std::size_t next_ = 0;
    int inFlight_ = 0;
    std::int64_t bytesInFlight_ = 0;
    bool stopped_ = false;
};

} // namespace

const core::TaskLocal<std::optional<std::int64_t>>& budgetOverride()
{
    static const core::TaskLocal<std::optional<std::int64_t>> value;
    return value;
}

const core::TaskLocal<const core::ForeignAdjustmentCatalog*>& catalogOverride()
{
    static const core::TaskLocal<const core::ForeignAdjustmentCatalog*> value(nullptr);
    return value;
}

std::int64_t estimatedDecodeBytes(const PSDLayerRecord& record, int depth)
{
    const double b = depth < 8 ? 1.0 : double(depth / 8);
    double sum = 0;
    if (record.sectionType != PSDSectionType::boundingDivider) sum += (8 * b + 8) * clampedArea(record.rect);
    if (record.mask) sum += (2 * b + 4) * clampedArea(record.mask->realRect.value_or(record.mask->rect));
    if (!std::isfinite(sum) || sum >= double(kEstimateCap)) return kEstimateCap;
    return std::max<std::int64_t>(std::int64_t(sum), 1);
}

std::int64_t totalEstimatedDecodeBytes(const PSDFile& file)
{
    std::int64_t total = 0;
    for (const PSDLayerRecord& record : file.layers) {
        // Each estimate is at most 2^50, but a file may hold 32,768 records: the sum saturates.
        if (__builtin_add_overflow(total, estimatedDecodeBytes(record, file.depth), &total))
            return std::numeric_limits<std::int64_t>::max();
    }
    return total;
}

std::int64_t decodeBudgetBytes()
{
    if (const std::optional<std::int64_t> bound = budgetOverride().get()) return *bound;
    const std::uint64_t memory = core::SystemInfo::physicalMemory();
    constexpr std::uint64_t big = std::uint64_t(64) << 30;
    return memory < big ? std::int64_t(memory / 16) : std::int64_t(4) << 30;
}

int concurrencyLimit(int activeProcessors) { return activeProcessors >= 2 ? activeProcessors / 2 : 1; }

core::CanvasInfo canvasOf(const PSDFile& file)
{
    const core::ColorProfile profile =
        file.iccProfile ? core::TileFactory::profile(*file.iccProfile) : core::ColorProfile::sRGB();
    double dpi = 72;
    if (file.resolution && std::isfinite(*file.resolution)) dpi = std::clamp(*file.resolution, 1.0, 1'000'000.0);
    return core::CanvasInfo(core::PixelSize{file.width, file.height}, profile, dpi);
}

Built convert(const PSDLayerRecord& record, const PSDFile& file, std::span<const std::uint8_t> data,
              const core::ForeignAdjustmentCatalog& catalog)
{
    const bool group = isFolder(record);
    const std::string name = layerName(record);
    core::LayerNode node(core::LayerID::make(), name,
                         group ? core::LayerKind::group({}, true) : core::LayerKind::pixel());
    node.isVisible = (record.flags & 2u) == 0;
    node.opacity = float(record.opacity) / 255.0f;
    node.fillOpacity = record.fillOpacity ? float(*record.fillOpacity) / 255.0f : 1.0f;
    node.isClipped = record.clipping != 0;
    std::vector<std::string> warnings;
    auto [mode, blendWarning] = blendMode(record, group);
    node.blendMode = mode;
    if (blendWarning) warnings.push_back(std::move(*blendWarning));
    node.locks = locksOf(record);

    bool translated = false;
    if (group) {
        for (std::string& text : typeWarnings(record, true)) warnings.push_back(std::move(text));
    } else {
        AdjustmentOutcome outcome = adjustmentOutcome(record, data, catalog);
        const bool asStoredPixels = outcome.kind == AdjustmentOutcome::Kind::notTranslated;
        for (std::string& text : typeWarnings(record, asStoredPixels)) warnings.push_back(std::move(text));
        if (outcome.kind == AdjustmentOutcome::Kind::translated) {
            translated = true;
            node.kind = core::LayerKind::adjustment(outcome.content);
            if (outcome.warning) warnings.push_back(std::move(*outcome.warning));
            if (auto source = PSDAdjustmentSource::make(record, data, outcome.content)) {
                try {
                    core::Json json = *source;
                    const std::string text = json.dump();
                    node.extensions.mutate()[PSDAdjustmentSource::typeID] = core::OpaqueContent(
                        PSDAdjustmentSource::typeID, PSDAdjustmentSource::version,
                        text);
                } catch (const std::exception&) {
                    // Without its source the layer is still the translated adjustment.
                }
            }
        } else if (outcome.kind == AdjustmentOutcome::Kind::unreadable && outcome.warning) {
            warnings.push_back(std::move(*outcome.warning));
        }
    }

    core::checkCancellation();
    const Decoded decoded = decodePixels(record, file, data, group);
    core::LayerPixels pixels;
    if (!group && !translated)
        pixels.color = decoded.color ? colorGrid(*decoded.color) : core::TileGrid(core::TileFormat::rgba16Float);
    if (decoded.mask) {
        const DecodedMask& mask = *decoded.mask;
        if (mask.image) {
            core::TileGrid grid = maskGrid(*mask.image, mask.origin);
            if (mask.fill != 0) {
                // Tiles left out because they held only zeros must stay zero
                // once the grid's fill becomes the mask's default colour.
                for (const core::TileCoord& coord : mask.coveredRect.tileCoords())
                    if (!grid[coord]) grid.setEntry(coord, core::TileRef::solid(core::Float4{0, 0, 0, 0}));
                grid.setFill(core::Float4{mask.fill, 0, 0, 0});
            }
            pixels.mask = std::move(grid);
        } else {
            pixels.mask = core::TileGrid::mask(mask.fill);
        }
        node.mask = core::LayerMaskInfo{!mask.disabled, true, mask.density ? float(*mask.density) / 255.0f : 1.0f};
        if (mask.feather && *mask.feather > 0)
            warnings.push_back(FileIOStrings::s("fileio.psd.warn.maskFeather",
                                                "Layer \u201C%@\u201D: the mask\u2019s feather isn\u2019t imported.",
                                                {core::FormatArg(name)}));
    }
    return Built{std::move(node), std::move(pixels), std::move(warnings)};
}

core::ImportedDocument buildSync(const PSDFile& file, std::span<const std::uint8_t> data,
                                 const core::ForeignAdjustmentCatalog* catalog)
{
    const core::ForeignAdjustmentCatalog* chosen = catalog;
    if (!chosen) chosen = catalogOverride().get();
    if (!chosen) chosen = &core::ForeignAdjustmentCatalog::shared();
    const core::CanvasInfo canvas = canvasOf(file);

    const std::size_t count = file.layers.size();
    std::vector<std::int64_t> estimates;
    estimates.reserve(count);
    for (const PSDLayerRecord& record : file.layers) estimates.push_back(estimatedDecodeBytes(record, file.depth));
    const int limit = concurrencyLimit(core::SystemInfo::activeProcessorCount());
    DecodeScheduler scheduler(std::move(estimates), limit, decodeBudgetBytes());
    std::vector<std::optional<Built>> results(count);

    // The children inherit the caller's task values and cancellation; a
    // failing record stops the others through the group's own source.
    const core::detail::TaskContext& caller = core::detail::currentOrThreadContext();
    const core::detail::Locals callerLocals = caller.locals;
    std::stop_source groupStop;
    std::stop_callback link(core::currentStopToken(), [&groupStop, &scheduler] {
        groupStop.request_stop();
        scheduler.stop();
    });
    std::mutex errorLock;
    std::exception_ptr firstError;
    const auto fail = [&](std::exception_ptr error) {
        {
            std::lock_guard lock(errorLock);
            if (!firstError) firstError = std::move(error);
        }
        groupStop.request_stop();
        scheduler.stop();
    };

    const auto lane = [&] {
        core::detail::TaskContext context;
        context.locals = callerLocals;
        context.stop = groupStop;
        core::detail::ContextScope scope(&context);
        while (const std::optional<std::size_t> index = scheduler.next()) {
            try {
                core::checkCancellation();
                const PSDLayerRecord& record = file.layers[*index];
                if (record.sectionType != PSDSectionType::boundingDivider) {
                    // Isolated: the tile writing inside waits for parallel work of its own.
                    std::optional<Built> built;
                    tbb::this_task_arena::isolate([&] { built.emplace(convert(record, file, data, *chosen)); });
                    results[*index] = std::move(built);
                }
            } catch (...) {
                fail(std::current_exception());
            }
            scheduler.finished(*index);
        }
    };

    const int lanes = int(std::min<std::size_t>(std::size_t(limit), std::max<std::size_t>(count, 1)));
    tbb::task_arena arena(lanes);
    arena.execute([&] { tbb::parallel_for(0, lanes, [&](int) { lane(); }); });

    if (firstError) std::rethrow_exception(firstError);
    core::checkCancellation();
    return assemble(file.layers, std::move(results), canvas);
}

} // namespace tavrin::fileio::PSDLayerBuilder
