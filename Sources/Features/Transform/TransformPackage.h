#pragma once
// The one thing the program takes from the transform library: its feature
// package, registered third in the catalogue (after selection and paint).
//
// Thread safety: main thread only, during start-up.
namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::transform {

struct TransformPackage {
    TransformPackage() = delete;
    /// Adds the package's contributions to the registry. The transform
    /// operations, limits and settings need no registration; the tools and
    /// commands that use them register here.
    static void registerIn(core::FeatureRegistry& registry);
};

} // namespace tavrin::transform
