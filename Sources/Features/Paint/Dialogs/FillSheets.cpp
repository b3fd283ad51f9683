#include "Features/Paint/Dialogs/FillSheets.h"

#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Model/ColorState.h"
#include "Core/Model/DocumentState.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/Task.h"
#include "Features/Paint/Model/PatternSelection.h"
#include "Features/Paint/UI/PatternPicker.h"
#include "Features/Paint/PaintStrings.h"
#include "UI/Widgets/DocumentColors.h"
#include "UI/Widgets/NumberField.h"
#include "UI/Widgets/SheetKeys.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace tavrin::paint {

using core::LayerBlendMode;

namespace {

QString fillSheetText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(PaintStrings::s(key, english));
}

/// The modes the sheets offer, in the groups of their menu.
const std::array<std::vector<LayerBlendMode>, 6>& fillSheetModeGroups()
{
    static const std::array<std::vector<LayerBlendMode>, 6> groups{{
        {LayerBlendMode::normal},
        {LayerBlendMode::darken, LayerBlendMode::multiply, LayerBlendMode::colorBurn},
        {LayerBlendMode::lighten, LayerBlendMode::screen, LayerBlendMode::colorDodge},
        {LayerBlendMode::overlay, LayerBlendMode::softLight, LayerBlendMode::hardLight},
        {LayerBlendMode::difference},
        {LayerBlendMode::hue, LayerBlendMode::saturation, LayerBlendMode::color, LayerBlendMode::luminosity},
    }};
    return groups;
}

core::ColorProfile fillSheetProfile(core::CommandContext& context)
{
    if (core::DocumentEditing* document = context.document()) return document->state().canvas.profile;
    return core::ColorProfile::sRGB();
}

void fillSheetReportFailure(core::CommandContext* context, const core::LocalizedString& message,
                            std::string_view logPrefix, const std::string& detail)
{
    context->showHUD(message);
    core::CoreDiagnostics::log(core::CoreDiagnostics::logger(), core::LogLevel::error,
                               std::string(logPrefix) + ": " + detail);
}

core::Task<void> runFillFromSheet(core::CommandContext* context, FillSheets::ResolvedPaint resolved,
                                  LayerBlendMode mode, float opacity)
{
    std::string failure;
    try {
        co_await FillCommands::fill(*context, std::move(resolved.paint), std::move(resolved.recorded), mode, opacity,
                                    std::string(FillCommands::fillDialogID));
        co_return;
    } catch (const core::CancellationError&) {
        co_return;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    fillSheetReportFailure(context, PaintStrings::r("paint.fill.failed", "Fill failed."), "Fläche füllen", failure);
}

core::Task<void> runStrokeFromSheet(core::CommandContext* context, std::int64_t width, StrokeLocation location,
                                    FillSheets::ResolvedPaint resolved, LayerBlendMode mode, float opacity)
{
    std::string failure;
    try {
        co_await StrokeSelectionCommands::stroke(*context, width, location, std::move(resolved.paint),
                                                 std::move(resolved.recorded), mode, opacity);
        co_return;
    } catch (const core::CancellationError&) {
        co_return;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    fillSheetReportFailure(context, PaintStrings::r("paint.stroke.failed", "Stroke failed."), "Kontur", failure);
}

core::LocalizedString patternMissingText()
{
    return PaintStrings::r("paint.fill.pattern.missing", "The selected pattern is no longer in the library.");
}

/// The identifier of the program's sheets that carry their own widget builder.
core::ViewRequest fillSheetRequest(std::function<QWidget*()> builder)
{
    return core::ViewRequest("core.sheet", std::move(builder));
}

} // namespace

// ------------------------------------------------------------ helpers

namespace FillSheets {

std::optional<ResolvedPaint> resolvePaint(FillContent content, const core::RGBAColor& customColor,
                                          const std::optional<PatternSelection>& pattern, double patternScale,
                                          const core::ColorState& colors, const PatternCatalog& patterns)
{
    switch (content) {
    case FillContent::foreground: return ResolvedPaint{FillPaint::color(colors.foreground()), std::nullopt};
    case FillContent::background: return ResolvedPaint{FillPaint::color(colors.background()), std::nullopt};
    case FillContent::color: return ResolvedPaint{FillPaint::color(customColor), std::nullopt};
    case FillContent::black: return ResolvedPaint{FillPaint::color(core::RGBAColor::black), std::nullopt};
    case FillContent::gray50: return ResolvedPaint{FillPaint::color(core::RGBAColor{0.5f, 0.5f, 0.5f, 1}), std::nullopt};
    case FillContent::white: return ResolvedPaint{FillPaint::color(core::RGBAColor::white), std::nullopt};
    case FillContent::pattern: break;
    }
    const auto found = patterns.resolve(pattern);
    if (!found) return std::nullopt;
    std::shared_ptr<const core::PatternImage> image = patterns.image(pattern);
    if (!image) return std::nullopt;
    return ResolvedPaint{FillPaint::pattern(std::move(image), patternScale),
                         RecordedPattern{found->second.photoshopID, found->second.name, patternScale}};
}

double opacityFromPercent(double percent)
{
    if (!std::isfinite(percent)) return 1.0;
    return std::clamp(std::round(percent), 0.0, 100.0) / 100.0;
}

double scaleFromPercent(double percent)
{
    if (!std::isfinite(percent)) return 1.0;
    return std::clamp(percent / 100.0, 0.01, 10.0);
}

void presentFill(core::CommandContext& context)
{
    const FillDialogOptions options = context.settings().get(PaintSettings::fillDialog);
    core::CommandContext* ctx = &context;
    context.presentSheet(fillSheetRequest(
        [ctx, options]() -> QWidget* { return new FillDialog(*ctx, options, PatternCatalog::shared()); }));
}

void presentStroke(core::CommandContext& context)
{
    const StrokeDialogOptions options = context.settings().get(PaintSettings::strokeDialog);
    core::CommandContext* ctx = &context;
    context.presentSheet(fillSheetRequest(
        [ctx, options]() -> QWidget* { return new StrokeDialog(*ctx, options, PatternCatalog::shared()); }));
}

} // namespace FillSheets

// ------------------------------------------------------------ shared rows

PaintSheetBase::PaintSheetBase(core::CommandContext& context, PatternCatalog& patterns, QWidget* parent)
    : QWidget(parent), context_(context), patterns_(patterns)
{
    // The pattern rows fill in from the library as soon as the sheet is made.
    if (!patterns_.isLoaded().get()) patterns_.reload();
}

void PaintSheetBase::buildShared(const QString& heading, QWidget* leadingRows,
                                 const core::LocalizedString& contentLabel, const core::LocalizedString& opacityA11y)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(14);
    setMinimumWidth(360);

    auto* title = new QLabel(heading, this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    stack->addWidget(title);

    auto* formHost = new QWidget(this);
    auto* form = new QFormLayout(formHost);
    form->setContentsMargins(0, 0, 0, 0);
    if (leadingRows) form->addRow(leadingRows);

    content_ = new QComboBox(formHost);
    content_->setObjectName("paintSheetContent");
    const std::array<std::pair<FillContent, QString>, 7> entries{{
        {FillContent::foreground, fillSheetText("paint.fill.content.foreground", "Foreground Color")},
        {FillContent::background, fillSheetText("paint.fill.content.background", "Background Color")},
        {FillContent::color, fillSheetText("paint.fill.content.color", "Color…")},
        {FillContent::pattern, fillSheetText("paint.fill.content.pattern", "Pattern")},
        {FillContent::black, fillSheetText("paint.fill.content.black", "Black")},
        {FillContent::gray50, fillSheetText("paint.fill.content.gray50", "50% Gray")},
        {FillContent::white, fillSheetText("paint.fill.content.white", "White")},
    }};
    for (const auto& [value, text] : entries) {
        if (value == FillContent::black) content_->insertSeparator(content_->count());
        content_->addItem(text, int(value));
    }
    content_->setCurrentIndex(content_->findData(int(content())));
    form->addRow(QString::fromStdString(contentLabel.resolved()), content_);

    colorRow_ = new QWidget(formHost);
    auto* colorLayout = new QHBoxLayout(colorRow_);
    colorLayout->setContentsMargins(0, 0, 0, 0);
    colorWell_ = new QPushButton(colorRow_);
    colorWell_->setFixedSize(44, 22);
    colorWell_->setAccessibleName(fillSheetText("paint.fill.customColor", "Color"));
    colorLayout->addWidget(colorWell_);
    colorLayout->addStretch();
    form->addRow(fillSheetText("paint.fill.customColor", "Color"), colorRow_);

    patternRow_ = new PatternPicker([this] { return pattern(); },
                                    [this](std::optional<PatternSelection> chosen) {
                                        pattern() = chosen;
                                        refreshShared();
                                    },
                                    QString(), patterns_, formHost);
    form->addRow(fillSheetText("paint.fill.content.pattern", "Pattern"), patternRow_);

    scaleRow_ = new QWidget(formHost);
    auto* scaleLayout = new QHBoxLayout(scaleRow_);
    scaleLayout->setContentsMargins(0, 0, 0, 0);
    scaleField_ = new ui::NumberField(
        fillSheetText("paint.pattern.scale", "Scale"),
        ui::DoubleBinding{[this] { return scale() * 100.0; },
                          [this](double v) { setScale(FillSheets::scaleFromPercent(v)); }},
        ui::DoubleRange{1, 1000}, 1, 0, 0, QStringLiteral("%"), 64, false, false, std::nullopt, false, scaleRow_);
    scaleLayout->addWidget(scaleField_);
    scaleLayout->addStretch();
    form->addRow(fillSheetText("paint.pattern.scale", "Scale"), scaleRow_);

    mode_ = new QComboBox(formHost);
    for (const auto& group : fillSheetModeGroups()) {
        if (mode_->count() > 0) mode_->insertSeparator(mode_->count());
        for (LayerBlendMode m : group)
            mode_->addItem(QString::fromStdString(core::title(m).resolved()), int(m));
    }
    mode_->setCurrentIndex(std::max(0, mode_->findData(int(mode()))));
    form->addRow(fillSheetText("paint.option.mode", "Mode"), mode_);

    auto* opacityRow = new QWidget(formHost);
    auto* opacityLayout = new QHBoxLayout(opacityRow);
    opacityLayout->setContentsMargins(0, 0, 0, 0);
    opacitySlider_ = new QSlider(Qt::Horizontal, opacityRow);
    opacitySlider_->setRange(0, 100);
    opacitySlider_->setFixedWidth(140);
    opacitySlider_->setValue(int(std::lround(opacity() * 100)));
    const QString opacityTitle = QString::fromStdString(opacityA11y.resolved());
    opacitySlider_->setAccessibleName(opacityTitle);
    opacityField_ = new ui::NumberField(
        fillSheetText("paint.option.opacity", "Opacity"),
        ui::DoubleBinding{[this] { return std::round(opacity() * 100.0); },
                          [this](double v) {
                              opacity() = FillSheets::opacityFromPercent(v);
                              opacitySlider_->setValue(int(std::lround(opacity() * 100)));
                          }},
        ui::DoubleRange{0, 100}, 1, 0, 0, QStringLiteral("%"), 44, false, false, opacityTitle, false, opacityRow);
    opacityLayout->addWidget(opacitySlider_);
    opacityLayout->addWidget(opacityField_);
    opacityLayout->addStretch();
    form->addRow(fillSheetText("paint.option.opacity", "Opacity"), opacityRow);
    stack->addWidget(formHost);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = new QPushButton(fillSheetText("paint.fill.cancel", "Cancel"), this);
    ok_ = new QPushButton(fillSheetText("paint.fill.ok", "OK"), this);
    ok_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    stack->addLayout(buttons);

    connect(content_, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QVariant data = content_->itemData(index);
        if (!data.isValid()) return;
        content() = FillContent(data.toInt());
        refreshShared();
    });
    connect(mode_, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QVariant data = mode_->itemData(index);
        if (data.isValid()) mode() = LayerBlendMode(data.toInt());
    });
    connect(opacitySlider_, &QSlider::valueChanged, this, [this](int value) {
        const double stored = FillSheets::opacityFromPercent(value);
        if (stored == opacity()) return;
        opacity() = stored;
        opacityField_->valueChanged();
    });
    connect(colorWell_, &QPushButton::clicked, this, [this] {
        const core::ColorProfile profile = fillSheetProfile(context_);
        auto* picker = new QColorDialog(ui::DocumentColors::qColor(customColor(), profile), this);
        picker->setAttribute(Qt::WA_DeleteOnClose);
        picker->setOption(QColorDialog::ShowAlphaChannel, false);
        connect(picker, &QColorDialog::colorSelected, this, [this, profile](const QColor& picked) {
            if (const auto value = ui::DocumentColors::documentColor(picked, profile)) {
                core::RGBAColor opaque = *value;
                opaque.a = 1;
                customColor() = opaque;
                refreshShared();
            }
        });
        picker->open();
    });
    connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
    for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->installEventFilter(this);

    refreshShared();
}

void PaintSheetBase::refreshShared()
{
    const bool isPattern = content() == FillContent::pattern;
    // A hidden row hides its label too, so no title stands beside nothing.
    const auto showRow = [](QWidget* field, bool visible) {
        field->setVisible(visible);
        if (auto* form = qobject_cast<QFormLayout*>(field->parentWidget()->layout()))
            if (QWidget* label = form->labelForField(field)) label->setVisible(visible);
    };
    showRow(colorRow_, content() == FillContent::color);
    showRow(patternRow_, isPattern);
    showRow(scaleRow_, isPattern && !patterns_.groups().get().empty());
    patternRow_->refreshSelection();
    const QColor shown = ui::DocumentColors::qColor(customColor(), fillSheetProfile(context_));
    colorWell_->setStyleSheet(QStringLiteral("background-color: %1;").arg(shown.name()));
    ok_->setEnabled(!(isPattern && !pattern()));
    if (QLayout* own = layout()) own->activate();
}

void PaintSheetBase::accept()
{
    if (closing_ || !ok_->isEnabled()) return;
    // Typed text that was not confirmed yet counts, as it would on leaving the field.
    for (ui::NumberField* field : findChildren<ui::NumberField*>()) field->commit();
    apply();
}

void PaintSheetBase::cancel()
{
    if (closing_) return;
    closeSheet();
}

void PaintSheetBase::closeSheet()
{
    closing_ = true;
    QWidget* host = window();
    if (auto* dialog = qobject_cast<QDialog*>(host))
        dialog->reject();
    else
        host->close();
}

bool PaintSheetBase::eventFilter(QObject* watched, QEvent* event)
{
    if (ui::handleSheetKey(*event, [this] { accept(); }, [this] { cancel(); })) return true;
    return QWidget::eventFilter(watched, event);
}

void PaintSheetBase::keyPressEvent(QKeyEvent* event)
{
    if (!ui::handleSheetKey(*event, [this] { accept(); }, [this] { cancel(); })) QWidget::keyPressEvent(event);
}

// ------------------------------------------------------------ Fill

FillDialog::FillDialog(core::CommandContext& context, FillDialogOptions options, PatternCatalog& patterns,
                       QWidget* parent)
    : PaintSheetBase(context, patterns, parent), options_(std::move(options))
{
    setObjectName("paintFillSheet");
    buildShared(fillSheetText("paint.fill.title", "Fill"), nullptr,
                PaintStrings::r("paint.fill.contents", "Contents"),
                PaintStrings::r("paint.fill.opacity.a11y", "Fill Opacity"));
    setFocusProxy(contentBox());
    contentBox()->setFocus();
}

void FillDialog::apply()
{
    // Remembered first, so the choice survives whatever happens next.
    context_.settings().set(PaintSettings::fillDialog, options_);
    std::optional<FillSheets::ResolvedPaint> resolved =
        FillSheets::resolvePaint(options_.content, options_.customColor, options_.pattern, options_.patternScale,
                                 context_.colors(), patterns_);
    core::CommandContext* context = &context_;
    closeSheet();
    if (!resolved) {
        context->showHUD(patternMissingText());
        return;
    }
    core::startOnMain(runFillFromSheet(context, std::move(*resolved), options_.mode, float(options_.opacity)));
}

// ------------------------------------------------------------ Stroke

StrokeDialog::StrokeDialog(core::CommandContext& context, StrokeDialogOptions options, PatternCatalog& patterns,
                           QWidget* parent)
    : PaintSheetBase(context, patterns, parent), options_(std::move(options))
{
    setObjectName("paintStrokeSheet");
    auto* leading = new QWidget(this);
    auto* rows = new QFormLayout(leading);
    rows->setContentsMargins(0, 0, 0, 0);
    const QString widthTitle = fillSheetText("paint.stroke.width", "Width");
    width_ = new ui::NumberField(
        widthTitle, ui::IntBinding{[this] { return options_.width; }, [this](std::int64_t v) { options_.width = v; }},
        ui::IntRange{1, 250}, 1, fillSheetText("paint.stroke.unit", "px"), 72, false, true,
        fillSheetText("paint.stroke.width.a11y", "Stroke Width"), true, leading);
    rows->addRow(widthTitle, width_);

    auto* locations = new QWidget(leading);
    auto* locationLayout = new QHBoxLayout(locations);
    locationLayout->setContentsMargins(0, 0, 0, 0);
    location_ = new QButtonGroup(this);
    const std::array<std::pair<StrokeLocation, QString>, 3> entries{{
        {StrokeLocation::inside, fillSheetText("paint.stroke.location.inside", "Inside")},
        {StrokeLocation::center, fillSheetText("paint.stroke.location.center", "Center")},
        {StrokeLocation::outside, fillSheetText("paint.stroke.location.outside", "Outside")},
    }};
    for (const auto& [value, text] : entries) {
        auto* radio = new QRadioButton(text, locations);
        radio->setChecked(value == options_.location);
        location_->addButton(radio, int(value));
        locationLayout->addWidget(radio);
    }
    locationLayout->addStretch();
    rows->addRow(fillSheetText("paint.stroke.location", "Location"), locations);
    connect(location_, &QButtonGroup::idClicked, this,
            [this](int id) { options_.location = StrokeLocation(id); });

    buildShared(fillSheetText("paint.stroke.title", "Stroke"), leading,
                PaintStrings::r("paint.stroke.color", "Color"),
                PaintStrings::r("paint.stroke.opacity.a11y", "Stroke Opacity"));
    setMinimumWidth(380);
    setFocusProxy(width_->lineEdit());
}

void StrokeDialog::showEvent(QShowEvent* event)
{
    PaintSheetBase::showEvent(event);
    width_->lineEdit()->setFocus();
    width_->lineEdit()->selectAll();
}

void StrokeDialog::apply()
{
    context_.settings().set(PaintSettings::strokeDialog, options_);
    const double scale = options_.patternScale.value_or(1.0);
    std::optional<FillSheets::ResolvedPaint> resolved = FillSheets::resolvePaint(
        options_.content, options_.customColor, options_.pattern, scale, context_.colors(), patterns_);
    core::CommandContext* context = &context_;
    closeSheet();
    if (!resolved) {
        context->showHUD(patternMissingText());
        return;
    }
    core::startOnMain(runStrokeFromSheet(context, std::clamp<std::int64_t>(options_.width, 1, 250),
                                         options_.location, std::move(*resolved), options_.mode,
                                         float(options_.opacity)));
}

} // namespace tavrin::paint
