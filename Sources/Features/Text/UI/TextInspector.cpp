#include "Features/Text/UI/TextInspector.h"

#include "Features/Text/Handlers/TextLayerHandler.h"
#include "Features/Text/TextStrings.h"
#include "Features/Text/Tools/TextOptionFields.h"
#include "Features/Text/UI/FontPickers.h"
#include "Features/Text/UI/InspectorColorWell.h"

#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/StartedTask.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavrin::text {

namespace {

QString textInspectorText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(TextStrings::s(key, english));
}

core::Task<void> textInspectorCommitNow(std::shared_ptr<TextStyleEditor> editor)
{
    editor->startCommit();
    co_await core::StartedTask::wait(editor->commitTask());
}

std::string textInspectorComposed(const std::string& text)
{
    return QString::fromStdString(text).normalized(QString::NormalizationForm_C).toStdString();
}

bool textInspectorHasInk(const std::string& text)
{
    for (const QChar c : QString::fromStdString(text))
        if (!c.isSpace()) return true;
    return false;
}

} // namespace

TextInspector::TextInspector(std::shared_ptr<core::PanelContext> context, core::LayerID layerID, QWidget* parent)
    : QWidget(parent), context_(context), layerID_(layerID)
{
    build();
    watch_.watch(context_.lock(), this, [this] { refresh(); });
    stageTimer_ = new QTimer(this);
    stageTimer_->setInterval(15);
    stageTimer_->setTimerType(Qt::PreciseTimer);
    connect(stageTimer_, &QTimer::timeout, this, [this] {
        if (isEditedOnCanvas()) {
            stageTimer_->stop();
            stage_ = Stage::header;
        } else if (stage_ < Stage::all) {
            stage_ = Stage(int(stage_) + 1);
        }
        if (stage_ == Stage::all) stageTimer_->stop();
        refresh();
    });
    editingSubscription_ = ActiveContentEditing::shared().layers.observe([this, was = isEditedOnCanvas()]() mutable {
        const bool now = isEditedOnCanvas();
        if (now == was) return;
        was = now;
        restartStages();
    });
    refresh();
    restartStages();
}

TextInspector::~TextInspector() = default;


TextInspector* TextInspector::forPanel(core::PanelContext& context, const core::LayerID& layerID)
{
    // Not owned: the view keeps the only handle, so reports stop with the view.
    std::shared_ptr<core::PanelContext> held(&context, [](core::PanelContext*) {});
    auto* view = new TextInspector(held, layerID);
    view->panelContext_ = std::move(held);
    return view;
}

double TextInspector::pointsFromStored(double stored, double scale, double dpi)
{
    return stored * scale * 72 / std::max(dpi, 1.0);
}

double TextInspector::storedFromPoints(double points, double scale, double dpi)
{
    return points * std::max(dpi, 1.0) / 72 / scale;
}

bool TextInspector::isEditedOnCanvas() const
{
    const auto& layers = ActiveContentEditing::shared().layers.peek();
    const auto it = layers.find(layerID_);
    return it != layers.end() && it->second > 0;
}

std::shared_ptr<InspectorEditors> TextInspector::currentEditors()
{
    const std::shared_ptr<core::PanelContext> context = context_.lock();
    if (!context) return holder_.current();
    const std::shared_ptr<core::DocumentEditing> document = InspectorEditorsHolder::sharedDocument(context->document());
    if (!document) return nullptr;
    return holder_.editors(document, layerID_, context);
}

std::optional<TextLayerModel> TextInspector::shownModel()
{
    const std::shared_ptr<InspectorEditors> editors = currentEditors();
    if (!editors) return std::nullopt;
    if (const auto& edit = editors->text->edit(); edit && !edit->isFinished()) return edit->model();
    return TextLayerStatus::model(editors->text->document()->state().findNode(layerID_));
}

double TextInspector::dpi() const
{
    const auto context = context_.lock();
    const core::DocumentEditing* document = context ? context->document() : nullptr;
    const double r = document ? document->state().canvas.dpi : 1;
    return r > 1 ? r : 1;
}

double TextInspector::scale() const { return std::max(std::sqrt(std::abs(shown_.transform.determinant())), 1e-6); }

void TextInspector::change(bool immediate, const std::function<void(TextLayerModel&)>& change)
{
    const std::shared_ptr<InspectorEditors> editors = currentEditors();
    if (!editors) return;
    editors->text->change([](const core::LayerNode& n) { return TextLayerStatus::model(&n); }, immediate, change);
    refresh();
}

void TextInspector::build()
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(10, 10, 10, 10);
    layout_->setSpacing(8);
    header_ = new QLabel(textInspectorText("text.inspector.title", "Text Layer"), this);
    QFont headline = header_->font();
    headline.setBold(true);
    header_->setFont(headline);
    layout_->addWidget(header_);
    warning_ = new QLabel(this);
    warning_->setWordWrap(true);
    layout_->addWidget(warning_);
    busy_ = new QLabel(textInspectorText("text.inspector.busy",
                                         "The text is being edited on the canvas. Use the options bar to change the "
                                         "style."),
                       this);
    busy_->setWordWrap(true);
    busy_->setForegroundRole(QPalette::PlaceholderText);
    layout_->addWidget(busy_);
    unreadable_ = new QLabel(textInspectorText("text.inspector.unreadable", "This text layer cannot be read."), this);
    unreadable_->setForegroundRole(QPalette::PlaceholderText);
    layout_->addWidget(unreadable_);

    // Stage "text": the text field and the font row.
    textGroup_ = new QWidget(this);
    auto* textLayout = new QVBoxLayout(textGroup_);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textField_ = new QPlainTextEdit(textGroup_);
    textField_->setAccessibleName(textInspectorText("text.inspector.text", "Text"));
    textField_->setPlaceholderText(textInspectorText("text.inspector.text", "Text"));
    const int line = textField_->fontMetrics().lineSpacing();
    textField_->setMinimumHeight(line + 12);
    textField_->setMaximumHeight(6 * line + 12);
    textField_->installEventFilter(this);
    connect(textField_, &QPlainTextEdit::textChanged, this,
            [this] { draft_ = textField_->toPlainText().toStdString(); });
    textLayout->addWidget(textField_);
    auto* fontRow = new QHBoxLayout;
    family_ = new FontFamilyButton(
        shown_.font.family,
        [this](const std::string& family) {
            const std::optional<FontCatalog::Face> face = FontCatalog::defaultFace(family);
            if (!face) return;
            change(false, [family, face](TextLayerModel& m) { m.font = FontRef{face->postScriptName, family, face->style}; });
        },
        [this] {
            if (const auto editors = holder_.current())
                (void)core::StartedTask::start(textInspectorCommitNow(editors->text));
        },
        textGroup_);
    face_ = new FontFacePicker(shown_.font.family, shown_.font.postScriptName,
                               [this](const FontCatalog::Face& face) {
                                   change(true, [face](TextLayerModel& m) {
                                       m.font.postScriptName = face.postScriptName;
                                       m.font.style = face.style;
                                   });
                               },
                               textGroup_);
    fontRow->addWidget(family_);
    fontRow->addWidget(face_);
    textLayout->addLayout(fontRow);
    layout_->addWidget(textGroup_);

    // Stage "style": size and colour, alignment.
    styleGroup_ = new QWidget(this);
    auto* styleLayout = new QVBoxLayout(styleGroup_);
    styleLayout->setContentsMargins(0, 0, 0, 0);
    auto* sizeRow = new QHBoxLayout;
    auto* sizeTitle = new QLabel(textInspectorText("text.options.size", "Size"), styleGroup_);
    sizeTitle->setForegroundRole(QPalette::PlaceholderText);
    size_ = new PointField(textInspectorText("text.options.size", "Size"),
                           ui::DoubleBinding{[this] { return pointsFromStored(shown_.size, scale(), dpi()); },
                                             [this](double points) {
                                                 const double stored = storedFromPoints(points, scale(), dpi());
                                                 change(true, [stored](TextLayerModel& m) { m.size = stored; });
                                             }},
                           ui::DoubleRange{0.5, 5000}, PointField::sizePresets(), false, {}, styleGroup_);
    color_ = new InspectorColorWell(textInspectorText("text.options.color.a11y", "Text Color"), false,
                                    [this](const core::RGBAColor& c) {
                                        change(false, [c](TextLayerModel& m) { m.color = c; });
                                    },
                                    styleGroup_);
    sizeRow->addWidget(sizeTitle);
    sizeRow->addWidget(size_);
    sizeRow->addWidget(color_);
    styleLayout->addLayout(sizeRow);
    alignment_ = new AlignmentPicker(AlignmentBinding{[this] { return shown_.alignment; },
                                                      [this](TextLayerModel::Alignment a) {
                                                          change(true, [a](TextLayerModel& m) { m.alignment = a; });
                                                      }},
                                     styleGroup_);
    styleLayout->addWidget(alignment_);
    layout_->addWidget(styleGroup_);

    // Stage "all": spacing, smoothing, the way to the type tool.
    allGroup_ = new QWidget(this);
    auto* allLayout = new QVBoxLayout(allGroup_);
    allLayout->setContentsMargins(0, 0, 0, 0);
    auto* spacingRow = new QHBoxLayout;
    leading_ = new LeadingField(
        OptionalDoubleBinding{[this]() -> std::optional<double> {
                                  if (!shown_.leading) return std::nullopt;
                                  return pointsFromStored(*shown_.leading, scale(), dpi());
                              },
                              [this](std::optional<double> points) {
                                  std::optional<double> stored;
                                  if (points) stored = storedFromPoints(*points, scale(), dpi());
                                  change(true, [stored](TextLayerModel& m) { m.leading = stored; });
                              }},
        0, false, true, {}, allGroup_);
    tracking_ = new TrackingField(ui::DoubleBinding{[this] { return shown_.tracking; },
                                                    [this](double v) {
                                                        change(true, [v](TextLayerModel& m) { m.tracking = v; });
                                                    }},
                                  false, {}, allGroup_);
    spacingRow->addWidget(leading_);
    spacingRow->addWidget(tracking_);
    allLayout->addLayout(spacingRow);
    antiAlias_ = new QCheckBox(textInspectorText("text.options.antiAlias", "Anti-alias"), allGroup_);
    connect(antiAlias_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) change(true, [on](TextLayerModel& m) { m.antiAlias = on; });
    });
    allLayout->addWidget(antiAlias_);
    typeTool_ = new QPushButton(textInspectorText("text.inspector.editOnCanvas", "Edit with Type Tool"), allGroup_);
    typeTool_->setToolTip(textInspectorText("text.inspector.editOnCanvas.help", "Select the Type tool (T) and click the text"));
    connect(typeTool_, &QPushButton::clicked, this, [this] {
        if (const auto context = context_.lock()) context->activateTool("text.type");
    });
    allLayout->addWidget(typeTool_);
    layout_->addWidget(allGroup_);
    layout_->addStretch(1);
}

void TextInspector::restartStages()
{
    stageTimer_->stop();
    stage_ = Stage::header;
    if (!isEditedOnCanvas()) stageTimer_->start();
    refresh();
}

void TextInspector::finishStages()
{
    stageTimer_->stop();
    if (!isEditedOnCanvas()) stage_ = Stage::all;
    refresh();
}

void TextInspector::syncDraft(const std::string& text)
{
    if (draftSource_ && *draftSource_ == text) return;
    draftSource_ = text;
    draft_ = text;
    if (textField_->toPlainText().toStdString() != text) textField_->setPlainText(QString::fromStdString(text));
}

void TextInspector::applyDraft()
{
    const std::string typed = textInspectorComposed(draft_);
    if (draftSource_ && textInspectorComposed(*draftSource_) == typed) return;
    if (textInspectorHasInk(typed)) {
        change(true, [typed](TextLayerModel& m) { m.text = typed; });
        return;
    }
    draft_ = draftSource_.value_or("");
    textField_->setPlainText(QString::fromStdString(draft_));
}

void TextInspector::refresh()
{
    if (refreshing_) return;
    refreshing_ = true;
    const std::optional<TextLayerModel> model = shownModel();
    const bool readable = model.has_value();
    const bool busy = readable && isEditedOnCanvas();
    header_->setVisible(readable);
    unreadable_->setVisible(!readable);
    if (readable) shown_ = *model;
    const bool missing = readable && TextLayerStatus::missingFont(shown_);
    warning_->setVisible(missing);
    if (missing) warning_->setText(QStringLiteral("\u26a0 ") + QString::fromStdString(TextLayerStatus::missingFontMessage(shown_)));
    busy_->setVisible(busy);
    textGroup_->setVisible(readable && !busy && stage_ >= Stage::text);
    styleGroup_->setVisible(readable && !busy && stage_ >= Stage::style);
    allGroup_->setVisible(readable && !busy && stage_ >= Stage::all);
    if (readable) {
        syncDraft(shown_.text);
        family_->setFamily(shown_.font.family);
        face_->setFace(shown_.font.family, shown_.font.postScriptName);
        size_->refresh();
        color_->setColor(shown_.color);
        alignment_->segments()->refresh();
        const double lineLength = shown_.leading ? *shown_.leading : 1.2 * shown_.size;
        leading_->setAutoValue(scale() * std::max(lineLength, 0.5) * 72 / dpi());
        leading_->refresh();
        tracking_->refresh();
        antiAlias_->setChecked(shown_.antiAlias);
        const auto context = context_.lock();
        typeTool_->setVisible(context && context->registry().tool("text.type") != nullptr);
    }
    refreshing_ = false;
}

bool TextInspector::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == textField_) {
        if (event->type() == QEvent::FocusOut) {
            applyDraft();
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Return submits; Shift-Return starts a new line.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & Qt::ShiftModifier)) {
                applyDraft();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TextInspector::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void TextInspector::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    applyDraft();
    if (const std::shared_ptr<InspectorEditors> editors = holder_.current())
        (void)core::StartedTask::start(textInspectorCommitNow(editors->text));
}

} // namespace tavrin::text
