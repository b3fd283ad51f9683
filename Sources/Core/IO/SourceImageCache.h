#pragma once
// The process-wide cache of decoded, upright source pictures.
//
// Thread safety: any thread (see SourceImageCache).
#include "Core/Model/DocumentSources.h"
#include "Core/Support/BudgetedCache.h"

#include <QImage>

#include <cstdint>
#include <optional>

namespace tavrin::core {

/// The process-wide cache of decoded, upright source pictures, with a byte
/// budget and least-recently-used eviction; a single picture larger than the
/// whole budget is still kept until the next one comes.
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
    BudgetedCache<SourceID, QImage> cache_;
};

} // namespace tavrin::core
