#pragma once
// The rectangle, ellipse and line tools: one class whose kind decides the
// shape. While the user drags, the tool previews a dashed outline and the
// snap lines it snaps to; on release it adds a named shape layer above the
// active layer in one history entry. Shift constrains, Alt draws a rectangle
// or ellipse from its centre, Meta turns snapping off.
//
// Thread safety: main thread only.
#include "Features/Text/Model/ShapeLayerModel.h"
#include "Features/Text/Tools/ShapeToolOptions.h"

#include "Core/Color/Color.h"
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/Model/DocumentState.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::text {

/// The options object the three shape tools of one registration share.
struct SharedShapeOptions {
    std::shared_ptr<ShapeToolOptions> value = std::make_shared<ShapeToolOptions>();
};

class ShapeTool final : public core::Tool {
public:
    ShapeTool(ShapeLayerModel::Kind kind, std::shared_ptr<ShapeToolOptions> options);
    ~ShapeTool() override;

    void activate(core::ToolContext& context) override;
    void deactivate(core::ToolContext& context) override;
    void pointerDown(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerDragged(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerUp(const core::PointerEvent& event, core::ToolContext& context) override;
    void flagsChanged(core::ModifierFlags modifiers, core::ToolContext& context) override;
    void cancel(core::ToolContext& context) override;
    std::vector<core::OverlayItem> overlay(core::ToolContext& context) override;
    QCursor cursor(core::ToolContext& context) override;
    core::ViewRequest optionsView(core::ToolContext& context) override;
    std::vector<core::ToolOptionsGroup> optionsGroups(core::ToolContext& context) override;
    std::optional<core::LocalizedString> accessibilityHint() const override;

    ShapeLayerModel::Kind kind() const { return kind_; }
    const std::shared_ptr<ShapeToolOptions>& options() const { return options_; }
    const std::vector<core::SnapLine>& snapLines() const { return snapLines_; }
    bool isDragging() const { return start_.has_value(); }
    /// True while shapes wait to be added or one is being added.
    bool isCreating() const;

    /// The model of a drag between two (snapped) document points, or none
    /// when it is too small. A rectangle or ellipse without fill and stroke
    /// is still a model (it is previewed, never created).
    std::optional<ShapeLayerModel> model(core::PointF from, core::PointF to, core::ModifierFlags modifiers,
                                         core::RGBAColor foreground, core::RGBAColor background) const;
    /// Stores the options and queues the edit that adds the layer; returns at once.
    void create(const ShapeLayerModel& model, core::ToolContext& context);
    /// The base, a space and one more than the largest number any layer
    /// (at any depth) carries after that prefix; 1 when none does.
    static std::string numberedName(const std::string& base, const core::DocumentState& state);

    /// The creations in drawing order, shared with the task that runs them.
    struct CreateQueue;

private:
    struct Snapped {
        core::PointF from, to;
        std::vector<core::SnapLine> lines;
    };
    Snapped snapped(core::PointF end, core::ModifierFlags modifiers) const;
    std::optional<ShapeLayerModel> lineModel(core::PointF from, core::PointF to, core::ModifierFlags modifiers,
                                             core::RGBAColor foreground, core::RGBAColor background) const;
    void endDrag(core::ToolContext& context);

    ShapeLayerModel::Kind kind_;
    std::shared_ptr<ShapeToolOptions> options_;
    std::optional<core::PointF> start_;
    std::optional<core::PointF> current_;
    core::ModifierFlags modifiers_ = 0;
    core::SnapEngine snapEngine_;
    std::vector<core::SnapLine> snapLines_;
    bool restored_ = false;
    std::shared_ptr<CreateQueue> pending_;
};

} // namespace tavrin::text
