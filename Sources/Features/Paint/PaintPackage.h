#pragma once
// The paint package: what the paint library contributes to the program. The
// application calls `registerIn` once at start-up, after the selection package.
//
// Thread safety: main thread only.
#include <array>
#include <string_view>

namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::paint {

struct PaintPackage {
    /// The paint tools, in palette order.
    static const std::array<std::string_view, 4>& toolIDs();
    /// Installs the brush-mask hook and registers the paint tool groups, tools,
    /// commands and the four presets panels.
    static void registerIn(core::FeatureRegistry& registry);
};

} // namespace tavrin::paint
