#pragma once
// The main thread is the thread of the Qt application object: sessions,
// observable models, controllers and all widgets live there.
//
// Thread safety: any thread.
#include <source_location>

namespace tavrin::core {

/// Whether the caller runs on the application's thread. Before the application
/// object exists (and after it is gone), the process's initial thread counts.
bool isMainThread() noexcept;

/// Checks that the caller runs on the main thread. A failed check is logged at
/// fault level with the calling function; debug builds then abort, release
/// builds carry on after logging.
void assertMainThread(std::source_location where = std::source_location::current()) noexcept;

} // namespace tavrin::core
