#pragma once
// Developer measurement of the canvas: the report file of demonstration runs
// and the frame-timing recorder that benchmarks install.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace tavrin::ui {

using MonotonicInstant = std::chrono::steady_clock::time_point;
using MonotonicDuration = std::chrono::steady_clock::duration;

/// Seconds of the host clock (the monotonic clock as a number), the form in
/// which frame completion and presentation times are recorded.
double hostSeconds();

/// Appends lines to the file named by the environment variable
/// "QV_DEMO_REPORT"; does nothing when it is not set or the file cannot be
/// written. Never fails towards the caller.
///
/// Thread safety: any thread. Each line goes out as one write in append mode,
/// so lines written from several threads at once never interleave.
namespace DemoReport {
void append(std::string_view line);
} // namespace DemoReport

/// Frame timing of the canvas while a benchmark has installed one. Normally
/// none is installed and the renderer records nothing.
///
/// Thread safety: main thread only (the renderer's off-thread steps hop to the
/// main thread before touching it).
class CanvasFrameRecorder {
public:
    struct Draw {
        MonotonicInstant start;
        MonotonicDuration drawableWait{};
        MonotonicDuration total{};
    };
    struct Composite {
        struct Stages {
            MonotonicInstant computeStart, computeEnd, resumedOnMain, uploadStart, prepareStart, prepareEnd,
                preparedOnMain;
        };
        MonotonicInstant snapshot;
        MonotonicInstant finished;
        std::int64_t tiles = 0;
        std::optional<Stages> stages;
    };
    struct Presented {
        MonotonicInstant drawStart;
        double presentedHost = 0;
        double completedHost = 0;
    };

    /// The installed recorder or null; the caller keeps it alive while installed.
    static CanvasFrameRecorder* current;

    std::vector<Draw> drawSamples;
    std::vector<Composite> composites;
    std::int64_t skippedFrames = 0;
    std::vector<Presented> presentedSamples;
    std::map<MonotonicInstant, double> completedHosts;

    /// The start of every draw sample, in order.
    std::vector<MonotonicInstant> draws() const;
    /// Appends a presentation, with the frame's completion time when known (else 0).
    void notePresented(MonotonicInstant drawStart, double host);
};

} // namespace tavrin::ui
