#pragma once
// Readers of 3D colour look-up tables from the text files colour-grading tools
// exchange: Cube, 3DL and the XML look format, told apart by their content,
// never by the file name. Every table comes out red fastest, then green, then
// blue. A damaged file gives a short detail naming what is wrong and never a
// partial table.
//
// Thread safety: pure functions; any thread.
#include "Features/Effects/Adjustments/ColorLookupAdjustment.h"

#include <string>
#include <string_view>
#include <variant>

namespace tavrin::effects::ColorLookupReader {

struct Failure {
    enum class Kind : std::uint8_t { unknownFormat, damaged };
    Kind kind = Kind::unknownFormat;
    /// For `damaged`: what is wrong ("LUT_3D_SIZE", "Mesh", "8 / 27", …).
    std::string detail;
    bool operator==(const Failure&) const = default;
};

using Result = std::variant<ColorLookupTable, Failure>;

/// "<look" anywhere: a look file; else "LUT_3D_SIZE" in any case: Cube; else 3DL.
Result read(std::string_view bytes);
Result cube(std::string_view text);
Result threeDL(std::string_view text);
Result look(std::string_view text);
/// Groups of eight hex digits, each a little-endian float; white space and
/// double quotes between digits are skipped; anything else gives none.
std::optional<std::vector<float>> littleEndianFloats(std::string_view hex);

} // namespace tavrin::effects::ColorLookupReader
