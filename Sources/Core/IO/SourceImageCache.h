#pragma once
// The process-wide cache of decoded, upright source pictures.
//
// Thread safety: any thread (see SourceImageCache).
#include "Core/Model/DocumentSources.h"

#include <QImage>

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace tavrin::core {

/// The process-wide cache of decoded, upright source pictures, with a byte
/// budget and least-recently-used eviction by a logical clock.
///
/// A picture is a premultiplied QImage (RGBA8888 for sources of up to 8 bits
/// per sample, RGBA64 for deeper ones, RGBA32FPx4 for floating-point ones)
/// carrying the file's RGB colour space (sRGB when it has none).
///
/// Thread safety: any thread. Decoding happens outside the lock, so two threads
/// that miss the same source both decode it; the later store wins.
class SourceImageCache {
public:
    /// The instance of the process, made on first use with defaultLimit().
    static SourceImageCache& shared();
    /// One eighth of the physical memory, at least 256 MiB; computed once.
    static std::int64_t defaultLimit();

    explicit SourceImageCache(std::int64_t limit);
    SourceImageCache(const SourceImageCache&) = delete;
    SourceImageCache& operator=(const SourceImageCache&) = delete;

    /// The decoded, upright picture; none when the bytes cannot be decoded.
    /// A hit returns the stored picture (same image data) without decoding.
    std::optional<QImage> image(const DocumentSource& source);


private:
    struct Entry {
        QImage image;
        std::int64_t bytes = 0;
        std::uint64_t lastUse = 0;
    };
    struct State {
        std::unordered_map<SourceID, Entry> entries;
        std::int64_t bytes = 0;
        std::uint64_t clock = 0;  // wraps around
        std::int64_t limit = 0;
    };

    // Guards `state_`: the cache is shared by the main thread and by the
    // background work of edits and jobs. Held for lookups, stores and eviction
    // only, never while decoding.
    std::mutex mutex_;
    State state_;
};

} // namespace tavrin::core
