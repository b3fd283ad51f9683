#pragma once
// The command that switches a document into and out of quick mask mode,
// where its selection shows as a coloured overlay to paint on. The mode, its
// history entry and the conversion between selection and mask belong to the
// document session; the command only asks for the other mode and is
// recordable, replaying as a switch of whatever mode the document is in.
//
// Thread safety: main thread only.
namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::app::QuickMaskCommands {

/// "core.quickMask" in "select#save" at order 30.
void registerIn(core::FeatureRegistry& registry);

} // namespace tavrin::app::QuickMaskCommands
