// The Offset… and Arbitrary… commands.
#include "Features/Transform/Commands/OffsetRotateCommands.h"

#include "Features/Transform/Commands/ApplyAlerts.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Extensibility/ViewRequest.h"
#include "Core/Model/RulerUnit.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/SystemInfo.h"
#include "Features/Transform/Actions/RecordedLayerOffset.h"
#include "Features/Transform/Dialogs/SizeDialogs.h"
#include "Features/Transform/Operations/TransformOps.h"
#include "Features/Transform/Tools/TransformCoordinator.h"
#include "Features/Transform/TransformStrings.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavrin::transform {

namespace {

using S = TransformStrings;

constexpr double kCoordinateLimit = 1'200'000;




QDoubleSpinBox* offsetNumberField(double limit, int decimals, const QString& suffix)
{
    auto* field = new QDoubleSpinBox;
    field->setRange(-limit, limit);
    field->setDecimals(decimals);
    field->setSuffix(suffix);
    field->setValue(0);
    field->setKeyboardTracking(true);
    return field;
}

/// Title, form, optional hint and the Cancel and OK buttons of a small sheet.
QPushButton* buildOffsetFrame(QWidget* sheet, const QString& title, QFormLayout* form, const QString& hint)
{
    auto* layout = new QVBoxLayout(sheet);
    auto* heading = new QLabel(title);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    layout->addLayout(form);
    if (!hint.isEmpty()) {
        auto* hintLabel = new QLabel(hint);
        hintLabel->setWordWrap(true);
        hintLabel->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(hintLabel);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, [sheet] { closeSheet(sheet); });
    sheet->setFixedWidth(340);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setDefault(true);
    return ok;
}

std::shared_ptr<void> holdOffsetDocument(core::DocumentEditing* document)
{
    if (auto* session = dynamic_cast<core::DocumentSession*>(document)) return session->shared_from_this();
    return nullptr;
}

std::int64_t wholeStepPixels(double value)
{
    if (!std::isfinite(value)) return 0;
    return std::int64_t(std::clamp(std::round(value), -kCoordinateLimit, kCoordinateLimit));
}

} // namespace

void to_json(core::Json& j, const RecordedRotateCanvas& v)
{
    j = core::Json::object();
    j["degrees"] = v.degrees;
}

void from_json(const core::Json& j, RecordedRotateCanvas& v) { v.degrees = core::json::dbl(j, "degrees"); }

// ------------------------------------------------------------ rules

double OffsetRules::limit(core::PixelSize canvas)
{
    const double longer = std::max({double(canvas.width), double(canvas.height), 65536.0});
    return std::min(2 * longer, kCoordinateLimit);
}

std::int64_t OffsetRules::whole(double value)
{
    if (!std::isfinite(value)) return 0;
    return std::int64_t(std::round(value));
}

bool OffsetRules::isValid(double dx, double dy)
{
    if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
    return std::abs(std::round(dx)) >= 1 || std::abs(std::round(dy)) >= 1;
}

bool RotateRules::isValid(double degrees)
{
    return std::isfinite(degrees) && std::abs(degrees) <= 360 && std::abs(std::remainder(degrees, 360.0)) > 1e-9;
}

double RotateRules::signedAngle(double degrees, bool clockwise) { return clockwise ? degrees : -degrees; }

// ------------------------------------------------------------ dialogs

OffsetLayerDialog::OffsetLayerDialog(core::PixelSize canvas, Apply onApply, QWidget* parent)
    : QWidget(parent), onApply_(std::move(onApply))
{
    const double limit = OffsetRules::limit(canvas);
    dx_ = offsetNumberField(limit, 0, QStringLiteral(" px"));
    dy_ = offsetNumberField(limit, 0, QStringLiteral(" px"));
    // Whole pixels are applied; the fields keep what was typed so that the
    // rounding happens once, on OK.
    dx_->setDecimals(2);
    dy_->setDecimals(2);
    auto* form = new QFormLayout;
    form->addRow(QString::fromStdString(S::s("transform.offset.horizontal", "Horizontal")), dx_);
    form->addRow(QString::fromStdString(S::s("transform.offset.vertical", "Vertical")), dy_);
    ok_ = buildOffsetFrame(
        this, QString::fromStdString(S::s("transform.offset.title", "Offset Layer")), form,
        QString::fromStdString(S::s("transform.offset.hint",
                                    "Positive values move right and down. Whole pixels – nothing is resampled.")));
    connect(dx_, &QDoubleSpinBox::valueChanged, this, [this] { refresh(); });
    connect(dy_, &QDoubleSpinBox::valueChanged, this, [this] { refresh(); });
    connect(ok_, &QPushButton::clicked, this, [this] {
        if (!OffsetRules::isValid(dx_->value(), dy_->value())) return;
        if (onApply_) onApply_(OffsetRules::whole(dx_->value()), OffsetRules::whole(dy_->value()));
        closeSheet(this);
    });
    refresh();
}

void OffsetLayerDialog::refresh() { ok_->setEnabled(OffsetRules::isValid(dx_->value(), dy_->value())); }

RotateCanvasDialog::RotateCanvasDialog(Apply onApply, QWidget* parent) : QWidget(parent), onApply_(std::move(onApply))
{
    angle_ = offsetNumberField(360, 2, QStringLiteral(" °"));
    cw_ = new QRadioButton(QString::fromStdString(S::s("transform.rotateArbitrary.cw", "Clockwise")));
    ccw_ = new QRadioButton(QString::fromStdString(S::s("transform.rotateArbitrary.ccw", "Counterclockwise")));
    cw_->setChecked(true);
    auto* direction = new QVBoxLayout;
    direction->addWidget(cw_);
    direction->addWidget(ccw_);
    auto* form = new QFormLayout;
    form->addRow(QString::fromStdString(S::s("transform.rotateArbitrary.angle", "Angle (°)")), angle_);
    form->addRow(QString::fromStdString(S::s("transform.rotateArbitrary.direction", "Direction")), direction);
    ok_ = buildOffsetFrame(this, QString::fromStdString(S::s("transform.rotateArbitrary.title", "Rotate Canvas")), form,
                           QString());
    connect(angle_, &QDoubleSpinBox::valueChanged, this, [this] { refresh(); });
    connect(ok_, &QPushButton::clicked, this, [this] {
        if (!RotateRules::isValid(angle_->value())) return;
        if (onApply_) onApply_(angle_->value(), cw_->isChecked());
        closeSheet(this);
    });
    refresh();
}

void RotateCanvasDialog::refresh() { ok_->setEnabled(RotateRules::isValid(angle_->value())); }

// ------------------------------------------------------------ commands

namespace TransformCommands {

void presentOffsetLayer(core::CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) return;
    const core::PixelSize canvas = document->state().canvas.size;
    core::CommandContext* ctx = &context;
    auto apply = [ctx](std::int64_t dx, std::int64_t dy) {
        core::startOnMain(applyThenAlert([=] { return applyOffsetLayer(dx, dy, *ctx); }, ctx));
    };
    context.presentSheet(core::ViewRequest(std::string("core.sheet"), std::function<QWidget*()>([canvas, apply] {
                                               return static_cast<QWidget*>(new OffsetLayerDialog(canvas, apply));
                                           })));
}

core::Task<void> applyOffsetLayer(std::int64_t dx, std::int64_t dy, core::CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) throw core::EditError::noActiveLayer();
    const auto hold = holdOffsetDocument(document);
    const std::optional<TransformTarget> target = TransformTarget::current(document->state());
    if (!target) throw core::EditError::noActiveLayer();
    std::shared_ptr<const core::RecordedCommand> recording;
    try {
        recording = std::make_shared<const core::RecordedCommand>(core::RecordedCommand::encoding(
            std::string(offsetLayerID), 1, RecordedLayerOffset{double(dx), double(dy), "pixels"},
            core::RecordedTarget::activeLayer()));
    } catch (...) {
        recording = nullptr;
    }
    const core::AffineTransform matrix = core::AffineTransform::translation(double(dx), double(dy));
    const std::optional<bool> decision = co_await TransformCoordinator::shared().rasterizeDecision(
        *target, matrix, document->state(), context.registry());
    if (!decision) co_return;
    const TransformTarget t = *target;
    const bool rasterize = *decision;
    auto offsetEdit = [=](core::DocumentState& state, core::EditContext& edit) {
        return TransformOps::apply(t, matrix, core::Interpolation::nearest, rasterize,
                                   state, edit);
    };
    co_await document->perform(S::r("transform.undo.offsetLayer", "Offset Layer"),
                               std::string("arrow.up.and.down.and.arrow.left.and.right"), core::HistoryKind::edit, 0,
                               recording, offsetEdit);
    context.announce(S::s("transform.announce.offset", "Layer moved by %lld, %lld pixels",
                          {core::FormatArg(dx), core::FormatArg(dy)}));
}

core::Task<void> replayOffsetLayer(core::ActionStepContext& step)
{
    const auto record = step.decode<RecordedLayerOffset>();
    const std::optional<TransformTarget> target = TransformTarget::current(step.state);
    if (!target) throw core::EditError::noActiveLayer();
    const core::RulerUnit unit = core::rulerUnitFromRawValue(record.unit).value_or(core::RulerUnit::pixels);
    const core::CanvasInfo canvas = step.state.canvas;
    const std::int64_t dx =
        wholeStepPixels(core::pixelsFromValue(unit, record.dx, canvas.dpi, double(canvas.size.width)));
    const std::int64_t dy =
        wholeStepPixels(core::pixelsFromValue(unit, record.dy, canvas.dpi, double(canvas.size.height)));
    const TransformTarget t = *target;
    auto offsetReplayEdit = [=](core::DocumentState& state, core::EditContext& edit) {
        return TransformOps::translate(t, dx, dy, true, state, edit);
    };
    co_await step.update(offsetReplayEdit);
}

void presentRotateCanvas(core::CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) return;
    core::CommandContext* ctx = &context;
    std::shared_ptr<void> hold = holdOffsetDocument(document);
    auto apply = [ctx, document, hold](double degrees, bool clockwise) {
        core::startOnMain(applyThenAlert([=] { return applyRotateCanvas(degrees, clockwise, *document); }, ctx));
    };
    context.presentSheet(core::ViewRequest(std::string("core.sheet"), std::function<QWidget*()>([apply] {
                                               return static_cast<QWidget*>(new RotateCanvasDialog(apply));
                                           })));
}

core::Task<void> applyRotateCanvas(double degrees, bool clockwise, core::DocumentEditing& document)
{
    const double angle = RotateRules::signedAngle(degrees, clockwise);
    std::shared_ptr<const core::RecordedCommand> recording;
    try {
        recording = std::make_shared<const core::RecordedCommand>(core::RecordedCommand::encoding(
            std::string(rotateCanvasID), 1, RecordedRotateCanvas{angle}, core::RecordedTarget::document()));
    } catch (...) {
        recording = nullptr;
    }
    const std::uint64_t physical = core::SystemInfo::physicalMemory();
    auto rotateEdit = [=](core::DocumentState& state, core::EditContext& edit) {
        return TransformOps::rotateCanvas(angle, core::Interpolation::bicubic, state, edit,
                                          physical);
    };
    co_await document.perform(S::r("transform.undo.imageRotateArbitrary", "Rotate Canvas"),
                              std::string("rotate.right"), core::HistoryKind::edit, 0, recording,
                              rotateEdit);
}

core::Task<void> replayRotateCanvas(core::ActionStepContext& step)
{
    const auto record = step.decode<RecordedRotateCanvas>();
    const std::uint64_t physical = core::SystemInfo::physicalMemory();
    const double angle = record.degrees;
    auto rotateReplayEdit = [=](core::DocumentState& state, core::EditContext& edit) {
        return TransformOps::rotateCanvas(angle, core::Interpolation::bicubic, state, edit, physical);
    };
    co_await step.update(rotateReplayEdit);
}

} // namespace TransformCommands

} // namespace tavrin::transform
