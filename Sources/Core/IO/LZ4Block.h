#pragma once
// LZ4 in the block framing that documents store their compressed tiles in; the
// framing is part of the package format, so packages written elsewhere open here.
//
// A stream is a run of blocks, each opened by a four-byte tag:
//   "bv41" decoded size (u32 LE), encoded size (u32 LE), one LZ4 block
//   "bv4-" size (u32 LE), the bytes stored as they are
//   "bv4$" end of stream (nothing follows)
// The writer cuts the input into 64 KiB blocks compressed independently and
// stores a block as it is when compressing does not make it smaller. The reader
// also accepts streams whose blocks refer back into the previous 64 KiB of
// output, which other writers of this framing produce.
//
// Thread safety: pure functions; use from any thread.
#include "Core/Support/Error.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavrin::core::LZ4Block {

/// Input bytes per block written.
inline constexpr std::size_t blockSize = 64 * 1024;

/// A stream that is damaged, truncated or decodes to more than allowed.
class FormatError : public Error {
public:
    using Error::Error;
};

/// Compresses `input` into a framed stream. Never fails; an empty input gives
/// the end tag alone.
std::vector<std::uint8_t> compress(std::span<const std::uint8_t> input);

/// The longest stream `compress` can make of `inputSize` bytes: a block is
/// only stored compressed when that is shorter than storing it as it is.
std::size_t compressBound(std::size_t inputSize);

/// `compress` straight into `out`, which must hold compressBound(input.size())
/// bytes; answers the length of the stream. Nothing is copied on the way.
std::size_t compressInto(std::span<const std::uint8_t> input, std::span<std::uint8_t> out);

/// Decodes a framed stream. Throws FormatError when the stream is damaged or
/// truncated, when bytes follow the end tag, or when it would decode to more
/// than `maxDecodedSize` bytes; memory beyond that bound is never allocated.
std::vector<std::uint8_t> decompress(std::span<const std::uint8_t> stream, std::size_t maxDecodedSize);

/// Decodes a framed stream straight into `out`, which bounds the decoded size;
/// answers the number of bytes written. Throws FormatError as `decompress`.
std::size_t decompressInto(std::span<const std::uint8_t> stream, std::span<std::uint8_t> out);

} // namespace tavrin::core::LZ4Block
