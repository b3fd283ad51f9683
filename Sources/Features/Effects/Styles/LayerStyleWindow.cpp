#include "Features/Effects/Styles/LayerStyleWindow.h"

#include "Core/IO/FeatureRegistry.h"
#include "Features/Effects/Dialog/DialogContexts.h"
#include "Features/Effects/Dialog/EffectDialogModel/EffectDialogModel.h"
#include "Features/Effects/Dialog/EffectDialogs/EffectDialogs.h"
#include "Features/Effects/Editors/Internal/EditorRows.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "Features/Effects/Styles/LayerStyles.h"
#include "UI/Widgets/SystemSymbols.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin::effects {

namespace {

QString styleWindowText(const char* key, const char* english)
{
    return QString::fromStdString(EffectsStrings::s(key, english));
}

QPushButton* styleWindowButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    // Return is the window's own shortcut, so no button takes it by focus.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QFrame* styleWindowLine(QFrame::Shape shape, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The one field the fill opacity slider edits.
struct StyleWindowFill {
    double fillOpacity = 100;
    bool operator==(const StyleWindowFill&) const = default;
};

template <class P>
ParameterBinding<P> styleWindowBinding(const std::weak_ptr<LayerStyleWindowModel>& weak,
                                       const P& (LayerStyleWindowModel::*read)() const,
                                       void (LayerStyleWindowModel::*write)(P),
                                       const core::Observable<P>& (LayerStyleWindowModel::*property)() const)
{
    ParameterBinding<P> binding;
    binding.get = [weak, read] {
        const auto model = weak.lock();
        return model ? ((*model).*read)() : P{};
    };
    binding.set = [weak, write](P value) {
        if (const auto model = weak.lock()) ((*model).*write)(std::move(value));
    };
    binding.observe = [weak, property](std::function<void()> observer) {
        const auto model = weak.lock();
        return model ? ((*model).*property)().observe(std::move(observer)) : core::Subscription();
    };
    return binding;
}

} // namespace

// ------------------------------------------------------------ blending options

LayerStyleBlendingOptionsView::LayerStyleBlendingOptionsView(std::shared_ptr<LayerStyleWindowModel> model,
                                                             QWidget* parent)
    : QWidget(parent), model_(std::move(model))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    const std::weak_ptr<LayerStyleWindowModel> weak = model_;
    ParameterBinding<StyleWindowFill> fill;
    fill.get = [weak] {
        const auto m = weak.lock();
        return StyleWindowFill{m ? m->fillOpacity() : 100.0};
    };
    fill.set = [weak](StyleWindowFill value) {
        if (const auto m = weak.lock()) m->setFillOpacity(value.fillOpacity);
    };
    fill.observe = [weak](std::function<void()> observer) {
        const auto m = weak.lock();
        return m ? m->fillOpacityProperty().observe(std::move(observer)) : core::Subscription();
    };
    EditorPanel* panel = EditorRows::makePanel(fill);
    EditorRows::addSliders<StyleWindowFill>(
        panel, fill,
        {{"effects.style.fillOpacity", "Fill Opacity", &StyleWindowFill::fillOpacity, 0, 100,
          QStringLiteral("%"), 0, 100, 1}},
        EditorEnvironment{});
    stack->addWidget(panel);

    knockOut_ = new QCheckBox(styleWindowText("effects.style.knockout", "Layer Knocks Out Drop Shadow"), this);
    knockOut_->setAccessibleName(styleWindowText("effects.style.knockout", "Layer Knocks Out Drop Shadow"));
    connect(knockOut_, &QCheckBox::toggled, this, [this](bool on) {
        DropShadowParameters shadow = model_->dropShadow();
        if (shadow.knocksOutLayer == on) return;
        shadow.knocksOutLayer = on;
        model_->setDropShadow(shadow);
    });
    stack->addWidget(knockOut_);

    auto* help = new QLabel(styleWindowText("effects.style.knockout.help",
                                            "Where the layer is opaque, its drop shadow is hidden, so a layer with "
                                            "a low fill opacity shows no shadow through itself."),
                            this);
    help->setWordWrap(true);
    QFont caption = help->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    help->setFont(caption);
    help->setForegroundRole(QPalette::PlaceholderText);
    stack->addWidget(help);
    stack->addStretch(1);

    watches_.push_back(model_->dropShadowProperty().observe([this] { refresh(); }));
    watches_.push_back(model_->onProperty(LayerStyleSlot::dropShadow).observe([this] { refresh(); }));
    refresh();
}

void LayerStyleBlendingOptionsView::refresh()
{
    const QSignalBlocker block(knockOut_);
    knockOut_->setChecked(model_->dropShadow().knocksOutLayer);
    knockOut_->setEnabled(model_->isOn(LayerStyleSlot::dropShadow));
}

// ------------------------------------------------------------ the window

LayerStyleWindowView::LayerStyleWindowView(std::shared_ptr<LayerStyleWindowModel> model, Editor editor,
                                           QWidget* parent)
    : QWidget(parent), model_(std::move(model)), editor_(std::move(editor))
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(12);
    setMinimumWidth(560);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    auto* list = new QWidget(this);
    list->setFixedWidth(190);
    list->setAccessibleName(styleWindowText("effects.style.list", "Styles"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    for (LayerStyleSlot slot : LayerStyleSlots::all) {
        auto* row = new QWidget(list);
        row->setAutoFillBackground(true);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(6, 4, 6, 4);
        line->setSpacing(6);
        const QString title = QString::fromStdString(LayerStyleSlots::title(slot).resolved());
        QCheckBox* toggle = nullptr;
        if (slot == LayerStyleSlot::blending) {
            auto* picture = new QLabel(row);
            picture->setFixedWidth(16);
            picture->setAlignment(Qt::AlignCenter);
            picture->setPixmap(ui::SystemSymbols::icon(LayerStyleSlots::symbol(slot)).pixmap(16, 16));
            line->addWidget(picture);
        } else {
            toggle = new QCheckBox(row);
            toggle->setAccessibleName(QString::fromStdString(EffectsStrings::s("effects.style.enable", "Use ")) +
                                      title);
            connect(toggle, &QCheckBox::toggled, this, [this, slot](bool on) { model_->setOn(slot, on); });
            line->addWidget(toggle);
        }
        auto* button = new QToolButton(row);
        button->setText(title);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        button->setAccessibleName(title);
        button->setAccessibleDescription(styleWindowText("effects.style.select", "Show settings"));
        connect(button, &QToolButton::clicked, this, [this, slot] {
            if (model_->selection() != slot) model_->setSelection(slot);
        });
        line->addWidget(button, 1);
        rows->addWidget(row);
        switches_.push_back(toggle);
        titles_.push_back(button);
        rows_.push_back(row);
        if (slot == LayerStyleSlot::blending) {
            rows->addSpacing(4);
            rows->addWidget(styleWindowLine(QFrame::HLine, list));
            rows->addSpacing(4);
        }
    }
    rows->addStretch(1);
    top->addWidget(list, 0, Qt::AlignTop);
    top->addWidget(styleWindowLine(QFrame::VLine, this));
    settingsHolder_ = new QVBoxLayout;
    settingsHolder_->setContentsMargins(0, 0, 0, 0);
    auto* settingsArea = new QWidget(this);
    settingsArea->setMinimumWidth(320);
    settingsArea->setLayout(settingsHolder_);
    top->addWidget(settingsArea, 1);
    root->addLayout(top, 1);
    root->addWidget(styleWindowLine(QFrame::HLine, this));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    discard_ = styleWindowButton(this);
    discard_->setIcon(ui::SystemSymbols::icon("xmark"));
    discard_->setToolTip(styleWindowText("effects.style.cancel.help", "Discard (Esc)"));
    discard_->setAccessibleName(styleWindowText("effects.style.cancel", "Discard Layer Style"));
    reset_ = styleWindowButton(this);
    reset_->setText(styleWindowText("effects.dialog.reset", "Reset"));
    apply_ = styleWindowButton(this);
    apply_->setIcon(ui::SystemSymbols::icon("checkmark"));
    apply_->setToolTip(styleWindowText("effects.style.confirm.help", "Apply (\u21A9)"));
    apply_->setAccessibleName(styleWindowText("effects.style.confirm", "Apply Layer Style"));
    buttons->addWidget(discard_);
    buttons->addWidget(reset_);
    buttons->addSpacing(12);
    buttons->addStretch(1);
    buttons->addWidget(apply_);
    root->addLayout(buttons);

    connect(discard_, &QPushButton::clicked, this, [this] { model_->cancel(); });
    connect(reset_, &QPushButton::clicked, this, [this] { model_->reset(); });
    connect(apply_, &QPushButton::clicked, this, [this] { model_->confirm(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { model_->cancel(); });
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* confirm = new QShortcut(keys, this);
        confirm->setContext(Qt::WindowShortcut);
        connect(confirm, &QShortcut::activated, this, [this] { model_->confirm(); });
    }
    const std::weak_ptr<LayerStyleWindowModel> weak = model_;
    new WindowCloseObserver(this, [weak] {
        if (const auto m = weak.lock()) m->cancel();
    });

    watches_.push_back(model_->selectionProperty().observe([this] { refresh(); }));
    for (LayerStyleSlot slot : LayerStyleSlots::all)
        if (slot != LayerStyleSlot::blending)
            watches_.push_back(model_->onProperty(slot).observe([this] { refresh(); }));
    shown_ = model_->selection();
    rebuildSettings();
    refresh();
}

QCheckBox* LayerStyleWindowView::slotSwitch(LayerStyleSlot slot) const { return switches_.at(std::size_t(slot)); }

QAbstractButton* LayerStyleWindowView::slotButton(LayerStyleSlot slot) const
{
    return titles_.at(std::size_t(slot));
}

void LayerStyleWindowView::refresh()
{
    const LayerStyleSlot selected = model_->selection();
    for (LayerStyleSlot slot : LayerStyleSlots::all) {
        const std::size_t i = std::size_t(slot);
        if (QCheckBox* toggle = switches_[i]) {
            const QSignalBlocker block(toggle);
            toggle->setChecked(model_->isOn(slot));
        }
        QPalette palette = rows_[i]->palette();
        QColor fill = palette.color(QPalette::Highlight);
        fill.setAlphaF(slot == selected ? 0.22f : 0.0f);
        palette.setColor(QPalette::Window, fill);
        rows_[i]->setPalette(palette);
    }
    if (selected != shown_) {
        shown_ = selected;
        rebuildSettings();
    }
}

void LayerStyleWindowView::rebuildSettings()
{
    if (settings_) {
        settingsHolder_->removeWidget(settings_);
        settings_->deleteLater();
        settings_ = nullptr;
    }
    settings_ = editor_ ? editor_(shown_) : nullptr;
    if (!settings_) settings_ = new QWidget;
    settingsHolder_->addWidget(settings_, 1, Qt::AlignTop | Qt::AlignLeft);
}

// ------------------------------------------------------------ commands

namespace LayerStyleWindow {

namespace {

std::shared_ptr<core::DocumentSession> styleWindowDocument(core::CommandContext& context)
{
    return EffectDialogs::detail::documentOf(context);
}

core::Task<void> styleWindowPerform(LayerStyleSlot slot, core::CommandContext& context)
{
    present(slot, context);
    co_return;
}

} // namespace

void registerCommand(LayerStyleSlot slot, std::string id, core::LocalizedString title, std::int64_t order,
                     core::FeatureRegistry& registry)
{
    core::CommandDescriptor descriptor(
        id, std::move(title), LayerStyleSlots::symbol(slot), std::nullopt, nullptr, nullptr, canRun, nullptr,
        [slot](core::CommandContext& context) { return styleWindowPerform(slot, context); });
    registry.registerCommand(std::move(descriptor));
    registry.registerMenuItem({std::move(id), core::MenuSectionID("layer/style#main"), order});
}

bool canRun(core::CommandContext& context)
{
    const auto document = styleWindowDocument(context);
    if (!document || document->isBlockedByJob()) return false;
    if (EffectDialogTracker::open().contains(document->id())) return false;
    const core::DocumentState& state = document->state();
    if (!state.activeLayerID) return false;
    const core::LayerNode* node = state.findNode(*state.activeLayerID);
    return node && node->kind.kind() != core::LayerKind::Case::adjustment;
}

std::shared_ptr<LayerStyleWindowModel> present(LayerStyleSlot slot, core::CommandContext& context)
{
    const auto document = styleWindowDocument(context);
    if (!document) return nullptr;
    const core::DocumentID documentID = document->id();
    if (EffectDialogTracker::open().contains(documentID)) return nullptr;
    const std::optional<core::LayerID> active = document->state().activeLayerID;
    if (!active) return nullptr;
    auto model = LayerStyleWindowModel::make(document, *active, slot);
    if (!model) return nullptr;
    EffectDialogTracker::open()[documentID] = std::string(panelID);
    model->holdTrackerEntry(documentID);

    auto box = std::make_shared<std::shared_ptr<core::PanelWindowHandle>>();
    model->onFinish = [box] {
        if (*box) (*box)->close();
    };

    std::shared_ptr<core::EditorContext> editorContext;
    if (auto* panel = dynamic_cast<core::PanelContext*>(&context)) editorContext = panel->editorContext();
    if (!editorContext) editorContext = std::make_shared<DocumentEditorContext>(document);

    std::function<QWidget*()> builder = [model, editorContext] {
        const std::weak_ptr<LayerStyleWindowModel> weak = model;
        LayerStyleWindowView::Editor editor = [weak, editorContext](LayerStyleSlot shown) -> QWidget* {
            const auto m = weak.lock();
            return m ? editorView(shown, m, editorContext) : nullptr;
        };
        return static_cast<QWidget*>(new LayerStyleWindowView(model, std::move(editor)));
    };
    *box = context.presentPanel(std::string(panelID), LayerStyleWindowModel::title(),
                                core::ViewRequest("core.sheet", std::move(builder)));
    return model;
}

QWidget* editorView(LayerStyleSlot slot, const std::shared_ptr<LayerStyleWindowModel>& model,
                    std::shared_ptr<core::EditorContext> context)
{
    const std::weak_ptr<LayerStyleWindowModel> weak = model;
    using M = LayerStyleWindowModel;
    switch (slot) {
    case LayerStyleSlot::blending: return new LayerStyleBlendingOptionsView(model);
    case LayerStyleSlot::outerGlow:
        return OuterGlowStyle::makeEditor(
            styleWindowBinding<OuterGlowParameters>(weak, &M::outerGlow, &M::setOuterGlow, &M::outerGlowProperty),
            std::move(context));
    case LayerStyleSlot::dropShadow:
        return DropShadowStyle::makeEditor(
            styleWindowBinding<DropShadowParameters>(weak, &M::dropShadow, &M::setDropShadow,
                                                     &M::dropShadowProperty),
            std::move(context));
    case LayerStyleSlot::stroke:
        return StrokeLayerStyle::makeEditor(
            styleWindowBinding<StrokeStyleParameters>(weak, &M::stroke, &M::setStroke, &M::strokeProperty),
            std::move(context));
    case LayerStyleSlot::colorOverlay:
        return ColorOverlayStyle::makeEditor(
            styleWindowBinding<ColorOverlayParameters>(weak, &M::colorOverlay, &M::setColorOverlay,
                                                       &M::colorOverlayProperty),
            std::move(context));
    }
    return nullptr;
}

} // namespace LayerStyleWindow

} // namespace tavrin::effects
