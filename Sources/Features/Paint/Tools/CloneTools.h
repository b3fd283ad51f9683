#pragma once
// The clone stamp copies pixels from a source place to where the user paints;
// the healing brush does the same and then corrects the copied pixels so that
// their colour and brightness match the stroke's surroundings. Alt-click sets
// the source. Aligned, the first stroke after a new source fixes the offset
// and later strokes keep it; not aligned, every stroke starts at the source.
// A crosshair shows where the source is read.
//
// Also the spot healing brush, which needs no source: the painted area is
// refilled from its surroundings when the stroke ends.
//
// Thread safety: main thread only.
#include "Features/Paint/Tools/StrokeToolBase.h"

namespace tavrin::paint {

class CloneToolBase : public StrokeToolBase {
public:
    using StrokeToolBase::StrokeToolBase;

    /// Where the user Alt-clicked last (document pixels, y down).
    const std::optional<core::PointF>& sourcePoint() const { return sourcePoint_; }
    /// The fixed offset of aligned mode: source minus painted position.
    const std::optional<core::PointF>& offset() const { return offset_; }
    /// The offset of the stroke that began last.
    const std::optional<core::PointF>& lastStrokeOffset() const { return lastStrokeOffset_; }
    /// The layer blend mode of the stroke.
    virtual core::LayerBlendMode blendMode() const { return core::LayerBlendMode::normal; }
    /// Whether a stroke into a layer mask is allowed.
    virtual bool supportsMaskTarget() const { return true; }
    /// Whether the source is the composite of all visible layers.
    virtual bool samplesAllLayers() const { return options_.value().sampleAllLayers; }

    bool allowsTemporaryEyedropper() const override { return false; }
    bool handlePointerDownWithoutStroke(const core::PointerEvent& event, core::ToolContext& context) override;
    std::optional<core::BrushStrokeStyle> strokeStyle(const core::PointerEvent& event, const core::StrokeTarget& target,
                                                      core::ToolContext& context) override;
    void strokeDidBegin(const core::PointerEvent& event, core::ToolContext& context) override;
    /// The source crosshair, arms of 8 screen points.
    std::vector<core::OverlayItem> extraOverlay(core::ToolContext& context) override;
    std::optional<core::LocalizedString> accessibilityHint() const override;

private:
    std::optional<core::PointF> sourcePoint_;
    std::optional<core::PointF> offset_;
    std::optional<core::PointF> lastStrokeOffset_;
    std::optional<core::PointF> pendingOffset_;
};

class CloneStampTool final : public CloneToolBase {
public:
    explicit CloneStampTool(core::SettingKey<StrokeOptions> key = PaintSettings::cloneStamp)
        : CloneToolBase(std::move(key))
    {
    }
    StrokeToolFeatures::Flags features() const override { return 0x1435B; }
    /// The options' blend mode; normal for behind and clear.
    core::LayerBlendMode blendMode() const override;
    /// A stroke that samples all layers over more than 7 estimated tiles.
    bool prefersBackgroundFinish() const override;
    core::LocalizedString undoTitle() const override;
    std::string undoSymbol() const override { return "square.on.square.dashed"; }
};

class HealingBrushTool final : public CloneToolBase {
public:
    explicit HealingBrushTool(core::SettingKey<StrokeOptions> key = PaintSettings::healingBrush)
        : CloneToolBase(std::move(key))
    {
    }
    StrokeToolFeatures::Flags features() const override { return 0x141; }
    bool supportsMaskTarget() const override { return false; }
    bool samplesAllLayers() const override { return false; }
    StrokeFinishProcess postProcess(const core::BrushStrokeStyle& style) override;
    void activate(core::ToolContext& context) override;
    core::LocalizedString undoTitle() const override;
    std::string undoSymbol() const override { return "bandage"; }

    /// Set once the healing warm-up has started in this program.
    static bool prewarmStarted;
};

class SpotHealingBrushTool final : public StrokeToolBase {
public:
    explicit SpotHealingBrushTool(core::SettingKey<StrokeOptions> key = PaintSettings::spotHealingBrush)
        : StrokeToolBase(std::move(key))
    {
    }
    StrokeToolFeatures::Flags features() const override { return 0xC041; }
    bool allowsTemporaryEyedropper() const override { return false; }
    /// A neutral grey that only shows the painted area while painting.
    std::optional<core::BrushStrokeStyle> strokeStyle(const core::PointerEvent& event, const core::StrokeTarget& target,
                                                      core::ToolContext& context) override;
    StrokeFinishProcess postProcess(const core::BrushStrokeStyle& style) override;
    void activate(core::ToolContext& context) override;
    core::LocalizedString undoTitle() const override;
    std::string undoSymbol() const override { return "bandage.fill"; }
    std::optional<core::LocalizedString> accessibilityHint() const override;

    /// Set once the spot-fill warm-up has started in this program.
    static bool prewarmStarted;
};

} // namespace tavrin::paint

namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::paint {
/// Registers the clone stamp, healing and dodge groups with their six tools.
void registerRetouchTools(core::FeatureRegistry& registry);
} // namespace tavrin::paint
