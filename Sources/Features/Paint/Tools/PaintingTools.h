#pragma once
// The three plain painting tools: the brush paints the foreground colour with
// a soft or shaped tip, the pencil with a hard edge, and the eraser removes
// pixels, or paints the background colour where pixels may not be removed
// (a transparency-locked layer, a mask).
//
// Thread safety: main thread only.
#include "Features/Paint/Tools/StrokeToolBase.h"

namespace tavrin::paint {

class BrushTool final : public StrokeToolBase {
public:
    explicit BrushTool(core::SettingKey<StrokeOptions> key = PaintSettings::brush) : StrokeToolBase(std::move(key)) {}
    StrokeToolFeatures::Flags features() const override { return 0x1407F; }
    std::optional<core::BrushStrokeStyle> strokeStyle(const core::PointerEvent& event, const core::StrokeTarget& target,
                                                      core::ToolContext& context) override;
};

class PencilTool final : public StrokeToolBase {
public:
    explicit PencilTool(core::SettingKey<StrokeOptions> key = PaintSettings::pencil) : StrokeToolBase(std::move(key)) {}
    StrokeToolFeatures::Flags features() const override { return 0x78; }
    bool usesHardEdge() const override { return true; }
    core::LocalizedString undoTitle() const override;
    std::string undoSymbol() const override { return "pencil"; }
    std::optional<core::BrushStrokeStyle> strokeStyle(const core::PointerEvent& event, const core::StrokeTarget& target,
                                                      core::ToolContext& context) override;
};

class EraserTool final : public StrokeToolBase {
public:
    explicit EraserTool(core::SettingKey<StrokeOptions> key = PaintSettings::eraser) : StrokeToolBase(std::move(key)) {}
    StrokeToolFeatures::Flags features() const override { return 0x140CF; }
    /// The bar keeps hardness, flow and smoothing for a pencil-kind eraser too.
    StrokeToolFeatures::Flags barFeatures() const override { return 0x140CF; }
    bool usesHardEdge() const override { return options_.value().eraserKind == EraserKind::pencil; }
    core::LocalizedString undoTitle() const override;
    std::string undoSymbol() const override { return "eraser"; }
    std::optional<core::BrushStrokeStyle> strokeStyle(const core::PointerEvent& event, const core::StrokeTarget& target,
                                                      core::ToolContext& context) override;
};

} // namespace tavrin::paint
