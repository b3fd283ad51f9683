#pragma once

namespace tavrin::core::testing {

/// Whether memory figures mean anything in this build: AddressSanitizer
/// keeps freed memory in quarantine and pads every allocation, and
/// ThreadSanitizer keeps shadow memory and access history beside it.
constexpr bool memoryIsMeasurable()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}

} // namespace tavrin::core::testing
