#pragma once
// Marks where work made on one thread is handed to another through a queue the
// race detector cannot see into (Qt's thread pool and event queue lock with
// futex calls inside an uninstrumented library). Under ThreadSanitizer the
// hand-off becomes a release on the sending side and an acquire on the
// receiving side, keyed by the object handed over, so everything written before
// the hand-off is ordered before what the receiver does, and real races on the
// receiving thread are still reported. Elsewhere both calls compile to nothing.

#if defined(__SANITIZE_THREAD__)
#define TAVRIN_THREAD_HANDOFF_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAVRIN_THREAD_HANDOFF_CHECKED 1
#endif
#endif

#if defined(TAVRIN_THREAD_HANDOFF_CHECKED)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace tavrin::core::detail {

/// Called by the sending thread after the last write to what it hands over.
inline void handingOver([[maybe_unused]] const void* key) noexcept
{
#if defined(TAVRIN_THREAD_HANDOFF_CHECKED)
    __tsan_release(const_cast<void*>(key));
#endif
}

/// Called by the receiving thread before the first read of what it took over.
inline void tookOver([[maybe_unused]] const void* key) noexcept
{
#if defined(TAVRIN_THREAD_HANDOFF_CHECKED)
    __tsan_acquire(const_cast<void*>(key));
#endif
}

} // namespace tavrin::core::detail
