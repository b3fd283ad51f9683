#include "Core/Testing/TestSupport.h"

#include "Core/Compositing/CompositeSource.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/IO/ImageImporter.h"
#include "Core/IO/ImportedDocument.h"
#include "Core/Jobs/Jobs.h"
#include "Core/Model/DocumentState.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/MainThread.h"
#include "Core/Support/Observation.h"
#include "Core/Support/Pasteboard.h"
#include "Core/Support/SystemInfo.h"
#include "Core/Support/UserDefaults.h"

#include <QDir>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <signal.h>
#include <unistd.h>

namespace tavrin::core {

namespace {

constexpr std::string_view testRunPrefix = "tavdoc-testrun-";

std::string newUuidText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

/// Removes the run folders whose process no longer exists; a live process,
/// our own, or a name that is not ours to read keeps its folder.
void removeTestRunFoldersOfDeadProcesses()
{
    std::error_code error;
    const std::filesystem::path temporary = QDir::tempPath().toStdString();
    std::filesystem::directory_iterator it(temporary, error);
    if (error) return;
    const pid_t own = getpid();
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(testRunPrefix, 0) != 0) continue;
        const std::string rest = name.substr(testRunPrefix.size());
        const std::size_t dash = rest.find('-');
        if (dash == std::string::npos || dash == 0) continue;
        const std::string digits = rest.substr(0, dash);
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        if (digits.size() > 10) continue;
        const long long value = std::stoll(digits);
        if (value > std::numeric_limits<std::int32_t>::max()) continue;
        const auto pid = static_cast<pid_t>(value);
        if (pid == own) continue;
        if (kill(pid, 0) == 0) continue;
        if (errno != ESRCH) continue;
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

std::filesystem::path& runFolderStorage()
{
    static std::filesystem::path folder;
    return folder;
}

void removeRunFolderAtExit()
{
    std::error_code ignored;
    std::filesystem::remove_all(runFolderStorage(), ignored);
}

std::filesystem::path makeRunFolder()
{
    removeTestRunFoldersOfDeadProcesses();
    const std::filesystem::path folder = std::filesystem::path(QDir::tempPath().toStdString()) /
                                         (std::string(testRunPrefix) + std::to_string(getpid()) + "-" +
                                          newUuidText());
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    runFolderStorage() = folder;
    std::atexit(removeRunFolderAtExit);
    return folder;
}

std::shared_ptr<DocumentSession> makeTestSession(DocumentState state, std::shared_ptr<const FeatureRegistry> registry,
                                                 std::string displayName)
{
    if (!registry) registry = std::make_shared<FeatureRegistry>();
    // Each test document keeps its own pool, so probes never share history memory.
    static std::vector<std::unique_ptr<HistoryMemoryPool>> pools;
    pools.push_back(std::make_unique<HistoryMemoryPool>(SystemInfo::physicalMemory()));
    return DocumentSession::make(std::move(state), std::move(registry), std::make_shared<JobCenter>(), nullptr,
                                 std::move(displayName), pools.back().get());
}

RGBABuffer paintedBuffer(PixelSize size, std::pair<std::int64_t, std::int64_t> origin,
                         const std::function<RGBAColor(std::int64_t, std::int64_t)>& paint)
{
    const std::int64_t width = std::max<std::int64_t>(size.width, 0);
    const std::int64_t height = std::max<std::int64_t>(size.height, 0);
    RGBABuffer buffer{PixelRect(origin.first, origin.second, width, height),
                      PixelBuffer<Float4>(static_cast<std::size_t>(width * height))};
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            const RGBAColor c = paint(origin.first + x, origin.second + y);
            buffer.pixels[static_cast<std::size_t>(y * width + x)] = Float4{c.r * c.a, c.g * c.a, c.b * c.a, c.a};
        }
    return buffer;
}

} // namespace

// ---------------------------------------------------------------- settings suites

std::string TestDefaultsFolder::newSuite()
{
    // Guards the one "defaults" folder of the run, made on the first suite.
    static std::mutex lock;
    static std::optional<std::filesystem::path> folder;
    std::lock_guard guard(lock);
    if (!folder) {
        folder = TestSupport::temporaryDirectory() / "defaults";
        std::error_code ignored;
        std::filesystem::create_directories(*folder, ignored);
    }
    return (*folder / ("settings-" + newUuidText())).string();
}

namespace TestSupport {

// ---------------------------------------------------------------- grids

TileGrid grid(PixelSize size, std::pair<std::int64_t, std::int64_t> origin,
              const std::function<RGBAColor(std::int64_t, std::int64_t)>& paint)
{
    return TileGrid(TileFormat::rgba16Float).writing(paintedBuffer(size, origin, paint));
}

TileGrid solid(const RGBAColor& color, const PixelRect& rect)
{
    return grid(PixelSize{rect.width, rect.height}, {rect.x, rect.y},
                [&](std::int64_t, std::int64_t) { return color; });
}

TileGrid mask(PixelSize size, std::pair<std::int64_t, std::int64_t> origin, float fill,
              const std::function<float(std::int64_t, std::int64_t)>& paint)
{
    const std::int64_t width = std::max<std::int64_t>(size.width, 0);
    const std::int64_t height = std::max<std::int64_t>(size.height, 0);
    MaskBuffer buffer{PixelRect(origin.first, origin.second, width, height),
                      std::vector<float>(static_cast<std::size_t>(width * height))};
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x)
            buffer.values[static_cast<std::size_t>(y * width + x)] = paint(origin.first + x, origin.second + y);
    return TileGrid(TileFormat::r16Float, Float4{fill, 0, 0, 0}).writing(buffer);
}

TileGrid rectMask(const PixelRect& rect)
{
    return mask(PixelSize{rect.width, rect.height}, {rect.x, rect.y}, 0, [](std::int64_t, std::int64_t) { return 1.0f; });
}

// ---------------------------------------------------------------- readers and comparisons

PixelList pixels(const TileGrid& grid, const PixelRect& rect)
{
    const RGBABuffer buffer = grid.readRGBA(rect);
    PixelList out(buffer.pixels.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = buffer.pixels[i];
    return out;
}

std::vector<float> values(const TileGrid& grid, const PixelRect& rect) { return grid.readMask(rect).values; }

float maxDifference(const TileGrid& a, const TileGrid& b, const PixelRect& rect)
{
    const PixelList left = pixels(a, rect);
    const PixelList right = pixels(b, rect);
    float largest = 0;
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i)
        for (int c = 0; c < 4; ++c) largest = std::max(largest, std::abs(left[i][c] - right[i][c]));
    return largest;
}

bool bitEqual(const TileGrid& a, const TileGrid& b, const PixelRect& rect) { return maxDifference(a, b, rect) == 0; }

bool sameTiles(const std::optional<TileGrid>& a, const std::optional<TileGrid>& b)
{
    if (!a && !b) return true;
    if (!a || !b) return false;
    if (a->fill() != b->fill()) return false;
    return a->changedTiles(*b).empty();
}

// ---------------------------------------------------------------- composites

PixelList compositePixels(const DocumentState& state, const AdjustmentResolver& resolver,
                          const LayerEffectResolver& effects, const std::optional<PixelRect>& rect,
                          const CompositeSource& source, int level)
{
    CompositeInputs inputs(state);
    inputs.resolver = resolver;
    inputs.effectResolver = effects;
    inputs.skipsEmptyLayers = true;
    inputs.level = std::clamp(level, 0, 4);
    const PixelRect area = rect ? *rect : PixelRect(0, 0, state.canvas.size.width, state.canvas.size.height);
    const RGBABuffer buffer = Compositor::composite(inputs, source, area);
    PixelList out(buffer.pixels.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = buffer.pixels[i];
    return out;
}

PixelList compositePixels(const DocumentState& state, const FeatureRegistry* registry,
                          const std::optional<PixelRect>& rect, const CompositeSource& source, int level)
{
    AdjustmentResolver resolver;
    LayerEffectResolver effects;
    if (registry) {
        for (const auto& [key, type] : registry->adjustments()) resolver.types.emplace(key, type);
        for (const auto& [key, type] : registry->layerEffects()) effects.types.emplace(key, type);
    }
    return compositePixels(state, resolver, effects, rect, source, level);
}

// ---------------------------------------------------------------- files

const std::filesystem::path& temporaryDirectory()
{
    // Made exactly once, also under concurrent first use.
    static const std::filesystem::path folder = makeRunFolder();
    return folder;
}

std::filesystem::path temporaryURL(const std::string& extension, const std::string& prefix)
{
    std::string name = prefix + "-" + newUuidText();
    if (!extension.empty()) name += "." + extension;
    return temporaryDirectory() / name;
}

std::filesystem::path temporaryFolder(const std::string& prefix)
{
    const std::filesystem::path folder = temporaryDirectory() / (prefix + "-" + newUuidText());
    std::filesystem::create_directories(folder);
    return folder;
}

// ---------------------------------------------------------------- registry and settings

std::shared_ptr<FeatureRegistry> registry(const std::vector<PackageRegistration>& packages)
{
    auto result = std::make_shared<FeatureRegistry>();
    for (const PackageRegistration& registerPackage : packages) registerPackage(*result);
    return result;
}

FreshSettings settings()
{
    FreshSettings fresh;
    fresh.defaults = std::make_shared<UserDefaults>(QString::fromStdString(TestDefaultsFolder::newSuite()));
    fresh.store = std::make_shared<SettingsStore>(*fresh.defaults);
    return fresh;
}

std::string settingsSuitePath() { return TestDefaultsFolder::newSuite(); }

// ---------------------------------------------------------------- documents

std::shared_ptr<DocumentSession> document(PixelSize size,
                                          const std::vector<std::pair<std::string, std::optional<RGBAColor>>>& layers,
                                          std::shared_ptr<const FeatureRegistry> registry)
{
    assertMainThread();
    DocumentState state(CanvasInfo(size, ColorProfile::sRGB(), 72), {}, {});
    for (const auto& [name, color] : layers) {
        const LayerNode node(LayerID::make(), name, LayerKind::pixel());
        LayerPixels pixels = LayerPixels::emptyColor();
        if (color) pixels.color = solid(*color, PixelRect(0, 0, size.width, size.height));
        state.insert(node, pixels, LayerTreePosition::top());
    }
    if (!state.layers.empty()) {
        const LayerID top = state.layers.back().id;
        state.activeLayerID = top;
        state.selectedLayerIDs = {top};
        state.activeEditTarget = LayerEditTarget::pixels;
    } else {
        state.activeLayerID.reset();
        state.selectedLayerIDs.clear();
    }
    return makeTestSession(std::move(state), std::move(registry), "Test");
}

Task<std::shared_ptr<DocumentSession>> document(std::filesystem::path contentsOf,
                                                std::shared_ptr<const FeatureRegistry> registry)
{
    QFuture<ImportedDocument> reading = QtConcurrent::run([contentsOf] { return ImageIOImporter::readSync(contentsOf); });
    ImportedDocument imported = co_await reading;
    assertMainThread();
    co_return makeTestSession(documentState(imported), std::move(registry), contentsOf.filename().string());
}

// ---------------------------------------------------------------- input

std::vector<PointerEvent> pointerEvents(PointF from, PointF to, int steps, float pressure, PointerDevice device,
                                        ModifierFlags modifiers)
{
    const int n = std::max(steps, 1);
    std::vector<PointerEvent> events;
    events.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        PointerEvent event;
        event.sample.location = PointF{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
        event.sample.timestamp = static_cast<double>(i) / 120.0;
        event.sample.pressure = pressure;
        event.viewLocation = event.sample.location;
        event.device = device;
        event.modifiers = modifiers;
        event.clickCount = 1;
        events.push_back(event);
    }
    return events;
}

void drag(Tool& tool, ToolContext& context, PointF from, PointF to, int steps, float pressure, ModifierFlags modifiers)
{
    const auto events = pointerEvents(from, to, steps, pressure, PointerDevice::mouse, modifiers);
    tool.pointerDown(events.front(), context);
    for (std::size_t i = 1; i + 1 < events.size(); ++i) tool.pointerDragged(events[i], context);
    tool.pointerUp(events.back(), context);
}

std::shared_ptr<Pasteboard> dragPasteboard(const std::string& name)
{
    auto pasteboard = Pasteboard::named("qv.test.drag." + name);
    pasteboard->clear();
    return pasteboard;
}

DragInfo::DragInfo(PointF location, std::shared_ptr<Pasteboard> pasteboard, void* window, std::shared_ptr<void> source)
    : draggingDestinationWindow(window), draggingLocation(location), draggingSource(std::move(source)),
      pasteboard_(std::move(pasteboard))
{
}

// ---------------------------------------------------------------- observation and main thread

bool invalidates(const std::function<void()>& read, const std::function<void()>& change)
{
    assertMainThread();
    auto flag = std::make_shared<bool>(false);
    withObservationTracking([&] { read(); }, [flag] { *flag = true; });
    change();
    return *flag;
}

Task<std::int64_t> heavyWorkOnMain(std::function<Task<void>()> body)
{
    auto probe = std::make_shared<HeavyWorkProbe>();
    {
        const auto binding = CoreDiagnostics::heavyWorkProbe().bind(probe);
        co_await body();
    }
    co_return probe->incidents();
}

bool isOnMainThread() { return core::isMainThread(); }

// ---------------------------------------------------------------- timing verdicts

namespace Performance {

namespace {
std::string formatted(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
} // namespace

double loadAverage()
{
    double loads[3];
    if (getloadavg(loads, 3) != 3) return std::numeric_limits<double>::infinity();
    return loads[0];
}

std::string loadText() { return formatted("%.2f", loadAverage()); }

bool isAcceptanceRun()
{
    const char* value = std::getenv("QV_ACCEPTANCE");
    return value && std::string_view(value) == "1";
}

bool enforcesReleaseOnlyBudgets() { return isAcceptanceRun(); }

bool enforcesTimeBudgets() { return isAcceptanceRun() || loadAverage() < loadCeiling; }

std::string testHostWatchdogText() { return std::to_string(testHostWatchdogThreshold.count()) + " ms (Test-Host, E59)"; }

std::string releaseOnlySkipReason()
{
    return "Zeitmessung im Debug-Test-Host nicht aussagekräftig (Last " + loadText() + ") – Abnahme mit " +
           "QV_ACCEPTANCE=1 im Release";
}

std::string skipReason()
{
    return "Zeitmessung bei Last " + loadText() + " (Grenze " + formatted("%.0f", loadCeiling) +
           ") nicht aussagekräftig – " + "Abnahme mit QV_ACCEPTANCE=1 im Release";
}

std::string guidelineNote(const std::string& name, double measured, double target, const std::string& runs)
{
    return "RICHTWERT " + name + " (E44/E55, kein Abnahme-Blocker): Median " + formatted("%.1f", measured) +
           " ms gegen " + formatted("%.1f", target) + " ms, alle " + runs + " ms, Last " + loadText();
}

double best(int n, const std::function<double()>& measure)
{
    double result = std::numeric_limits<double>::infinity();
    for (int i = 0; i < std::max(n, 1); ++i) {
        const double value = measure();
        if (value < result) result = value;
    }
    return result;
}

} // namespace Performance

} // namespace TestSupport

} // namespace tavrin::core
