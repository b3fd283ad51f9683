#pragma once
// How a contribution names a view. The core builds no widgets: a panel,
// inspector, settings pane, tool option section, sheet or floating window is
// described by the identifier of its view, and the UI library keeps one view
// factory per identifier (registered by the package that contributes the
// view) that builds the widget from the request and its state.
//
// Thread safety: a plain value; the state is whatever the contributor put in
// and is used on the main thread only.
#include <any>
#include <string>

namespace tavrin::core {

struct ViewRequest {
    /// The view factory's identifier ("layers.panel"); empty: the empty view.
    std::string viewID;
    /// Handed to the factory unchanged (a model object, a parameter binding, …).
    std::any state;

    ViewRequest() = default;
    explicit ViewRequest(std::string viewID, std::any state = {})
        : viewID(std::move(viewID)), state(std::move(state)) {}

    bool isEmpty() const { return viewID.empty(); }
};

} // namespace tavrin::core
