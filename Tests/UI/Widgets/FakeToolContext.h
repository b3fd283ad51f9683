#pragma once
// A tool context for chrome tests: the tools there only describe their
// option groups, so no canvas service is present.
#include "Core/Extensibility/ToolProtocols.h"

#include <stdexcept>

namespace tavrin::ui::fakes {

class FakeToolContext : public core::ToolContext {
public:
    core::DocumentEditing& document() override { throw std::logic_error("no document"); }
    core::ColorState& colors() override { throw std::logic_error("no colours"); }
    core::ViewportModel& viewport() override { throw std::logic_error("no viewport"); }
    core::SettingsStore& settings() override { throw std::logic_error("no settings"); }
    core::FeatureRegistry& registry() override { throw std::logic_error("no registry"); }
    void setNeedsOverlayUpdate() override {}
    std::shared_ptr<core::StrokeSession> beginStroke(const core::BrushStrokeStyle&, const core::StrokeTarget&) override
    {
        throw std::logic_error("no strokes");
    }
    void setPreview(const std::optional<core::LayerPreview>&, const core::LayerID&) override {}
    core::PointF documentPoint(core::PointF viewPoint) override { return viewPoint; }
    core::PointF viewPoint(core::PointF documentPoint) override { return documentPoint; }
    void showCanvasAccessory(const core::ViewRequest&, const core::RectF&) override {}
    void removeCanvasAccessory(const std::string&) override {}
    void showHUD(const core::LocalizedString&) override {}
    void report(const std::exception&) override {}
    void pushTemporaryTool(const std::string&) override {}
    void popTemporaryTool() override {}
    core::Task<void> perform(std::string) override { co_return; }
};

} // namespace tavrin::ui::fakes
