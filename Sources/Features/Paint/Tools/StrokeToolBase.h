#pragma once
// The base of every brush-family tool: pointer events become a stroke of the
// core stroke engine painted with the tool's options, Meta+Alt-drag sets size
// and hardness, the bracket keys step them, the number keys set opacity (with
// Shift, flow), Alt alone hands over to the eyedropper, and the brush circle
// follows the pointer. A subclass says which options it uses and how its
// stroke paints.
//
// Also the number-key and bracket-key readers the other paint tools share.
//
// Thread safety: main thread only.
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/Imaging/Image.h"
#include "Core/Model/DocumentState.h"
#include "Features/Paint/Model/PaintOptions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

namespace tavrin::paint {

/// The options a stroke tool uses, as bits.
namespace StrokeToolFeatures {
using Flags = std::uint32_t;
inline constexpr Flags hardness = 0x1;
inline constexpr Flags flow = 0x2;
inline constexpr Flags smoothing = 0x4;
inline constexpr Flags opacity = 0x8;
inline constexpr Flags blendMode = 0x10;
inline constexpr Flags behindAndClear = 0x20;
inline constexpr Flags pressure = 0x40;
inline constexpr Flags eraserKind = 0x80;
inline constexpr Flags aligned = 0x100;
inline constexpr Flags sampleLayers = 0x200;
inline constexpr Flags exposure = 0x400;
inline constexpr Flags toneRange = 0x800;
inline constexpr Flags protectTones = 0x1000;
inline constexpr Flags spongeMode = 0x2000;
inline constexpr Flags spacing = 0x4000;
inline constexpr Flags spotType = 0x8000;
inline constexpr Flags brushLike = 0x10000;
} // namespace StrokeToolFeatures

/// Number keys to a percentage: one digit d gives d × 10 %, 0 gives 100 %,
/// a second digit within 0.6 s (same Shift state) gives a two-digit percentage.
struct DigitEntry {
    struct Pending {
        int digit = 0;
        double time = 0;
        bool shift = false;
    };
    struct Result {
        double fraction = 0;
        bool shift = false;
    };
    std::optional<Pending> last;

    /// The digit of an X11 key code of the main-row or keypad digits, or none.
    static std::optional<int> digit(std::uint16_t keyCode);
    /// None when Meta, Alt or Ctrl is held or the key is no digit key.
    std::optional<Result> value(const core::KeyEvent& event, double now);
};

/// Bracket keys to a size or hardness step.
namespace BrushKeys {
struct Step {
    bool larger = false;
    bool hardness = false;
    bool operator==(const Step&) const = default;
};
/// None when Meta or Ctrl is held (Alt is allowed: some layouts type
/// brackets with it) or the key is no bracket key.
std::optional<Step> step(const core::KeyEvent& event);
} // namespace BrushKeys

/// What reworks a finished stroke: from the painted layer, the layer as it was
/// before the stroke and the stroke's coverage (all on the canvas, y up) it
/// makes the image the stroke engine blends in by coverage times opacity.
/// Called off the main thread.
using StrokeFinishProcess = std::function<core::Image(const core::Image& painted, const core::Image& original,
                                                      const core::Image& mask, const core::FilterRenderContext&)>;

class StrokeToolBase : public core::Tool {
public:
    explicit StrokeToolBase(core::SettingKey<StrokeOptions> settingsKey);

    // ---------------------------------------------------------- what subclasses say
    virtual StrokeToolFeatures::Flags features() const { return 0; }
    virtual bool allowsTemporaryEyedropper() const { return true; }
    virtual core::LocalizedString undoTitle() const;
    virtual std::string undoSymbol() const { return "paintbrush.pointed"; }
    virtual bool usesHardEdge() const { return false; }
    /// The style of a stroke on `target`, or none to paint nothing.
    virtual std::optional<core::BrushStrokeStyle> strokeStyle(const core::PointerEvent& event,
                                                              const core::StrokeTarget& target,
                                                              core::ToolContext& context);
    /// What reworks the stroke's result; none for plain strokes. A stroke
    /// with one always finishes in the background.
    virtual StrokeFinishProcess postProcess(const core::BrushStrokeStyle&) { return nullptr; }
    /// Whether a stroke without a post-process should still finish in the background.
    virtual bool prefersBackgroundFinish() const { return false; }
    /// True when the subclass used the click itself.
    virtual bool handlePointerDownWithoutStroke(const core::PointerEvent&, core::ToolContext&) { return false; }
    virtual std::vector<core::OverlayItem> extraOverlay(core::ToolContext&) { return {}; }
    virtual void strokeDidBegin(const core::PointerEvent&, core::ToolContext&) {}
    /// The option bar's features: without hardness, flow and smoothing for a hard edge.
    virtual StrokeToolFeatures::Flags barFeatures() const;

    /// A style from the current options and the features.
    core::BrushStrokeStyle makeStyle(core::StrokeSource source, core::StrokeMode mode,
                                     core::LayerBlendMode blendMode) const;
    /// Mask of the layer when the document edits masks or the layer is an
    /// adjustment or group with a mask; else the layer's pixels.
    static core::StrokeTarget strokeTarget(const core::LayerID& layer, const core::DocumentState& state);

    // ---------------------------------------------------------- Tool
    void activate(core::ToolContext& context) override;
    void deactivate(core::ToolContext& context) override;
    void pointerDown(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerDragged(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerUp(const core::PointerEvent& event, core::ToolContext& context) override;
    void pointerMoved(const core::PointerEvent& event, core::ToolContext& context) override;
    bool keyDown(const core::KeyEvent& event, core::ToolContext& context) override;
    void flagsChanged(core::ModifierFlags modifiers, core::ToolContext& context) override;
    void cancel(core::ToolContext& context) override;
    std::vector<core::OverlayItem> overlay(core::ToolContext& context) override;
    core::ViewRequest optionsView(core::ToolContext& context) override;
    std::vector<core::ToolOptionsGroup> optionsGroups(core::ToolContext& context) override;
    std::optional<core::LocalizedString> accessibilityHint() const override;

    ToolOptionsStore<StrokeOptions>& options() { return options_; }
    bool isStroking() const { return bool(stroke_); }
    const core::TileCoordSet& estimatedTiles() const { return estimatedTiles_; }
    /// The seconds clock the number keys are timed with; tests replace it.
    std::function<double()> uptime;

protected:
    void finishStroke(core::ToolContext& context, bool background);
    void noteStrokePoint(core::PointF point, const core::PixelRect& canvas);
    void applyDigit(const DigitEntry::Result& result, core::ToolContext& context);

    ToolOptionsStore<StrokeOptions> options_;
    std::shared_ptr<core::StrokeSession> stroke_;
    StrokeFinishProcess strokePostProcess_;
    std::optional<core::PointF> hover_;
    core::ModifierFlags modifiers_ = 0;
    struct TipDrag {
        core::PointF view;
        core::PointF center;
        double size = 0;
        double hardness = 0;
    };
    std::optional<TipDrag> tipDrag_;
    DigitEntry digits_;
    core::TileCoordSet estimatedTiles_;
    std::optional<core::PointF> lastEstimatePoint_;
    /// Lives as long as the tool: a background finish reports its error
    /// through the context only while the tool (and so its canvas) exists.
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

} // namespace tavrin::paint
