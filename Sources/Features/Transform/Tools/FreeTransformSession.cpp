// One free transform in progress.
#include "Features/Transform/Tools/FreeTransformSession.h"

#include "Core/Editing/DocumentSession.h"
#include "Features/Transform/Operations/TransformLimits.h"
#include "Features/Transform/TransformStrings.h"

#include <algorithm>
#include <cmath>

namespace tavrin::transform {

namespace {

/// A scale factor of magnitude 0.001 … 1000 with the sign of `s` (±0 gives +0.001).
double limitedScale(double s)
{
    const double magnitude = std::clamp(std::fabs(s), 0.001, 1000.0);
    return s < 0 ? -magnitude : magnitude;
}

} // namespace

std::string_view commandID(FreeTransformMode mode)
{
    switch (mode) {
    case FreeTransformMode::free: return "transform.free";
    case FreeTransformMode::scale: return "transform.scale";
    case FreeTransformMode::rotate: return "transform.rotate";
    case FreeTransformMode::selectionMask: return "transform.transformSelection";
    }
    return "transform.free";
}

core::LocalizedString historyTitle(FreeTransformMode mode)
{
    switch (mode) {
    case FreeTransformMode::free: return TransformStrings::r("transform.undo.free", "Free Transform");
    case FreeTransformMode::scale: return TransformStrings::r("transform.undo.scale", "Scale");
    case FreeTransformMode::rotate: return TransformStrings::r("transform.undo.rotate", "Rotate");
    case FreeTransformMode::selectionMask:
        return TransformStrings::r("transform.undo.transformSelection", "Transform Selection");
    }
    return TransformStrings::r("transform.undo.free", "Free Transform");
}

FreeTransformSession::FreeTransformSession(FreeTransformMode mode, std::optional<TransformTarget> target,
                                           const core::RectF& bounds, core::Interpolation interpolation,
                                           core::DocumentID documentID, const core::DocumentState& state,
                                           std::optional<QUuid> historyMark, core::PixelSize canvasSize)
    : mode_(mode),
      target_(target),
      documentID_(documentID),
      preview_(target ? std::make_shared<TransformPreview>(*target, state) : nullptr),
      historyMark_(historyMark),
      canvasSize_(canvasSize),
      box_(FreeTransformBox(bounds)),
      interpolation_(interpolation)
{
}

std::optional<QUuid> FreeTransformSession::currentEntry(const core::DocumentEditing& document)
{
    const auto* session = dynamic_cast<const core::DocumentSession*>(&document);
    if (!session) return std::nullopt;
    const core::HistoryStack& history = session->history();
    if (history.current() >= history.entries().size()) return std::nullopt;
    return history.entries()[history.current()].id;
}

bool FreeTransformSession::documentChanged(const core::DocumentEditing& document) const
{
    return currentEntry(document) != historyMark_;
}

void FreeTransformSession::setBox(const FreeTransformBox& box)
{
    if (box_.set(box) && onChange) onChange();
}

void FreeTransformSession::setInterpolation(core::Interpolation interpolation)
{
    if (interpolation_.set(interpolation) && onChange) onChange();
}

void FreeTransformSession::setWidthPercent(double percent)
{
    if (!std::isfinite(percent)) return;
    FreeTransformBox b = box();
    b.scaleX = limitedScale(percent / 100);
    setBox(b);
}

void FreeTransformSession::setHeightPercent(double percent)
{
    if (!std::isfinite(percent)) return;
    FreeTransformBox b = box();
    b.scaleY = limitedScale(percent / 100);
    setBox(b);
}

void FreeTransformSession::setAngleDegrees(double degrees)
{
    if (!std::isfinite(degrees)) return;
    FreeTransformBox b = box();
    b.angle = FreeTransformBox::normalizedAngle(degrees);
    setBox(b);
}

core::DocumentLimits::DoubleRange FreeTransformSession::positionRange() const
{
    const auto range = TransformLimits::positionRange(canvasSize_);
    return {range.lowerBound, range.upperBound};
}

void FreeTransformSession::setPivotX(double x)
{
    if (std::isnan(x)) return;
    const auto range = positionRange();
    FreeTransformBox b = box();
    b.pivotPosition.x = std::clamp(x, range.lowerBound, range.upperBound);
    setBox(b);
}

void FreeTransformSession::setPivotY(double y)
{
    if (std::isnan(y)) return;
    const auto range = positionRange();
    FreeTransformBox b = box();
    b.pivotPosition.y = std::clamp(y, range.lowerBound, range.upperBound);
    setBox(b);
}

void FreeTransformSession::setWidth(double percent, bool keepingRatio)
{
    if (!std::isfinite(percent)) return;
    const double old = box().scaleX;
    setWidthPercent(percent);
    if (!keepingRatio || !(std::fabs(old) > 1e-9)) return;
    FreeTransformBox b = box();
    const double y = b.scaleY * b.scaleX / old;
    b.scaleY = std::isnan(y) ? 0.001 : limitedScale(y);
    setBox(b);
}

void FreeTransformSession::setHeight(double percent, bool keepingRatio)
{
    if (!std::isfinite(percent)) return;
    const double old = box().scaleY;
    setHeightPercent(percent);
    if (!keepingRatio || !(std::fabs(old) > 1e-9)) return;
    FreeTransformBox b = box();
    const double x = b.scaleX * b.scaleY / old;
    b.scaleX = std::isnan(x) ? 0.001 : limitedScale(x);
    setBox(b);
}

void FreeTransformSession::setUniformScale(double percent)
{
    if (!std::isfinite(percent)) return;
    const double m = std::clamp(std::fabs(percent / 100), 0.001, 1000.0);
    FreeTransformBox b = box();
    b.scaleX = std::signbit(b.scaleX) ? -m : m;
    setBox(b);
    b = box();
    b.scaleY = std::signbit(b.scaleY) ? -m : m;
    setBox(b);
}

} // namespace tavrin::transform
