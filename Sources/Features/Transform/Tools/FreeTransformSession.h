#pragma once
// One free transform in progress as an observable model: what is
// transformed, the box on the canvas, the interpolation, whether the result
// is being applied, and the numeric views of the box that the options bar
// edits. Every change of the box or the interpolation is passed to `onChange`
// so the live preview follows. The session also keeps the document's history
// mark, by which its users notice that the document changed underneath.
//
// Thread safety: main thread only; `onChange` runs inside the setter.
#include "Core/Imaging/Interpolation.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Observation.h"
#include "Features/Transform/Geometry/FreeTransformBox.h"
#include "Features/Transform/Operations/TransformTarget.h"
#include "Features/Transform/Tools/TransformPreview.h"

#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::core {
class DocumentEditing;
}

namespace tavrin::transform {

enum class FreeTransformMode : std::uint8_t { free, scale, rotate, selectionMask };

/// The command that requests each mode: "transform.free", "transform.scale",
/// "transform.rotate", "transform.transformSelection".
std::string_view commandID(FreeTransformMode mode);
/// The history title of a mode's result ("Free Transform", "Scale", "Rotate", "Transform Selection").
core::LocalizedString historyTitle(FreeTransformMode mode);

class FreeTransformSession {
public:
    /// A session over `bounds` (of the target, or of the selection for
    /// `selectionMask`); the preview is made for the target in `state`.
    FreeTransformSession(FreeTransformMode mode, std::optional<TransformTarget> target, const core::RectF& bounds,
                         core::Interpolation interpolation, core::DocumentID documentID,
                         const core::DocumentState& state, std::optional<QUuid> historyMark,
                         core::PixelSize canvasSize);
    FreeTransformSession(const FreeTransformSession&) = delete;
    FreeTransformSession& operator=(const FreeTransformSession&) = delete;

    /// The identifier of the document's current history entry, if any.
    static std::optional<QUuid> currentEntry(const core::DocumentEditing& document);
    /// Whether the document's current history entry is no longer the one of the mark.
    bool documentChanged(const core::DocumentEditing& document) const;

    FreeTransformMode mode() const { return mode_; }
    bool transformsSelectionMask() const { return mode_ == FreeTransformMode::selectionMask; }
    const std::optional<TransformTarget>& target() const { return target_; }
    const core::DocumentID& documentID() const { return documentID_; }
    /// Shared with whoever shows it; absent without a target.
    const std::shared_ptr<TransformPreview>& preview() const { return preview_; }
    const std::optional<QUuid>& historyMark() const { return historyMark_; }
    core::PixelSize canvasSize() const { return canvasSize_; }
    /// Called after every real change of the box or the interpolation.
    std::function<void()> onChange;

    const FreeTransformBox& box() const { return box_.get(); }
    void setBox(const FreeTransformBox& box);
    core::Interpolation interpolation() const { return interpolation_.get(); }
    void setInterpolation(core::Interpolation interpolation);
    bool isApplying() const { return isApplying_.get(); }
    void setApplying(bool applying) { isApplying_.set(applying); }
    const core::Observable<FreeTransformBox>& boxProperty() const { return box_; }
    const core::Observable<core::Interpolation>& interpolationProperty() const { return interpolation_; }
    const core::Observable<bool>& isApplyingProperty() const { return isApplying_; }

    // The numeric views of the box. Setters ignore values that are not finite
    // (a pivot clamps infinities and ignores NaN).
    double widthPercent() const { return box().scaleX * 100; }
    /// Magnitude within 0.1 … 100000 %, sign kept (0 gives +0.1 %).
    void setWidthPercent(double percent);
    double heightPercent() const { return box().scaleY * 100; }
    void setHeightPercent(double percent);
    double angleDegrees() const { return box().angle; }
    /// Folded into (−180, 180].
    void setAngleDegrees(double degrees);
    double pivotX() const { return box().pivotPosition.x; }
    void setPivotX(double x);
    double pivotY() const { return box().pivotPosition.y; }
    void setPivotY(double y);
    core::DocumentLimits::DoubleRange positionRange() const;

    /// The width, and with `keepingRatio` the height in proportion (a second change of the box).
    void setWidth(double percent, bool keepingRatio);
    void setHeight(double percent, bool keepingRatio);
    /// Both scales to the magnitude, each keeping its sign.
    void setUniformScale(double percent);

private:
    FreeTransformMode mode_;
    std::optional<TransformTarget> target_;
    core::DocumentID documentID_;
    std::shared_ptr<TransformPreview> preview_;
    std::optional<QUuid> historyMark_;
    core::PixelSize canvasSize_;
    core::Observable<FreeTransformBox> box_;
    core::Observable<core::Interpolation> interpolation_;
    core::Observable<bool> isApplying_{false};
};

} // namespace tavrin::transform
