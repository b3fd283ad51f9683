#pragma once
// Float stamps of bitmap brush tips, resampled once per tip and dab size and
// kept in a process-wide cache of 64 MiB, least recently used out first.
//
// Thread safety: stamps are immutable; the cache may be called from any
// thread (its state sits behind one lock, never held while resampling).
#include "Core/Extensibility/BrushStyle.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace tavrin::core {

/// A tip's coverage at one dab size, in the mask's orientation: width × height
/// values in 0 … 1, row-major, top row first.
struct BrushStamp {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<float> values;

    bool operator==(const BrushStamp&) const = default;
};

class BrushStampCache {
public:
    /// Bytes of stamp values the cache keeps before it evicts.
    static constexpr std::int64_t budget = 64ll * 1024 * 1024;

    BrushStampCache() = default;
    BrushStampCache(const BrushStampCache&) = delete;
    BrushStampCache& operator=(const BrushStampCache&) = delete;

    /// The cache the stroke engine uses; lives as long as the process.
    static BrushStampCache& shared();

    /// The stamp of `mask` whose longer side is `diameter` (1 for a diameter
    /// at most 1 or not finite, at most 5000), each side rounded and kept
    /// within 1 … 2048. Never fails.
    std::shared_ptr<const BrushStamp> stamp(const BrushTipMask& mask, float diameter);

    /// For tests: the bytes of values held, and the number of stamps.
    std::int64_t bytes() const;
    std::size_t count() const;
    /// For tests: whether the stamp of the mask id at this size is held.
    bool contains(const std::string& maskID, std::int64_t w, std::int64_t h) const;

    struct Key {
        std::string mask;
        std::int64_t w = 0, h = 0;
        bool operator<(const Key& o) const { return std::tie(mask, w, h) < std::tie(o.mask, o.w, o.h); }
    };

private:
    struct Entry {
        std::shared_ptr<const BrushStamp> stamp;
        std::uint64_t lastUse = 0;
    };
    // Guards the stamps, their recency clock and the byte count; held only
    // for look-up and for insertion with eviction.
    mutable std::mutex lock_;
    std::map<Key, Entry> stamps_;
    std::uint64_t clock_ = 0;
    std::int64_t bytes_ = 0;
};

} // namespace tavrin::core
