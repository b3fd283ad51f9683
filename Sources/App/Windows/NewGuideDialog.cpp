#include "App/Windows/NewGuideDialog.h"

#include "App/AppStrings.h"
#include "App/Windows/SheetView.h"
#include "Core/Extensibility/Contexts.h"
#include "UI/Widgets/NumberField.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace tavrin::app {

namespace {

QString guideDialogText(std::string_view key, std::string_view englishDefault)
{
    return QString::fromStdString(AppStrings::s(key, englishDefault));
}

double extent(const core::CanvasInfo& canvas, core::GuideAxis axis)
{
    // A vertical guide is measured across the width, a horizontal one down the height.
    return static_cast<double>(axis == core::GuideAxis::vertical ? canvas.size.width : canvas.size.height);
}

} // namespace

// ====================================================================== GuideWindowFinder

GuideWindowFinder::GuideWindowFinder(std::shared_ptr<GuideWindowRef> ref, QWidget* parent)
    : QWidget(parent), ref_(std::move(ref))
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    storeLater();
}

void GuideWindowFinder::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    storeLater();
}

void GuideWindowFinder::storeLater()
{
    QTimer::singleShot(0, this, [this] { ref_->window = window(); });
}

void GuideWindowFinder::closeWindow(const GuideWindowRef& ref)
{
    if (QWidget* window = ref.window.data()) window->close();
}

// ====================================================================== NewGuideSheet

double NewGuideSheet::limit(core::RulerUnit unit, const core::CanvasInfo& canvas, core::GuideAxis axis)
{
    const double value = core::valueFromPixels(unit, 100000, canvas.dpi, extent(canvas, axis));
    return value <= 1 ? 1 : value;
}

double NewGuideSheet::pixels(core::RulerUnit unit, const core::CanvasInfo& canvas, core::GuideAxis axis,
                             double value)
{
    return core::pixelsFromValue(unit, value, canvas.dpi, extent(canvas, axis));
}

NewGuideSheet::NewGuideSheet(std::shared_ptr<GuideDialogReply> reply, core::RulerUnit unit, core::CanvasInfo canvas,
                             QWidget* parent)
    : QWidget(parent), reply_(std::move(reply)), unit_(unit), canvas_(std::move(canvas))
{
    setWindowTitle(guideDialogText("cmd.newGuide.title", "New Guide"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(16);
    stack->setSizeConstraint(QLayout::SetFixedSize);
    new GuideWindowFinder(host_, this);

    auto* title = new QLabel(guideDialogText("cmd.newGuide.title", "New Guide"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    title->setWordWrap(true);
    stack->addWidget(title);

    const QString orientation = guideDialogText("cmd.newGuide.orientation", "Orientation");
    auto* picker = new QGroupBox(orientation, this);
    picker->setAccessibleName(orientation);
    auto* choices = new QHBoxLayout(picker);
    auto* group = new QButtonGroup(picker);
    for (const core::GuideAxis axis : core::allGuideAxes) {
        auto* button = new QRadioButton(QString::fromStdString(core::title(axis).resolved()), picker);
        group->addButton(button);
        choices->addWidget(button);
        (axis == core::GuideAxis::horizontal ? horizontal_ : vertical_) = button;
        connect(button, &QRadioButton::toggled, this, [this, axis](bool on) {
            if (on) setAxis(axis);
        });
    }
    horizontal_->setChecked(true);
    stack->addWidget(picker);

    positionRow_ = new QHBoxLayout();
    positionRow_->setSpacing(8);
    positionRow_->addWidget(new QLabel(guideDialogText("cmd.newGuide.position", "Position"), this), 0, Qt::AlignVCenter);
    stack->addLayout(positionRow_);
    makeField();

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancel_ = new QPushButton(guideDialogText("cmd.newGuide.cancel", "Cancel"), this);
    ok_ = new QPushButton(guideDialogText("cmd.newGuide.ok", "OK"), this);
    ok_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    stack->addLayout(buttons);
    setMinimumWidth(320);
    connect(cancel_, &QPushButton::clicked, this, &NewGuideSheet::cancel);
    connect(ok_, &QPushButton::clicked, this, &NewGuideSheet::confirm);
    // Escape and Return work wherever the sheet is shown, not only in a dialog.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &NewGuideSheet::cancel);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* confirming = new QShortcut(QKeySequence(key), this, this, &NewGuideSheet::confirm);
        confirming->setContext(Qt::WidgetWithChildrenShortcut);
    }
}

NewGuideSheet::~NewGuideSheet()
{
    reply_->send(std::nullopt);
}

void NewGuideSheet::makeField()
{
    // The range follows the axis (with percent it differs between width and
    // height), and a field's range is fixed: a new axis gets a new field.
    const bool hadFocus = field_ && field_->lineEdit()->hasFocus();
    delete field_;
    const double bound = limit(unit_, canvas_, axis_);
    field_ = new ui::NumberField(guideDialogText("cmd.newGuide.position", "Position"),
                                 ui::DoubleBinding{[this] { return position_; }, [this](double v) { position_ = v; }},
                                 ui::DoubleRange{-bound, bound}, core::step(unit_), core::fractionDigits(unit_), 0,
                                 QString::fromUtf8(core::abbreviation(unit_).data(),
                                                   static_cast<int>(core::abbreviation(unit_).size())),
                                 90, false, true, std::nullopt, true, this);
    positionRow_->addWidget(field_, 0, Qt::AlignVCenter);
    if (hadFocus) field_->lineEdit()->setFocus();
}

void NewGuideSheet::setAxis(core::GuideAxis axis)
{
    if (axis == axis_) return;
    axis_ = axis;
    QRadioButton* button = axisButton(axis);
    if (button && !button->isChecked()) button->setChecked(true);
    makeField();
}

QRadioButton* NewGuideSheet::axisButton(core::GuideAxis axis) const
{
    return axis == core::GuideAxis::horizontal ? horizontal_ : vertical_;
}

void NewGuideSheet::confirm()
{
    if (reply_->isAnswered()) return;
    const NewGuideSpec answer{axis_, pixels(unit_, canvas_, axis_, position_)};
    reply_->send(answer);
    GuideWindowFinder::closeWindow(*host_);
}

void NewGuideSheet::cancel()
{
    reply_->send(std::nullopt);
    GuideWindowFinder::closeWindow(*host_);
}

void NewGuideSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    field_->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void NewGuideSheet::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A sheet closed in any other way answers none; after OK or Cancel this changes nothing.
    reply_->send(std::nullopt);
}

// ====================================================================== NewGuideDialog

namespace NewGuideDialog {

core::Task<std::optional<NewGuideSpec>> ask(core::CommandContext& context, core::RulerUnit unit,
                                            core::CanvasInfo canvas)
{
    auto reply = std::make_shared<GuideDialogReply>();
    GuideDialogReply::Awaiter answer = reply->answer();
    SheetView::Builder build = [reply, unit, canvas]() -> QWidget* { return new NewGuideSheet(reply, unit, canvas); };
    reply.reset();
    // The sheet alone keeps the reply alive: once it is gone, the answer is none.
    context.presentSheet(SheetView::request(std::move(build)));
    std::optional<NewGuideSpec> result = co_await answer;
    co_return result;
}

} // namespace NewGuideDialog

} // namespace tavrin::app
