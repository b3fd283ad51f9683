#pragma once
// The Photoshop Color Lookup adjustment: its 3D table arrives as the bytes of
// a table file (sometimes only as the file's name). The reader rebuilds the
// table through the editor's lookup-file reader and says where the result is
// approximate; a table it cannot rebuild, or one named without its data, is
// refused rather than invented.
//
// Thread safety: pure functions; any thread.
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Features/Effects/Adjustments/ColorLookupAdjustment.h"
#include "Features/Effects/Import/ForeignReading.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::effects::EffectsActionMappings {

/// "lookupType", the name ("LUT3DFileName", else "Nm  "), the table bytes
/// "LUT3DFileData" and the device link "profile"; throws ForeignRefusal.
ForeignReading<ColorLookupParameters> colorLookupParameters(const core::ForeignObject& object);
/// The last component of a path with slashes or backslashes; the text itself when it has none.
std::string colorLookupFileName(const std::string& name);
/// Whether the embedded device link holds the same table (same size, every
/// sample within half an 8-bit step); false without bytes.
bool depthIsWitnessed(const std::vector<std::uint8_t>* deviceLink, const ColorLookupTable& table);

namespace Reasons {
std::string colorLookupOutOfRange(double low, double high, double steps);
std::string colorLookupLattice(std::int64_t size, std::int64_t lattice, double steps);
} // namespace Reasons

} // namespace tavrin::effects::EffectsActionMappings
