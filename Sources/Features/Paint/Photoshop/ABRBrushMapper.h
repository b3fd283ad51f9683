#pragma once
// Photoshop brushes as tips of the editor's brush library: size, spacing,
// angle, roundness, hardness, per-dab randomisation and the notes of what
// the editor's brushes cannot take over. Nothing is thrown.
//
// The mappings take the read contents by value: a sample image that needs no
// scaling hands its coverage to the tip's mask without a copy.
//
// Thread safety: stateless; any thread.
#include "Core/Painting/BrushLibrary.h"
#include "Features/Paint/Photoshop/ABRReader.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tavrin::paint {

namespace ABRBrushMapper {

struct Result {
    std::vector<core::BrushLibrary::ImportedTip> tips;
    std::int64_t skipped = 0;  ///< samples whose image could not become a mask
};

/// What drives a variation: 0 none, 3 … 5 pen pose, 6 and 7 the stroke direction.
enum class Control : std::uint8_t { off = 0, c1, c2, c3, c4, c5, c6, c7 };

struct Variation {
    Control control = Control::off;
    float jitter = 0;  ///< 0 … 1

    Variation() = default;
    /// From a variation descriptor ("bVTy", "jitter"); none gives no variation.
    explicit Variation(const PSDescriptor* descriptor);
};

/// One tip per sample, in order.
Result legacyTips(ABRContents contents);
/// One tip per preset, then one per sample that no preset uses.
Result modernTips(ABRContents contents);
/// The dynamics of a preset descriptor and whether a pen-pose control drives one of them.
std::pair<core::BrushDynamics, bool> makeDynamics(const PSDescriptor& preset);

} // namespace ABRBrushMapper
} // namespace tavrin::paint
