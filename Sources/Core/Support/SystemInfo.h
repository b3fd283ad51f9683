#pragma once
// Facts about the machine the program runs on.
//
// Thread safety: free functions; use from any thread.
#include <cstdint>

namespace tavrin::core::SystemInfo {

/// Physical memory in bytes: the smaller of MemTotal and the cgroup's memory.max.
std::uint64_t physicalMemory();
/// The number of processors this process may run on.
int activeProcessorCount();
/// Resident memory of this process in bytes (VmRSS), 0 when unknown.
std::uint64_t physicalFootprint();
/// MemAvailable in bytes, 0 when unknown.
std::uint64_t availableMemory();

} // namespace tavrin::core::SystemInfo
