#include "UI/Hosts/CanvasOptionsSource.h"

#include "Core/Editing/DocumentSession.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasController.h"
#include "UI/Canvas/CanvasView.h"
#include "UI/Canvas/DisplayRenderer.h"

namespace tavrin::ui {

std::optional<std::string> CanvasOptionsSource::effectiveToolID() const
{
    return canvas_.effectiveToolID();
}

core::Tool* CanvasOptionsSource::tool(const std::string& id)
{
    return canvas_.tool(id);
}

core::ToolContext& CanvasOptionsSource::toolContext()
{
    return canvas_;
}

void CanvasOptionsSource::setOnToolChanged(std::function<void()> callback)
{
    canvas_.onToolChanged = std::move(callback);
}

bool CanvasOptionsSource::isSessionBusy() const
{
    return canvas_.session().isBusy();
}

bool CanvasOptionsSource::isRendererBusy() const
{
    const DisplayRenderer* renderer = canvas_.renderer();
    return renderer && (renderer->computing() || renderer->uploadsInFlight() > 0);
}

} // namespace tavrin::ui
