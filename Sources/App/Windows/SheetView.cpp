#include "App/Windows/SheetView.h"

#include <QWidget>

#include <string>

namespace tavrin::app::SheetView {

core::ViewRequest request(Builder builder)
{
    return core::ViewRequest(std::string(viewID), std::move(builder));
}

QWidget* make(const core::ViewRequest& request)
{
    if (request.viewID != viewID) return nullptr;
    const auto* builder = std::any_cast<Builder>(&request.state);
    return builder && *builder ? (*builder)() : nullptr;
}

} // namespace tavrin::app::SheetView
