#pragma once
// Fixtures for probes and automated runs: builders of tile grids and whole
// document sessions, pixel readers and comparisons, composites of a document
// value, a private temporary folder per run (folders of dead runs are swept),
// fresh settings suites, pointer-event sequences and complete drags for
// tools, a named in-process pasteboard for drag and drop, a check that a
// change reaches an observer, a counter of heavy work on the main thread, and
// the verdicts on whether timing measurements mean anything on this machine.
//
// Thread safety: the grid builders, readers, comparisons and composites keep
// no state and run on any thread; `temporaryDirectory` is made once even
// under concurrent first use; `TestDefaultsFolder::newSuite` locks. The
// document builders, `invalidates`, `drag` and `DragInfo` run on the main
// thread.
#include "Core/Color/Color.h"
#include "Core/Compositing/Compositor.h"
#include "Core/Extensibility/InputEvents.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/Task.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::core {

class CompositeSource;
class DocumentSession;
class FeatureRegistry;
class Pasteboard;
class SettingsStore;
class Tool;
class ToolContext;
class UserDefaults;

/// Hands out fresh user-defaults suites inside the run's folder.
namespace TestDefaultsFolder {
/// A new suite: the path of an INI file "settings-<UUID>" in the run's
/// "defaults" folder. Every call gives another one.
std::string newSuite();
} // namespace TestDefaultsFolder

namespace TestSupport {

using PixelList = std::vector<Float4>;

// ---------------------------------------------------------------- grids
/// An RGBA grid painted pixel by pixel (colours premultiplied on the way in).
TileGrid grid(PixelSize size, std::pair<std::int64_t, std::int64_t> origin,
              const std::function<RGBAColor(std::int64_t x, std::int64_t y)>& paint);
/// One colour, premultiplied, over the rectangle; nothing elsewhere.
TileGrid solid(const RGBAColor& color, const PixelRect& rect);
/// A single-channel grid painted pixel by pixel; `fill` everywhere else.
TileGrid mask(PixelSize size, std::pair<std::int64_t, std::int64_t> origin, float fill,
              const std::function<float(std::int64_t x, std::int64_t y)>& paint);
/// 1 inside the rectangle, 0 outside.
TileGrid rectMask(const PixelRect& rect);

// ---------------------------------------------------------------- readers and comparisons
PixelList pixels(const TileGrid& grid, const PixelRect& rect);
std::vector<float> values(const TileGrid& grid, const PixelRect& rect);
/// The largest channel difference over the rectangle (0 for an empty one).
float maxDifference(const TileGrid& a, const TileGrid& b, const PixelRect& rect);
bool bitEqual(const TileGrid& a, const TileGrid& b, const PixelRect& rect);
/// Same tile storage (not merely equal pixels): both absent, or equal fills
/// and no changed tiles.
bool sameTiles(const std::optional<TileGrid>& a, const std::optional<TileGrid>& b);

// ---------------------------------------------------------------- composites
/// The composite of a document value at a level clamped to 0 … 4 over
/// `rect`, or over the whole canvas.
PixelList compositePixels(const DocumentState& state, const AdjustmentResolver& resolver,
                          const LayerEffectResolver& effects, const std::optional<PixelRect>& rect,
                          const CompositeSource& source, int level);
/// The same with the registry's adjustments and layer effects (none without a registry).
PixelList compositePixels(const DocumentState& state, const FeatureRegistry* registry,
                          const std::optional<PixelRect>& rect, const CompositeSource& source, int level);

// ---------------------------------------------------------------- files
/// The run's folder "tavdoc-testrun-<pid>-<UUID>" in the system's temporary
/// folder, made on first use after folders of dead runs were swept, and
/// removed when the process exits.
const std::filesystem::path& temporaryDirectory();
/// A fresh file path in the run's folder ("<prefix>-<UUID>[.<extension>]"); nothing is created.
std::filesystem::path temporaryURL(const std::string& extension, const std::string& prefix);
/// A fresh, created folder in the run's folder; throws the file system's error.
std::filesystem::path temporaryFolder(const std::string& prefix);

// ---------------------------------------------------------------- registry and settings
using PackageRegistration = std::function<void(FeatureRegistry&)>;
/// A new registry filled by the packages in the given order.
std::shared_ptr<FeatureRegistry> registry(const std::vector<PackageRegistration>& packages);
/// The user defaults of a fresh suite together with a settings store on them.
struct FreshSettings {
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<SettingsStore> store;
};
FreshSettings settings();
std::string settingsSuitePath();

// ---------------------------------------------------------------- documents
/// A session of pixel layers (the first entry lowest), each solid in its
/// colour or empty; the topmost is active. Display name "Test".
std::shared_ptr<DocumentSession> document(PixelSize size,
                                          const std::vector<std::pair<std::string, std::optional<RGBAColor>>>& layers,
                                          std::shared_ptr<const FeatureRegistry> registry = nullptr);
/// A session of an image file, read away from the main thread; the file's
/// name is the display name. Throws the importer's error.
Task<std::shared_ptr<DocumentSession>> document(std::filesystem::path contentsOf,
                                                std::shared_ptr<const FeatureRegistry> registry = nullptr);

// ---------------------------------------------------------------- input
/// steps + 1 events (at least two) from `from` to `to`, i/120 s apart.
std::vector<PointerEvent> pointerEvents(PointF from, PointF to, int steps, float pressure = 1,
                                        PointerDevice device = PointerDevice::mouse, ModifierFlags modifiers = 0);
/// Drives the tool through a mouse drag: down, every event between, up.
void drag(Tool& tool, ToolContext& context, PointF from, PointF to, int steps, float pressure = 1,
          ModifierFlags modifiers = 0);
/// The empty named pasteboard "qv.test.drag.<name>".
std::shared_ptr<Pasteboard> dragPasteboard(const std::string& name);

/// What a drop target asks of a drag, answered without a real drag.
class DragInfo {
public:
    DragInfo(PointF location, std::shared_ptr<Pasteboard> pasteboard, void* window = nullptr,
             std::shared_ptr<void> source = nullptr);

    void* draggingDestinationWindow;
    /// Copy (1) by default.
    std::uint64_t draggingSourceOperationMask = 1;
    PointF draggingLocation;
    std::shared_ptr<void> draggingSource;
    std::int64_t draggingSequenceNumber = 1;
    std::int64_t draggingFormation = 0;
    bool animatesToDestination = false;
    std::int64_t numberOfValidItemsForDrop = 1;

    Pasteboard& draggingPasteboard() const { return *pasteboard_; }
    /// Follows `draggingLocation`.
    PointF draggedImageLocation() const { return draggingLocation; }
    /// No image, no spring loading, no promised files.
    const void* draggedImage() const { return nullptr; }
    std::int64_t springLoadingHighlight() const { return 0; }
    std::optional<std::vector<std::string>> namesOfPromisedFilesDropped(const std::filesystem::path&) const
    {
        return std::nullopt;
    }
    void slideDraggedImage(PointF) {}
    void resetSpringLoading() {}
    /// Never calls `block`.
    void enumerateDraggingItems(const std::function<void()>& block) const { (void)block; }

private:
    std::shared_ptr<Pasteboard> pasteboard_;
};

// ---------------------------------------------------------------- observation and main thread
/// Whether running `change` notifies an observable property that `read` read.
bool invalidates(const std::function<void()>& read, const std::function<void()>& change);
/// The heavy-work incidents while `body` runs with a fresh probe bound; the
/// body's error passes on.
Task<std::int64_t> heavyWorkOnMain(std::function<Task<void>()> body);
bool isOnMainThread();

// ---------------------------------------------------------------- timing verdicts
namespace Performance {
inline constexpr double loadCeiling = 8.0;
inline constexpr std::chrono::milliseconds testHostWatchdogThreshold{120};
inline constexpr double testHostPrebuildStepBudgetMs = 20.0;
inline constexpr bool enforcesGuidelines = false;

/// The one-minute load average; infinity when the system gives no three values.
double loadAverage();
std::string loadText();
/// "QV_ACCEPTANCE" is exactly "1".
bool isAcceptanceRun();
bool enforcesReleaseOnlyBudgets();
/// An acceptance run, or a load strictly below the ceiling.
bool enforcesTimeBudgets();
std::string testHostWatchdogText();
std::string releaseOnlySkipReason();
std::string skipReason();
std::string guidelineNote(const std::string& name, double measured, double target, const std::string& runs);
/// The smallest of n (at least 1) measurements; NaN never wins.
double best(int n, const std::function<double()>& measure);
} // namespace Performance

} // namespace TestSupport

} // namespace tavrin::core
