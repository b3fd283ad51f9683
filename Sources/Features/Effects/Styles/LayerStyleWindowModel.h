#pragma once
// The state behind the layer style window: on one layer, the switch and the
// record of each of the four styles and the layer's fill opacity. Every real
// change is written into the layer at once through one interactive edit
// (opening writes once already), so the canvas follows; `confirm` makes it
// all one "Layer Style" history entry, `cancel` puts the document back as it
// was before the window's first write.
//
// Stored records are read as the styles read them (older versions migrated,
// newer ones refused). A record that cannot be read opens at its style's
// defaults, but the stored entry is left as it is until the user switches or
// edits that style, so opening and applying never destroys it. A record that
// cannot be encoded keeps the entries the layer has for its style.
//
// Thread safety: main thread only.
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Jobs/InteractiveEdit.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Observation.h"
#include "Features/Effects/Styles/StyleRecords.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavrin::effects {

/// The five entries of the window's list, in list order.
enum class LayerStyleSlot : std::uint8_t { blending, outerGlow, dropShadow, stroke, colorOverlay };

namespace LayerStyleSlots {
inline constexpr std::array<LayerStyleSlot, 5> all{LayerStyleSlot::blending, LayerStyleSlot::outerGlow,
                                                   LayerStyleSlot::dropShadow, LayerStyleSlot::stroke,
                                                   LayerStyleSlot::colorOverlay};
/// "blending", "outerGlow", "dropShadow", "stroke", "colorOverlay".
std::string rawValue(LayerStyleSlot slot);
/// Exactly the five raw values; none for any other text.
std::optional<LayerStyleSlot> fromRawValue(std::string_view raw);
/// "Blending Options", or the style descriptor's title.
core::LocalizedString title(LayerStyleSlot slot);
/// "slider.horizontal.3", or the style descriptor's symbol.
std::string symbol(LayerStyleSlot slot);
} // namespace LayerStyleSlots

class LayerStyleWindowModel {
    struct Private {};

public:
    /// The model over `layer` of `document`, shown first at `select`; none
    /// when the layer is missing or an adjustment layer. A style slot that
    /// is off is switched on; then the model is written once.
    static std::shared_ptr<LayerStyleWindowModel> make(const std::shared_ptr<core::DocumentEditing>& document,
                                                       core::LayerID layer, LayerStyleSlot select);
    LayerStyleWindowModel(Private, const std::shared_ptr<core::DocumentEditing>& document, core::LayerID layer,
                          LayerStyleSlot select);
    LayerStyleWindowModel(const LayerStyleWindowModel&) = delete;
    LayerStyleWindowModel& operator=(const LayerStyleWindowModel&) = delete;
    ~LayerStyleWindowModel();

    /// "Layer Style": the window's title and the history entry's.
    static core::LocalizedString title();

    const core::LayerID& layer() const { return layer_; }

    LayerStyleSlot selection() const { return selection_.get(); }
    void setSelection(LayerStyleSlot slot) { selection_.set(slot); }
    bool isFinished() const { return isFinished_.get(); }

    /// Always true for the blending slot.
    bool isOn(LayerStyleSlot slot) const;
    /// Switches a style; nothing for the blending slot.
    void setOn(LayerStyleSlot slot, bool on);

    const OuterGlowParameters& outerGlow() const { return outerGlow_.get(); }
    const DropShadowParameters& dropShadow() const { return dropShadow_.get(); }
    const StrokeStyleParameters& stroke() const { return stroke_.get(); }
    const ColorOverlayParameters& colorOverlay() const { return colorOverlay_.get(); }
    double fillOpacity() const { return fillOpacity_.get(); }
    void setOuterGlow(OuterGlowParameters value);
    void setDropShadow(DropShadowParameters value);
    void setStroke(StrokeStyleParameters value);
    void setColorOverlay(ColorOverlayParameters value);
    /// Percent; written as a fraction clamped to 0 … 1 (not a number: 1).
    void setFillOpacity(double percent);

    const core::Observable<LayerStyleSlot>& selectionProperty() const { return selection_; }
    const core::Observable<bool>& isFinishedProperty() const { return isFinished_; }
    const core::Observable<bool>& onProperty(LayerStyleSlot slot) const;
    const core::Observable<OuterGlowParameters>& outerGlowProperty() const { return outerGlow_; }
    const core::Observable<DropShadowParameters>& dropShadowProperty() const { return dropShadow_; }
    const core::Observable<StrokeStyleParameters>& strokeProperty() const { return stroke_; }
    const core::Observable<ColorOverlayParameters>& colorOverlayProperty() const { return colorOverlay_; }
    const core::Observable<double>& fillOpacityProperty() const { return fillOpacity_; }

    /// Writes the current values and commits everything as one entry.
    void confirm();
    /// Puts the document back as before the first write.
    void cancel();
    /// The selected slot's settings back to their defaults (the blending
    /// slot: fill opacity 100 and the drop shadow's knock-out on).
    void reset();

    /// Called once when the model finishes.
    std::function<void()> onFinish;

    /// The document's entry in the register of open dialogs that this model
    /// holds: removed when it finishes, or when it is dropped unfinished.
    void holdTrackerEntry(const core::DocumentID& document) { trackerEntry_ = document; }

private:
    static constexpr std::size_t styleCount = 4;
    // Style index in write order: outer glow, drop shadow, stroke, colour overlay.
    static std::optional<std::size_t> indexOf(LayerStyleSlot slot);
    void push();
    void finish();
    void touched(std::size_t style);

    core::LayerID layer_;
    core::Observable<LayerStyleSlot> selection_;
    core::Observable<bool> isFinished_{false};
    std::array<core::Observable<bool>, styleCount> on_;
    core::Observable<OuterGlowParameters> outerGlow_;
    core::Observable<DropShadowParameters> dropShadow_;
    core::Observable<StrokeStyleParameters> stroke_;
    core::Observable<ColorOverlayParameters> colorOverlay_;
    core::Observable<double> fillOpacity_{100};
    std::weak_ptr<core::DocumentEditing> document_;
    std::shared_ptr<core::InteractiveEdit> edit_;
    // A stored record that could not be read stays untouched until its
    // style is switched or edited in the window.
    std::array<bool, styleCount> keepStored_{};
    std::optional<core::DocumentID> trackerEntry_;
    void releaseTrackerEntry();
};

} // namespace tavrin::effects
