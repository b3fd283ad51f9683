#pragma once
// How a contribution's view becomes a widget: the application hands the
// chrome one function that builds the widget a view request names (through
// the view factories the packages registered).
//
// Thread safety: main thread only.
#include "Core/Extensibility/ViewRequest.h"

#include <functional>

class QWidget;

namespace tavrin::ui {

/// Builds the widget of a request, or null for the empty view. The caller
/// takes ownership.
using ViewMaker = std::function<QWidget*(const core::ViewRequest&)>;

} // namespace tavrin::ui
