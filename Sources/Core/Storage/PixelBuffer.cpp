#include "Core/Storage/PixelBuffer.h"

#include "Core/Storage/Internal/TileGridDetail.h"
#include "Core/Support/SystemInfo.h"

#include <mutex>
#include <new>

namespace tavrin::core::PixelMemory {

namespace {

constexpr std::align_val_t kAlignment{64};
// Blocks from this size on are rounded to whole 2 MiB pages and kept for reuse
// when freed: a fresh block of that size costs a page fault per page and the
// kernel's zeroing of it before a single pixel is written, which made reading
// a layer into a new buffer several times slower than copying the same bytes.
constexpr std::size_t kLarge = std::size_t(8) << 20;
constexpr std::size_t kPage = std::size_t(2) << 20;
constexpr std::size_t kMaxBlocks = 8;

struct Store {
    // Guards the list and its byte total; held only to push or pop.
    std::mutex lock;
    std::vector<std::pair<void*, std::size_t>> blocks;
    std::size_t bytes = 0;
};

Store& store()
{
    static Store* s = new Store; // never destroyed: buffers may die during exit
    return *s;
}

std::size_t storeLimit()
{
    static const std::size_t limit = [] {
        const std::uint64_t memory = SystemInfo::physicalMemory();
        const std::uint64_t cap = std::uint64_t(512) << 20;
        return std::size_t(memory == 0 ? cap / 4 : std::min(cap, memory / 16));
    }();
    return limit;
}

std::size_t rounded(std::size_t bytes) { return bytes < kLarge ? bytes : (bytes + kPage - 1) / kPage * kPage; }

} // namespace

void* allocate(std::size_t bytes)
{
    bytes = rounded(std::max<std::size_t>(bytes, 1));
    if (bytes >= kLarge) {
        Store& s = store();
        std::lock_guard lock(s.lock);
        for (std::size_t i = 0; i < s.blocks.size(); ++i) {
            if (s.blocks[i].second != bytes) continue;
            void* block = s.blocks[i].first;
            s.blocks.erase(s.blocks.begin() + std::ptrdiff_t(i));
            s.bytes -= bytes;
            return block;
        }
    }
    void* block = ::operator new(bytes, kAlignment);
    if (bytes >= kLarge) tiledetail::adviseHugePages(block, bytes);
    return block;
}

void release(void* block, std::size_t bytes) noexcept
{
    if (!block) return;
    bytes = rounded(std::max<std::size_t>(bytes, 1));
    if (bytes >= kLarge) {
        Store& s = store();
        std::lock_guard lock(s.lock);
        if (s.bytes + bytes <= storeLimit()) {
            if (s.blocks.size() >= kMaxBlocks) {
                // The oldest block makes room.
                ::operator delete(s.blocks.front().first, kAlignment);
                s.bytes -= s.blocks.front().second;
                s.blocks.erase(s.blocks.begin());
            }
            try {
                s.blocks.emplace_back(block, bytes);
                s.bytes += bytes;
                return;
            } catch (...) {
            }
        }
    }
    ::operator delete(block, kAlignment);
}

std::int64_t releaseCachedBlocks() noexcept
{
    std::vector<std::pair<void*, std::size_t>> blocks;
    std::size_t bytes = 0;
    {
        Store& s = store();
        std::lock_guard lock(s.lock);
        std::swap(blocks, s.blocks);
        std::swap(bytes, s.bytes);
    }
    for (auto& [block, size] : blocks) ::operator delete(block, kAlignment);
    return std::int64_t(bytes);
}

std::int64_t cachedBytes() noexcept
{
    Store& s = store();
    std::lock_guard lock(s.lock);
    return std::int64_t(s.bytes);
}

} // namespace tavrin::core::PixelMemory
