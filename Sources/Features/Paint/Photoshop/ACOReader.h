#pragma once
// Photoshop swatch files (.aco): named colours converted into the editor's
// colours and tagged with the space they were stored in. A version 2
// section, when readable, wins over the version 1 section before it.
//
// Thread safety: stateless; any thread.
#include "Core/Color/Color.h"
#include "Features/Paint/Photoshop/PSDescriptor.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavrin::paint {

namespace ACOReader {
/// The colour spaces of swatch files, by their stored codes.
enum class Space : std::uint8_t { rgb = 0, hsb = 1, cmyk = 2, lab = 7, grayscale = 8, wideCMYK = 9 };
std::optional<Space> space(std::int64_t code);
} // namespace ACOReader

struct PSSwatchColor {
    std::string name;  ///< empty for colours of a version 1 section
    core::RGBAColor color;
    ACOReader::Space space = ACOReader::Space::rgb;  ///< rgb also for unknown codes

    bool operator==(const PSSwatchColor&) const = default;
};

namespace ACOReader {
/// A non-empty list of colours in file order; throws PSReadError otherwise.
std::vector<PSSwatchColor> read(std::span<const std::uint8_t> data);
} // namespace ACOReader

} // namespace tavrin::paint
