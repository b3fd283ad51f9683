#pragma once
// A developer's trace of where the time goes between a pointer sample and the
// paint that shows it. Off unless the environment variable "QV_LATENCY_TRACE"
// names a file; then every stage of every stroke sample is timed, and after
// each stroke the file gets one line per sample and a summary per stage
// (median, 95th percentile and maximum in milliseconds).
//
// Samples are numbered as they arrive. Later stages do not know the sample
// they serve; they carry the number of the newest sample whose paint they
// include, and a sample's stage is the first mark of that stage carrying its
// number or a later one.
//
// Thread safety: any thread; marks go into one list behind a lock.
#include <cstdint>

namespace tavrin::ui::LatencyTrace {

enum class Stage : std::uint8_t {
    received,          ///< the view got the pointer event
    handled,           ///< the tool laid its dabs and the display was told
    compositeStarted,  ///< a composite including it was scheduled
    compositeDone,     ///< its pixels were composited (worker)
    compositeOnMain,   ///< the main thread took the result
    prepared,          ///< its drawable images were made (upload thread)
    installed,         ///< its images were installed on the main thread
    frameEncoded,      ///< a frame including it was handed to the view
    paintStarted,      ///< the view began painting that frame
    paintEnded,        ///< the view finished painting it
    flushed,           ///< the window's contents went to the display
};
inline constexpr int kStageCount = 11;

/// Whether tracing is on (read once).
bool enabled();
/// Numbers a new pointer sample; `eventMillis` is the window system's
/// timestamp of the event (milliseconds, the monotonic clock under X).
/// 0 when tracing is off.
std::uint64_t received(std::uint64_t eventMillis);
/// The newest sample numbered so far (0: none).
std::uint64_t newest();
/// Marks a stage for sample `sample` and every sample before it not yet past it.
void mark(Stage stage, std::uint64_t sample);
/// Writes the samples gathered so far to the file and forgets them; called at
/// the end of a stroke, after its last frame had time to show.
void writeSoon();

} // namespace tavrin::ui::LatencyTrace
