#pragma once
// The Offset… and Arbitrary… sheets: the whole-pixel move of the active layer
// (or its selected pixels) and the turn of the whole canvas by any angle,
// their field rules, the edits with their recorded steps, and the replays.
//
// Thread safety: main thread only.
#include "Core/Extensibility/Contexts.h"
#include "Core/Support/Json.h"
#include "Core/Support/Task.h"

#include <QWidget>

#include <functional>
#include <string_view>

class QDoubleSpinBox;
class QPushButton;
class QRadioButton;

namespace tavrin::core {
class ActionStepContext;
class DocumentEditing;
}

namespace tavrin::transform {

/// The turn of the canvas as an action step records it: positive is clockwise.
struct RecordedRotateCanvas {
    double degrees = 0;
    bool operator==(const RecordedRotateCanvas&) const = default;
};
void to_json(core::Json& j, const RecordedRotateCanvas& v);
void from_json(const core::Json& j, RecordedRotateCanvas& v);

namespace OffsetRules {
/// The field limit for a canvas: twice the longer edge (at least 65,536), at most 1,200,000.
double limit(core::PixelSize canvas);
/// Finite, and at least one value rounds to a magnitude of 1 or more.
bool isValid(double dx, double dy);
/// Halves away from zero.
std::int64_t whole(double value);
} // namespace OffsetRules

namespace RotateRules {
/// Finite, at most 360 in magnitude, and not a whole number of turns.
bool isValid(double degrees);
/// The recorded signed angle: negated for counterclockwise.
double signedAngle(double degrees, bool clockwise);
} // namespace RotateRules

class OffsetLayerDialog : public QWidget {
public:
    using Apply = std::function<void(std::int64_t dx, std::int64_t dy)>;
    OffsetLayerDialog(core::PixelSize canvas, Apply onApply, QWidget* parent = nullptr);
    QDoubleSpinBox* horizontalField() const { return dx_; }
    QDoubleSpinBox* verticalField() const { return dy_; }
    QPushButton* okButton() const { return ok_; }

private:
    void refresh();
    Apply onApply_;
    QDoubleSpinBox* dx_ = nullptr;
    QDoubleSpinBox* dy_ = nullptr;
    QPushButton* ok_ = nullptr;
};

class RotateCanvasDialog : public QWidget {
public:
    using Apply = std::function<void(double degrees, bool clockwise)>;
    explicit RotateCanvasDialog(Apply onApply, QWidget* parent = nullptr);
    QDoubleSpinBox* angleField() const { return angle_; }
    QRadioButton* counterclockwiseButton() const { return ccw_; }
    QPushButton* okButton() const { return ok_; }

private:
    void refresh();
    Apply onApply_;
    QDoubleSpinBox* angle_ = nullptr;
    QRadioButton* cw_ = nullptr;
    QRadioButton* ccw_ = nullptr;
    QPushButton* ok_ = nullptr;
};

namespace TransformCommands {

inline constexpr std::string_view rotateCanvasID = "transform.imageRotateArbitrary";

void presentOffsetLayer(core::CommandContext& context);
/// Moves the current target by whole pixels as one "Offset Layer" entry
/// carrying its recorded step, then announces it. A declined rasterize
/// question changes and records nothing.
core::Task<void> applyOffsetLayer(std::int64_t dx, std::int64_t dy, core::CommandContext& context);
core::Task<void> replayOffsetLayer(core::ActionStepContext& step);

void presentRotateCanvas(core::CommandContext& context);
/// Turns the whole canvas as one "Rotate Canvas" entry carrying its recorded step.
core::Task<void> applyRotateCanvas(double degrees, bool clockwise, core::DocumentEditing& document);
core::Task<void> replayRotateCanvas(core::ActionStepContext& step);

} // namespace TransformCommands

} // namespace tavrin::transform
