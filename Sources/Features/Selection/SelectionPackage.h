#pragma once
// The selection package: what the selection library contributes to the
// program. The application calls `registerIn` once at start-up, first of the
// feature packages.
//
// Thread safety: main thread only.
namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::selection {

struct SelectionPackage {
    /// Registers the selection tools, then the selection commands and their menu items.
    static void registerIn(core::FeatureRegistry& registry);
    /// The three tool groups (keys M, L, W) and the five selection tools.
    static void registerTools(core::FeatureRegistry& registry);
};

} // namespace tavrin::selection
