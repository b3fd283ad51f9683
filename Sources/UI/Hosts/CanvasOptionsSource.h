#pragma once
// What the options bar of a document window reads of that window's canvas
// controller: the effective tool, the tool objects, the tool context, the
// tool-change callback and whether the session or the renderer is busy.
//
// Thread safety: main thread only.
#include "UI/Widgets/OptionsBar.h"

namespace tavrin::ui {

class CanvasController;

class CanvasOptionsSource final : public OptionsBarController {
public:
    explicit CanvasOptionsSource(CanvasController& canvas) : canvas_(canvas) {}

    std::optional<std::string> effectiveToolID() const override;
    core::Tool* tool(const std::string& id) override;
    core::ToolContext& toolContext() override;
    void setOnToolChanged(std::function<void()> callback) override;
    bool isSessionBusy() const override;
    bool isRendererBusy() const override;

private:
    CanvasController& canvas_;
};

} // namespace tavrin::ui
