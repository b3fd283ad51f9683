#include "Features/Layers/Dialogs/LayerDialog.h"

#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Model/BlendModeMenu.h"

#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Extensibility/ViewRequest.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/Task.h"
#include "UI/Widgets/DocumentColors.h"
#include "UI/Widgets/NumberField.h"
#include "UI/Widgets/SheetKeys.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin::layers {

namespace {

QString layerDialogText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(LayersStrings::s(key, english));
}

core::ColorProfile layerDialogProfile(core::CommandContext& context)
{
    if (core::DocumentEditing* document = context.document()) return document->state().canvas.profile;
    return core::ColorProfile::sRGB();
}

/// Runs the confirmed dialog after its sheet has closed; a failure shows in
/// the window's HUD, a cancellation is no failure.
core::Task<void> runLayerDialog(core::CommandContext* context, std::shared_ptr<LayerDialogModel> model)
{
    std::string failure;
    try {
        co_await model->confirm();
        co_return;
    } catch (const core::CancellationError&) {
        co_return;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    context->showHUD(LayersStrings::r("layers.dialog.failed", "%@", {core::FormatArg(failure)}));
    core::CoreDiagnostics::log(core::CoreDiagnostics::logger(), core::LogLevel::error, "layer dialog: " + failure);
}

} // namespace

LayerDialog::LayerDialog(LayerDialogModel::Kind kind, core::CommandContext& context, core::DocumentEditing& document,
                         QWidget* parent)
    : QWidget(parent), model_(std::make_shared<LayerDialogModel>(kind, document)), context_(&context)
{
    setObjectName("layersLayerDialog");
    build();
    refresh();
}

LayerDialog::~LayerDialog() = default;

void LayerDialog::present(LayerDialogModel::Kind kind, core::CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) return;
    core::CommandContext* ctx = &context;
    std::function<QWidget*()> builder = [kind, ctx, document]() -> QWidget* {
        return new LayerDialog(kind, *ctx, *document);
    };
    context.presentSheet(core::ViewRequest("core.sheet", std::move(builder)));
}

void LayerDialog::build()
{
    const LayerDialogModel& m = *model_;
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(16);
    setFixedWidth(440);

    title_ = new QLabel(QString::fromStdString(m.title().resolved()), this);
    QFont headline = title_->font();
    headline.setPointSize(13);
    headline.setWeight(QFont::DemiBold);
    title_->setFont(headline);
    stack->addWidget(title_);

    auto* formHost = new QWidget(this);
    auto* form = new QFormLayout(formHost);
    form->setContentsMargins(0, 0, 0, 0);

    name_ = new QLineEdit(QString::fromStdString(m.name.peek()), formHost);
    name_->setObjectName("layersDialogName");
    form->addRow(layerDialogText("layers.dialog.name", "Name"), name_);
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_->name.set(text.toStdString());
        refresh();
    });

    if (m.showsBlendMode()) {
        blendMode_ = new QComboBox(formHost);
        blendMode_->setObjectName("layersDialogBlendMode");
        for (const std::vector<core::LayerBlendMode>& section : BlendModeMenu::sections(m.isGroup())) {
            if (blendMode_->count() > 0) blendMode_->insertSeparator(blendMode_->count());
            for (core::LayerBlendMode mode : section)
                blendMode_->addItem(QString::fromStdString(BlendModeMenu::title(mode)), int(mode));
        }
        // A mode set elsewhere that the menu does not offer shows no item and
        // stays as it is until the user picks one.
        blendMode_->setCurrentIndex(blendMode_->findData(int(m.blendMode.peek())));
        form->addRow(layerDialogText("layers.blendMode", "Blend Mode"), blendMode_);
        connect(blendMode_, &QComboBox::activated, this, [this](int index) {
            const QVariant data = blendMode_->itemData(index);
            if (data.isValid()) model_->blendMode.set(core::LayerBlendMode(data.toInt()));
        });
    }

    if (m.showsOpacity()) {
        const QString opacityTitle = layerDialogText("layers.opacity.name", "Opacity");
        opacity_ = new ui::NumberField(
            opacityTitle,
            ui::DoubleBinding{[this] { return model_->opacityPercent.peek(); },
                              [this](double v) { model_->opacityPercent.set(v); }},
            ui::DoubleRange{0, 100}, 1, 0, 0, QStringLiteral("%"), 56, false, false, opacityTitle, true, formHost);
        opacity_->setObjectName("layersDialogOpacity");
        form->addRow(opacityTitle, opacity_);
    }

    if (m.showsColor()) {
        const QString colorTitle = layerDialogText("layers.dialog.fillColor", "Color");
        colorWell_ = new QPushButton(formHost);
        colorWell_->setObjectName("layersDialogColor");
        colorWell_->setFixedSize(44, 22);
        colorWell_->setAccessibleName(colorTitle);
        form->addRow(colorTitle, colorWell_);
        connect(colorWell_, &QPushButton::clicked, this, [this] {
            const core::ColorProfile profile = layerDialogProfile(*context_);
            auto* picker = new QColorDialog(ui::DocumentColors::qColor(model_->color.peek(), profile), this);
            picker->setAttribute(Qt::WA_DeleteOnClose);
            picker->setOption(QColorDialog::ShowAlphaChannel, false);
            connect(picker, &QColorDialog::colorSelected, this, [this, profile](const QColor& picked) {
                if (std::optional<core::RGBAColor> value = ui::DocumentColors::documentColor(picked, profile)) {
                    // The picker offers no opacity: the fill keeps its own.
                    value->a = model_->color.peek().a;
                    model_->color.set(*value);
                    refresh();
                }
            });
            picker->open();
        });
    }

    if (m.showsClipping()) {
        clip_ = new QCheckBox(layerDialogText("layers.dialog.clip", "Use Previous Layer to Create Clipping Mask"),
                              formHost);
        clip_->setObjectName("layersDialogClip");
        clip_->setChecked(m.clipped.peek());
        form->addRow(clip_);
        connect(clip_, &QCheckBox::toggled, this, [this](bool on) { model_->clipped.set(on); });
    }
    stack->addWidget(formHost);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = new QPushButton(layerDialogText("layers.dialog.cancel", "Cancel"), this);
    ok_ = new QPushButton(layerDialogText("layers.dialog.ok", "OK"), this);
    // Return belongs to OK alone, whichever button had the focus last.
    cancel_->setAutoDefault(false);
    ok_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    stack->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });

    // Return and Escape reach the sheet from every field.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->installEventFilter(this);
    setFocusProxy(name_);
}

void LayerDialog::refresh()
{
    ok_->setEnabled(model_->canConfirm());
    if (colorWell_) {
        const core::RGBAColor color = model_->color.peek();
        const QColor shown = ui::DocumentColors::qColor(color, layerDialogProfile(*context_));
        colorWell_->setStyleSheet(QStringLiteral("background-color: %1;").arg(shown.name()));
        colorWell_->setAccessibleDescription(QString::fromStdString(color.hexString()));
    }
}

void LayerDialog::accept()
{
    if (closing_ || !model_->canConfirm()) return;
    // Typed text that was not confirmed yet counts, as it would on leaving the field.
    if (opacity_) opacity_->commit();
    core::CommandContext* context = context_;
    std::shared_ptr<LayerDialogModel> model = model_;
    closeSheet();
    core::startOnMain(runLayerDialog(context, std::move(model)));
}

void LayerDialog::cancel()
{
    if (closing_) return;
    closeSheet();
}

void LayerDialog::closeSheet()
{
    closing_ = true;
    QWidget* host = window();
    if (host == this) {
        close();
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(host))
        dialog->reject();
    else
        host->close();
}

bool LayerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (ui::handleSheetKey(*event, [this] { accept(); }, [this] { cancel(); })) return true;
    return QWidget::eventFilter(watched, event);
}

void LayerDialog::keyPressEvent(QKeyEvent* event)
{
    if (!ui::handleSheetKey(*event, [this] { accept(); }, [this] { cancel(); })) QWidget::keyPressEvent(event);
}

void LayerDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Now inside its sheet, whose dialog marks the default button it is told of.
    ok_->setDefault(true);
    name_->setFocus();
    name_->selectAll();
}

} // namespace tavrin::layers
