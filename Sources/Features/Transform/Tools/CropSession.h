#pragma once
// The model of one crop tool: the crop box, the aspect preset with its two
// ratio numbers, the guide overlay, the delete-cropped choice and the flags
// that tell the tool and the options bar what is going on. The canvas and
// the options bar both draw from it, so they always show the same crop.
// Nothing here touches the document; where stated, the box is fitted into
// the canvas.
//
// Thread safety: main thread only; observers and `onChange` run inside the
// operation that changed the crop.
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Observation.h"
#include "Features/Transform/Geometry/CropBox.h"
#include "Features/Transform/TransformSettings.h"

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace tavrin::transform {

/// The aspect presets of the crop options bar, in menu order.
enum class CropPreset : std::uint8_t { free, original, square, fourFive, threeTwo, sixteenNine, custom };

inline constexpr std::array<CropPreset, 7> allCropPresets{CropPreset::free,     CropPreset::original,
                                                          CropPreset::square,   CropPreset::fourFive,
                                                          CropPreset::threeTwo, CropPreset::sixteenNine,
                                                          CropPreset::custom};
/// "free", "original", "square", "fourFive", "threeTwo", "sixteenNine", "custom".
std::string_view rawValue(CropPreset preset);
std::optional<CropPreset> cropPresetFromRawValue(std::string_view raw);
/// "Free", "Original", "1 : 1", "4 : 5", "3 : 2", "16 : 9", "W × H".
core::LocalizedString title(CropPreset preset);

class CropSession {
public:
    explicit CropSession(core::PixelSize canvas);
    CropSession(const CropSession&) = delete;
    CropSession& operator=(const CropSession&) = delete;

    const CropBox& box() const { return box_.get(); }
    /// Stores the box as it is (the tool's drags); neither fitted nor marked.
    void setBox(const CropBox& box) { box_.set(box); }
    CropPreset preset() const { return preset_.get(); }
    double ratioWidth() const { return ratioWidth_.get(); }
    double ratioHeight() const { return ratioHeight_.get(); }
    CropOverlay overlay() const { return overlay_.get(); }
    void setOverlay(CropOverlay overlay) { overlay_.set(overlay); }
    bool deleteCroppedPixels() const { return deleteCroppedPixels_.get(); }
    void setDeleteCroppedPixels(bool on) { deleteCroppedPixels_.set(on); }
    bool isStraightening() const { return isStraightening_.get(); }
    void setStraightening(bool on) { isStraightening_.set(on); }
    bool isPristine() const { return isPristine_.get(); }
    void setPristine(bool on) { isPristine_.set(on); }
    bool isApplying() const { return isApplying_.get(); }
    void setApplying(bool on) { isApplying_.set(on); }
    bool isAnalyzing() const { return isAnalyzing_.get(); }
    void setAnalyzing(bool on) { isAnalyzing_.set(on); }
    core::PixelSize canvasSize() const { return canvasSize_; }

    const core::Observable<CropBox>& boxProperty() const { return box_; }
    const core::Observable<CropPreset>& presetProperty() const { return preset_; }
    const core::Observable<bool>& isStraighteningProperty() const { return isStraightening_; }
    const core::Observable<bool>& isApplyingProperty() const { return isApplying_; }
    const core::Observable<bool>& isAnalyzingProperty() const { return isAnalyzing_; }
    const core::Observable<bool>& isPristineProperty() const { return isPristine_; }

    /// Calls `observer` after every change of any of the ten observed fields.
    std::vector<core::Subscription> observeAll(const std::function<void()>& observer) const;

    /// Called after the operations below that change the crop.
    std::function<void()> onChange;

    double angle() const { return box().angle; }
    /// Folded into (−180, 180], the box fitted into the canvas, no longer
    /// pristine. A value that is not finite is ignored entirely.
    void setAngle(double degrees);
    /// The width-to-height ratio the box must keep, if any.
    std::optional<double> aspect() const;
    /// ±min(2 × max(65536, canvas width, canvas height), 1,200,000).
    core::DocumentLimits::DoubleRange positionRange() const;

    /// The whole canvas at angle 0 with the preset's shape, pristine.
    void reset(core::PixelSize canvas);
    /// The largest box of the aspect inside the current one, fitted into the canvas.
    void applyAspect();
    void select(CropPreset preset);
    /// Each number limited to 0 … 300000 (NaN and −∞ give 0); Free unless both are above 0.
    void setCustomRatio(double width, double height);
    /// Exchanges the ratio numbers (W × H unless Free) and the box's sides.
    void swapRatio();
    /// Positions within `positionRange`, sides within 1 … 65536, NaN keeps
    /// the current value; the angle is kept and the box is not fitted.
    void setRect(double x, double y, double width, double height);

private:
    void changed();
    core::RectF canvasRect() const;

    core::PixelSize canvasSize_;
    core::Observable<CropBox> box_;
    core::Observable<CropPreset> preset_{CropPreset::free};
    core::Observable<double> ratioWidth_{0};
    core::Observable<double> ratioHeight_{0};
    core::Observable<CropOverlay> overlay_{CropOverlay::thirds};
    core::Observable<bool> deleteCroppedPixels_{false};
    core::Observable<bool> isStraightening_{false};
    core::Observable<bool> isPristine_{true};
    core::Observable<bool> isApplying_{false};
    core::Observable<bool> isAnalyzing_{false};
};

} // namespace tavrin::transform
