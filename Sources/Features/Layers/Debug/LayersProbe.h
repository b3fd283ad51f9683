#pragma once
// A developer measurement of the layers panel, switched on by the launch
// argument "-QVLayersP2Probe": while one layer's opacity changes live at 60
// values a second, how much main-thread time the panel costs when that layer
// is the active one (the header follows it) compared with when another layer
// is active (only its row follows). Three rounds of both phases; the results
// go as lines to the report file named by "QV_DEMO_REPORT". Without the
// argument nothing starts and nothing is counted.
//
// Besides the measurement it keeps three counters that the panel feeds while
// the probe is on: the refreshes of the opacity control and of the percent
// field (per document) and the durations of row refreshes.
//
// Thread safety: main thread only, except the ticker's pacing thread, which
// touches nothing but the clock and the main thread's queue.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::layers {

class LayerOutlineController;

namespace LayersPanelProbe {

enum class Body : std::uint8_t { opacityControl, opacityValue };

/// The launch arguments contain "-QVLayersP2Probe" (read once).
bool isRequested();
/// Replaces the launch-argument answer, for tests; none reads the arguments again.
void overrideRequested(std::optional<bool> requested);
/// Forgets the run and the counters, for tests.
void resetForTests();
/// Counts one refresh of `body` for the document while the probe is on.
void noteBody(Body body, const void* document);
std::int64_t bodies(Body body, const void* document);
/// True only during the timed part of a measurement.
bool measuring();
/// Row refresh durations in seconds, appended while `measuring`.
std::vector<double>& rowRefreshDurations();

/// Starts the one run of the process on the controller's document when the
/// probe is requested and no run has started yet.
void startIfRequested(LayerOutlineController& controller);

// ---------------------------------------------------------------- the rules, for tests
/// The changing layer's index among `topLevelCount` layers (at least two) for
/// the setting "QVLayersP2Layer" (0: 10; below 2: 1; capped at count − 2).
int layerIndex(std::int64_t setting, int topLevelCount);
/// Values per phase for "QVLayersP2Seconds" (0: 120; 60 or more: 3600; else at least 30).
int valueCount(double seconds);
/// The phases "QVLayersP2Only" runs: both when unset.
std::vector<std::string> phases(const std::optional<std::string>& only);
/// The element at ceil(f × n) − 1 of the sorted values; −1 for none.
double pct(std::vector<double> values, double fraction);

} // namespace LayersPanelProbe
} // namespace tavrin::layers
