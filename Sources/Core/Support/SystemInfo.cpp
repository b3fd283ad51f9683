#include "Core/Support/SystemInfo.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace tavrin::core::SystemInfo {

namespace {
// Reads "<Key>: <n> kB" from a /proc file; 0 when absent.
std::uint64_t procKilobytes(const char* path, const std::string& key)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) == 0 && line.size() > key.size() && line[key.size()] == ':') {
            std::istringstream s(line.substr(key.size() + 1));
            std::uint64_t kb = 0;
            s >> kb;
            return kb * 1024;
        }
    }
    return 0;
}

std::uint64_t cgroupLimit()
{
    for (const char* path : {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
        std::ifstream in(path);
        std::string text;
        if (in >> text && text != "max") {
            try {
                return std::stoull(text);
            } catch (...) {
            }
        }
    }
    return 0;
}
} // namespace

std::uint64_t physicalMemory()
{
    std::uint64_t total = procKilobytes("/proc/meminfo", "MemTotal");
    if (total == 0) {
        long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
        if (pages > 0 && size > 0) total = std::uint64_t(pages) * std::uint64_t(size);
    }
    std::uint64_t limit = cgroupLimit();
    if (limit > 0 && (total == 0 || limit < total)) return limit;
    return total;
}

int activeProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

std::uint64_t physicalFootprint() { return procKilobytes("/proc/self/status", "VmRSS"); }

std::uint64_t availableMemory() { return procKilobytes("/proc/meminfo", "MemAvailable"); }

} // namespace tavrin::core::SystemInfo
