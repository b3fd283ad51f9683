#pragma once
// How rendered pixels are written into a tile grid: replacing what is there,
// painted over it, or mixed in by a selection's coverage, and whether the
// transparency lock of a layer keeps the grid's alpha.
//
// Thread safety: plain values; copy and read on any thread.
#include "Core/Model/Selection.h"
#include "Core/Support/Geometry.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace tavrin::core {

enum class RenderBlend : std::uint8_t {
    /// The new pixels replace the old ones.
    replace,
    /// The new pixels are painted over the old ones (source over).
    sourceOver,
    /// The old pixels move towards the new ones by the clip's coverage (all
    /// the way without a clip).
    mixWithSelection,
};

struct RenderOptions {
    RenderBlend blend = RenderBlend::mixWithSelection;
    /// The selection whose coverage weighs `mixWithSelection`.
    std::optional<Selection> clip;
    /// Whether the transparency lock of `layer` keeps the old alpha.
    bool respectTransparencyLock = true;
    /// The layer whose transparency lock is consulted (as it was when the edit began).
    std::optional<LayerID> layer;

    RenderOptions() = default;
    RenderOptions(RenderBlend blend, std::optional<Selection> clip, std::optional<LayerID> layer)
        : blend(blend), clip(std::move(clip)), layer(layer) {}
};

} // namespace tavrin::core
