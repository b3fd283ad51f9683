#pragma once
// A Photoshop layer record tells what it holds only through the keys of its
// tagged blocks: these six constant sets tell the kinds apart. Keys are four
// characters, case-sensitive ("hue " ends in a blank).
//
// Thread safety: any thread; each set is built once, on first use.
#include <string>
#include <string_view>
#include <unordered_set>

namespace tavrin::fileio::PSDLayerBuilder {

struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
using KeySet = std::unordered_set<std::string, KeyHash, std::equal_to<>>;

/// "TySh", "tySh": a text layer.
const KeySet& textKeys();
/// "SoLd", "SoLE", "PlLd", "plLd": a smart object.
const KeySet& smartObjectKeys();
/// "SoCo", "GdFl", "PtFl": solid colour, gradient and pattern fill layers.
const KeySet& fillKeys();
/// The 18 blocks of adjustment layers, "CgEd" and "clrL" among them.
const KeySet& adjustmentKeys();
/// "lfx2", "lrFX", "lmfx": layer styles.
const KeySet& effectKeys();
/// "vmsk", "vsms": a vector mask.
const KeySet& vectorMaskKeys();

} // namespace tavrin::fileio::PSDLayerBuilder
