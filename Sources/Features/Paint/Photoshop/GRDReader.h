#pragma once
// Photoshop gradient files (.grd, "8BGR" version 5): the custom gradients of
// the file's gradient list as gradient definitions; noise gradients are
// counted, not read. Entries that lack what a gradient needs are left out.
//
// Thread safety: stateless; any thread.
#include "Features/Paint/Model/GradientDefinition.h"
#include "Features/Paint/Photoshop/PSDescriptor.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tavrin::paint::GRDReader {

struct Result {
    std::vector<GradientDefinition> gradients;
    std::int64_t skippedNoiseGradients = 0;
};

/// Throws PSReadError for another kind of file, another version, a damaged
/// descriptor, or a file without any gradient.
Result readAll(std::span<const std::uint8_t> data);

} // namespace tavrin::paint::GRDReader
