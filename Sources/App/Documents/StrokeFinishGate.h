#pragma once
// The one place where quitting, closing, saving, autosaving and the review of
// unsaved documents wait for brush strokes that are still being finished: a
// stroke merges its tiles in the background after the pointer is released and
// only then reaches the history, so any of these operations run meanwhile
// would lose it or write a document without it.
//
// Each wait has a short first limit and, where the caller allows, a longer
// hard limit counted from the same start; when strokes are not taken over in
// time the gate gives up in the safe direction (a quit or close is cancelled
// rather than losing the stroke). Every wait is logged with its reason and
// duration and appended to the demonstration report.
//
// Thread safety: main thread only.
#include "Core/Support/Task.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::core {
class DocumentSession;
}

namespace tavrin::app {

class TavrinDocument;

namespace StrokeFinishGate {

using Duration = std::chrono::steady_clock::duration;
using Instant = std::chrono::steady_clock::time_point;
using Sessions = std::vector<std::shared_ptr<core::DocumentSession>>;

/// Whether anyone waits: the developer flag "QVStrokeFinishWait", default on,
/// read once on first use.
bool enabled();

/// What the gate measures and paces its checks with. The standard one is the
/// monotonic clock and the event loop's timers; tests install one of their own.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Instant now() const = 0;
    /// Suspends the calling task for about `duration`.
    virtual core::Task<void> sleepFor(Duration duration) = 0;
};
/// The clock in use; `install(nullptr)` restores the standard one.
Clock& clock();
void install(Clock* clock);

/// Time between two looks at a finishing session.
inline constexpr Duration checkInterval = std::chrono::milliseconds(5);

/// True when every given session's stroke finished within `timeout`, or,
/// with a hard limit longer than the timeout, within the hard limit counted
/// from the same start. Sessions that are not finishing never delay it; an
/// empty list answers true at once without a log line.
core::Task<bool> wait(Sessions sessions, std::string reason, Duration timeout, std::optional<Duration> hardLimit);

/// `wait` with a hard limit, logging false as an error: the caller then
/// refuses what it was about to do rather than lose the stroke.
core::Task<bool> finished(Sessions sessions, std::string reason, Duration timeout, Duration hardLimit);

/// Starts the wait (hard limit given) and calls `proceed` afterwards on the
/// main thread with its answer; false is also logged as an error, and the
/// caller then refuses what it was about to do.
void afterFinishing(Sessions sessions, std::string reason, Duration timeout, Duration hardLimit,
                    std::function<void(bool)> proceed);

enum class TerminateReply : std::uint8_t { now, later };
/// Whether the program may quit now. With the gate off or no stroke
/// finishing: now. Otherwise later, and `reply` follows once: false when the
/// strokes were not taken over within the hard limit (quitting is cancelled);
/// true when they were and changed no document that had no unsaved changes
/// before; otherwise the answer of `review` for those newly changed documents.
TerminateReply shouldTerminate(std::function<std::vector<TavrinDocument*>()> documents, Duration timeout,
                               Duration hardLimit, std::function<void(bool)> reply,
                               std::function<void(std::function<void(bool)> done)> review);

} // namespace StrokeFinishGate

} // namespace tavrin::app
