#pragma once
// The one thing the program takes from the transform library: its feature
// package, registered third in the catalogue (after selection and paint).
//
// Thread safety: main thread only, during start-up.
#include "Core/Support/CoreStrings.h"

#include <string_view>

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
    /// "Transform".
    static core::LocalizedString displayName();
    /// The id of the crop tool and of its palette group.
    static constexpr std::string_view cropToolID = "transform.crop";
};

} // namespace tavrin::transform
