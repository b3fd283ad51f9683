#pragma once
// The hook through which recorded strokes find their bitmap tips again: the
// paint package, which owns the brush catalogue, sets `provider` while it
// registers; the action player is handed `lookup()`.
//
// Thread safety: set and called on the main thread only; a function from
// `lookup()` may be passed to other threads but is called on the main thread.
#include "Core/Extensibility/BrushStyle.h"

#include <functional>
#include <memory>
#include <string>

namespace tavrin::core {

namespace BrushMaskSource {

/// Finds a tip mask by its id (upper-case UUID text); none when unknown.
using Provider = std::function<std::shared_ptr<const BrushTipMask>(const std::string& id)>;

/// The installed provider; empty until the paint package registers.
const Provider& provider();
/// Replaces the provider (an empty function removes it).
void setProvider(Provider provider);

/// Empty while no provider is installed. Otherwise a function that asks the
/// provider of the moment it is called, and finds nothing once the provider
/// has been removed.
Provider lookup();

} // namespace BrushMaskSource

} // namespace tavrin::core
