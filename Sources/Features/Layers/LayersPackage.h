#pragma once
// The one thing the application takes from the layers library: its feature
// package. The program calls `registerIn` once at start-up, fourth among the
// feature packages (after selection, paint and transform); nothing of the
// library is reachable from the rest of the program except through what that
// call registers.
//
// Thread safety: main thread only, where the registry lives.
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/CoreStrings.h"

namespace tavrin::layers {

struct LayersPackage {
    /// "Layers" (key "layers.package.name").
    static core::LocalizedString displayName();
    /// Registers the library's contributions in their fixed order. Registration
    /// cannot fail: a duplicate identifier is only noted by the registry.
    static void registerIn(core::FeatureRegistry& registry);
};

static_assert(core::FeaturePackage<LayersPackage>);

} // namespace tavrin::layers
