#pragma once
// Dodge, burn and sponge: they lighten, darken or change the saturation of a
// pixel layer where the user paints. While the pointer moves the stroke shows
// a cheap preview (a flat colour in a blend mode that resembles the effect);
// when it ends the tone kernel computes the real result from the layer as it
// was, and the stroke engine blends it in by coverage times exposure times
// the preview weight.
//
// Thread safety: main thread only.
#include "Features/Paint/Engine/ToneBrushProcessor.h"
#include "Features/Paint/Tools/StrokeToolBase.h"

namespace tavrin::paint {

class ToneToolBase : public StrokeToolBase {
public:
    using StrokeToolBase::StrokeToolBase;

    virtual ToneBrushProcessor::Kind kind() const { return ToneBrushProcessor::Kind::dodge; }
    virtual core::RGBAColor previewColor() const { return core::RGBAColor(1, 1, 1, 1); }
    virtual core::LayerBlendMode previewBlend() const { return core::LayerBlendMode::screen; }
    /// How strongly a stroke starting at `location` tones: a Gaussian of the
    /// pixel's luminance around the tone range's centre (1 for the sponge,
    /// off the layer's pixels, or on a transparent pixel).
    virtual double previewWeight(core::PointF location, const core::StrokeTarget& target, core::ToolContext& context);

    StrokeToolFeatures::Flags features() const override { return 0x1C41; }
    std::optional<core::BrushStrokeStyle> strokeStyle(const core::PointerEvent& event, const core::StrokeTarget& target,
                                                      core::ToolContext& context) override;
    StrokeFinishProcess postProcess(const core::BrushStrokeStyle& style) override;
    void activate(core::ToolContext& context) override;
    std::optional<core::LocalizedString> accessibilityHint() const override;

    /// Set once the warm-up of the tone kernel has started in this program.
    static bool prewarmStarted;
};

class DodgeTool final : public ToneToolBase {
public:
    explicit DodgeTool(core::SettingKey<StrokeOptions> key = PaintSettings::dodge) : ToneToolBase(std::move(key)) {}
    core::LocalizedString undoTitle() const override;
    std::string undoSymbol() const override { return "sun.max"; }
};

class BurnTool final : public ToneToolBase {
public:
    explicit BurnTool(core::SettingKey<StrokeOptions> key = PaintSettings::burn) : ToneToolBase(std::move(key)) {}
    ToneBrushProcessor::Kind kind() const override { return ToneBrushProcessor::Kind::burn; }
    core::RGBAColor previewColor() const override { return core::RGBAColor(0, 0, 0, 1); }
    core::LayerBlendMode previewBlend() const override { return core::LayerBlendMode::multiply; }
    core::LocalizedString undoTitle() const override;
    std::string undoSymbol() const override { return "moon"; }
};

class SpongeTool final : public ToneToolBase {
public:
    explicit SpongeTool(core::SettingKey<StrokeOptions> key = PaintSettings::sponge) : ToneToolBase(std::move(key)) {}
    ToneBrushProcessor::Kind kind() const override { return ToneBrushProcessor::Kind::sponge; }
    /// Red when saturating, mid grey when desaturating.
    core::RGBAColor previewColor() const override;
    core::LayerBlendMode previewBlend() const override { return core::LayerBlendMode::saturation; }
    StrokeToolFeatures::Flags features() const override { return 0x2441; }
    core::LocalizedString undoTitle() const override;
    std::string undoSymbol() const override { return "paintpalette"; }
};

} // namespace tavrin::paint
