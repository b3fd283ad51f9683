#pragma once
// The stored data of one layer channel (its 2-byte compression code and the
// compressed rows) turned into its plane: width × height samples of 8 or 16
// bits, rows from the top, 16-bit samples big-endian as in the file. Codes:
// 0 raw, 1 run-length (PackBits rows), 2 ZIP, 3 ZIP with prediction.
//
// A stored range too small for the plane it claims (run-length data expands at
// most 64-fold, ZIP data at most 1,100-fold) is refused before any output is
// allocated, so a small hostile file cannot ask for a huge plane.
//
// Thread safety: pure functions; many may run at once over the same input.
#include "Features/FileIO/PSD/PSDRecords.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tavrin::fileio::PSDDecoder {

/// Exactly width × (depth ÷ 8) × height bytes; empty for an empty plane.
std::vector<std::uint8_t> decodeChannel(std::span<const std::uint8_t> bytes, PSDByteRange range, std::int64_t width,
                                        std::int64_t height, int depth, bool psb);
/// rows × rowBytes bytes from PackBits rows; `reader` stands at the row counts
/// and is left after the last row's packed data.
std::vector<std::uint8_t> decodeRLE(PSDReader& reader, std::int64_t rows, std::int64_t rowBytes, bool psb);
/// Exactly `expected` bytes inflated from the zlib stream in `range`.
std::vector<std::uint8_t> inflate(std::span<const std::uint8_t> bytes, PSDByteRange range, std::int64_t expected);

/// Whether `storedBytes` of data compressed with `compression` can expand to
/// `expected` bytes (×64 for run-length data, ×1,100 for ZIP).
bool plausibleStoredSize(int compression, std::int64_t storedBytes, std::int64_t expected);

} // namespace tavrin::fileio::PSDDecoder
