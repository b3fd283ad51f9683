#include "Features/Text/UI/ShapeInspector.h"

#include "Features/Text/TextStrings.h"
#include "Features/Text/UI/InspectorColorWell.h"

#include "Core/Model/ColorState.h"
#include "Core/Support/StartedTask.h"
#include "UI/Widgets/NumberField.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tavrin::text {

namespace {

QString shapeInspectorText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(TextStrings::s(key, english));
}

core::Task<void> shapeInspectorCommitNow(std::shared_ptr<ShapeStyleEditor> editor)
{
    editor->startCommit();
    co_await core::StartedTask::wait(editor->commitTask());
}

} // namespace

ShapeInspector::ShapeInspector(std::shared_ptr<core::PanelContext> context, core::LayerID layerID, QWidget* parent)
    : QWidget(parent), context_(context), layerID_(layerID)
{
    build();
    watch_.watch(context_.lock(), this, [this] { refresh(); });
    refresh();
}

ShapeInspector::~ShapeInspector() = default;


ShapeInspector* ShapeInspector::forPanel(core::PanelContext& context, const core::LayerID& layerID)
{
    // Not owned: the view keeps the only handle, so reports stop with the view.
    std::shared_ptr<core::PanelContext> held(&context, [](core::PanelContext*) {});
    auto* view = new ShapeInspector(held, layerID);
    view->panelContext_ = std::move(held);
    return view;
}

std::string ShapeInspector::sizeText(const ShapeLayerModel& model)
{
    const ShapeLayerModel m = model.sanitized();
    const QPainterPath local = m.localPath();
    QPainterPath placed = local;
    if (m.transform.isValid()) {
        const core::AffineTransform t = m.transform.affine();
        placed = QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty).map(local);
    }
    const QRectF box = placed.boundingRect();
    return std::to_string(ShapeLayerModel::wholePixels(box.width())) + " \u00d7 " +
           std::to_string(ShapeLayerModel::wholePixels(box.height())) + " px";
}

std::shared_ptr<InspectorEditors> ShapeInspector::currentEditors()
{
    const std::shared_ptr<core::PanelContext> context = context_.lock();
    if (!context) return holder_.current();
    const std::shared_ptr<core::DocumentEditing> document = InspectorEditorsHolder::sharedDocument(context->document());
    if (!document) return nullptr;
    return holder_.editors(document, layerID_, context);
}

std::optional<ShapeLayerModel> ShapeInspector::shownModel()
{
    const std::shared_ptr<InspectorEditors> editors = currentEditors();
    if (!editors) return std::nullopt;
    if (const auto& edit = editors->shape->edit(); edit && !edit->isFinished()) return edit->model();
    return ShapeLayerStatus::model(editors->shape->document()->state().findNode(layerID_));
}

core::RGBAColor ShapeInspector::foreground() const
{
    if (const auto context = context_.lock()) return context->colors().foreground();
    return core::RGBAColor::black;
}

void ShapeInspector::change(bool immediate, const std::function<void(ShapeLayerModel&)>& change)
{
    const std::shared_ptr<InspectorEditors> editors = currentEditors();
    if (!editors) return;
    ShapeStyleEditor::Change corrected = [change](ShapeLayerModel& m) {
        if (change) change(m);
        if (!m.stroke && m.kind != ShapeLayerModel::Kind::line && (std::isnan(m.strokeWidth) || m.strokeWidth < 0))
            m.strokeWidth = 0;
        if (m.stroke && m.strokeWidth == 0) m.strokeWidth = 1;
    };
    editors->shape->change([](const core::LayerNode& n) { return ShapeLayerStatus::model(&n); }, immediate,
                           corrected);
    refresh();
}

void ShapeInspector::build()
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(10, 10, 10, 10);
    layout_->setSpacing(8);
    header_ = new QLabel(this);
    QFont headline = header_->font();
    headline.setBold(true);
    header_->setFont(headline);
    layout_->addWidget(header_);
    size_ = new QLabel(this);
    size_->setAccessibleName(shapeInspectorText("text.inspector.shapeSize", "Size"));
    size_->setForegroundRole(QPalette::PlaceholderText);
    layout_->addWidget(size_);
    unreadable_ = new QLabel(shapeInspectorText("text.inspector.shapeUnreadable", "This shape layer cannot be read."), this);
    unreadable_->setForegroundRole(QPalette::PlaceholderText);
    layout_->addWidget(unreadable_);

    fillRow_ = new QWidget(this);
    auto* fillLayout = new QHBoxLayout(fillRow_);
    fillLayout->setContentsMargins(0, 0, 0, 0);
    fillBox_ = new QCheckBox(shapeInspectorText("text.shape.fill", "Fill"), fillRow_);
    fillWell_ = new InspectorColorWell(shapeInspectorText("text.shape.fillColor", "Fill Color"), true,
                                       [this](const core::RGBAColor& c) {
                                           change(false, [c](ShapeLayerModel& m) { m.fill = c; });
                                       },
                                       fillRow_);
    fillLayout->addWidget(fillBox_);
    fillLayout->addStretch(1);
    fillLayout->addWidget(fillWell_);
    connect(fillBox_, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_) return;
        const std::optional<core::RGBAColor> color = on ? std::optional(shown_.fill.value_or(foreground())) : std::nullopt;
        change(true, [color](ShapeLayerModel& m) { m.fill = color; });
    });
    layout_->addWidget(fillRow_);

    auto* strokeRow = new QWidget(this);
    auto* strokeLayout = new QHBoxLayout(strokeRow);
    strokeLayout->setContentsMargins(0, 0, 0, 0);
    strokeBox_ = new QCheckBox(shapeInspectorText("text.shape.stroke", "Stroke"), strokeRow);
    strokeTitle_ = new QLabel(shapeInspectorText("text.shape.lineColor", "Color"), strokeRow);
    strokeWell_ = new InspectorColorWell(shapeInspectorText("text.shape.strokeColor", "Stroke Color"), true,
                                         [this](const core::RGBAColor& c) {
                                             change(false, [c](ShapeLayerModel& m) { m.stroke = c; });
                                         },
                                         strokeRow);
    strokeLayout->addWidget(strokeBox_);
    strokeLayout->addWidget(strokeTitle_);
    strokeLayout->addStretch(1);
    strokeLayout->addWidget(strokeWell_);
    connect(strokeBox_, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_) return;
        const std::optional<core::RGBAColor> color =
            on ? std::optional(shown_.stroke.value_or(foreground())) : std::nullopt;
        change(true, [color](ShapeLayerModel& m) { m.stroke = color; });
    });
    layout_->addWidget(strokeRow);

    const auto widthBinding = ui::DoubleBinding{[this] { return shown_.strokeWidth; },
                                                [this](double v) {
                                                    change(true, [v](ShapeLayerModel& m) { m.strokeWidth = v; });
                                                }};
    strokeWidth_ = new ui::NumberField(shapeInspectorText("text.shape.strokeWidth", "Stroke Width"), widthBinding,
                                       ui::DoubleRange{0, 1000}, 1, 1, 0, QStringLiteral("px"), 52, true, false,
                                       std::nullopt, false, this);
    lineWeight_ = new ui::NumberField(shapeInspectorText("text.shape.lineWeight", "Weight"), widthBinding,
                                      ui::DoubleRange{0, 1000}, 1, 1, 0, QStringLiteral("px"), 52, true, false,
                                      std::nullopt, false, this);
    cornerRadius_ = new ui::NumberField(
        shapeInspectorText("text.shape.cornerRadius", "Corner Radius"),
        ui::DoubleBinding{[this] { return shown_.cornerRadius; },
                          [this](double v) { change(true, [v](ShapeLayerModel& m) { m.cornerRadius = v; }); }},
        ui::DoubleRange{0, 10000}, 1, 1, 0, QStringLiteral("px"), 52, true, false, std::nullopt, false, this);
    layout_->addWidget(strokeWidth_);
    layout_->addWidget(lineWeight_);
    layout_->addWidget(cornerRadius_);

    antiAlias_ = new QCheckBox(shapeInspectorText("text.options.antiAlias", "Anti-alias"), this);
    connect(antiAlias_, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_) return;
        change(true, [on](ShapeLayerModel& m) { m.antiAlias = on; });
    });
    layout_->addWidget(antiAlias_);
    layout_->addStretch(1);
}

void ShapeInspector::refresh()
{
    const std::optional<ShapeLayerModel> model = shownModel();
    refreshing_ = true;
    const bool readable = model.has_value();
    for (QWidget* w : std::initializer_list<QWidget*>{header_, size_, fillRow_, strokeBox_->parentWidget(),
                                                      strokeWidth_, lineWeight_, cornerRadius_, antiAlias_})
        w->setVisible(readable);
    unreadable_->setVisible(!readable);
    if (readable) {
        shown_ = model->sanitized();
        const bool isLine = shown_.kind == ShapeLayerModel::Kind::line;
        header_->setText(QString::fromStdString(ShapeLayerModel::title(shown_.kind)));
        const QString size = QString::fromStdString(sizeText(shown_));
        size_->setText(size);
        size_->setAccessibleDescription(size);
        fillRow_->setVisible(!isLine);
        fillBox_->setChecked(shown_.fill.has_value());
        fillWell_->setColor(shown_.fill);
        fillWell_->setEnabled(shown_.fill.has_value());
        strokeBox_->setVisible(!isLine);
        strokeTitle_->setVisible(isLine);
        strokeBox_->setChecked(shown_.stroke.has_value());
        strokeWell_->setColor(shown_.stroke);
        strokeWell_->setEnabled(shown_.stroke.has_value());
        strokeWidth_->setVisible(!isLine);
        lineWeight_->setVisible(isLine);
        cornerRadius_->setVisible(shown_.kind == ShapeLayerModel::Kind::rectangle);
        strokeWidth_->valueChanged();
        lineWeight_->valueChanged();
        cornerRadius_->valueChanged();
        antiAlias_->setChecked(shown_.antiAlias);
    }
    refreshing_ = false;
}

void ShapeInspector::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (const std::shared_ptr<InspectorEditors> editors = holder_.current())
        (void)core::StartedTask::start(shapeInspectorCommitNow(editors->shape));
}

} // namespace tavrin::text
