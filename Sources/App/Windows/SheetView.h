#pragma once
// Sheets whose widget the program builds itself (the new-guide and
// rename-snapshot sheets): the view request carries the function that makes
// the widget, so whatever presents the request - a document window's sheet
// or, without a window, a window of its own - gets the finished widget from
// `AppServices::makeView`.
//
// Thread safety: main thread only.
#include "Core/Extensibility/ViewRequest.h"

#include <functional>
#include <string_view>

class QWidget;

namespace tavrin::app::SheetView {

inline constexpr std::string_view viewID = "core.sheet";

/// Makes the sheet's widget, without a parent; called at most once per presentation.
using Builder = std::function<QWidget*()>;

core::ViewRequest request(Builder builder);
/// The widget of a request made by `request`; null for any other request.
QWidget* make(const core::ViewRequest& request);

} // namespace tavrin::app::SheetView
