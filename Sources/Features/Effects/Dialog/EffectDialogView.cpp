#include "Features/Effects/Dialog/EffectDialogView.h"

#include "Features/Effects/EffectsPackage/EffectsStrings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

namespace tavrin::effects {

namespace {

QString effectText(std::string_view key, std::string_view englishDefault)
{
    return QString::fromStdString(EffectsStrings::s(key, englishDefault));
}

// A label led by a small standard icon.
QWidget* iconLabel(QStyle::StandardPixmap icon, QLabel* text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* picture = new QLabel(row);
    const int side = row->style()->pixelMetric(QStyle::PM_SmallIconSize);
    picture->setPixmap(row->style()->standardIcon(icon).pixmap(side, side));
    layout->addWidget(picture, 0, Qt::AlignTop);
    text->setParent(row);
    layout->addWidget(text, 1);
    return row;
}

QPushButton* plainButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    // Return is handled by the view itself, so no button takes it by focus.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

EffectDialogView::EffectDialogView(std::shared_ptr<EffectDialogModelBase> model, QWidget* editor, QWidget* parent)
    : QWidget(parent), model_(std::move(model))
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(14);
    setMinimumWidth(380);

    // Editing layout.
    editing_ = new QWidget(this);
    auto* editingLayout = new QVBoxLayout(editing_);
    editingLayout->setContentsMargins(0, 0, 0, 0);
    editingLayout->setSpacing(14);
    if (editor) editingLayout->addWidget(editor);
    maskNote_ = new QLabel(effectText("effects.dialog.maskNoPreview", "The preview is not shown while a mask is edited."));
    maskNote_->setEnabled(false);
    maskNote_->setWordWrap(true);
    QWidget* maskRow = iconLabel(QStyle::SP_MessageBoxInformation, maskNote_, editing_);
    editingLayout->addWidget(maskRow);
    failure_ = new QLabel;
    failure_->setWordWrap(true);
    failure_->setStyleSheet("color: red");
    failure_->setObjectName("effects.dialog.failure");
    QWidget* failureRow = iconLabel(QStyle::SP_MessageBoxWarning, failure_, editing_);
    editingLayout->addWidget(failureRow);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    preview_ = new QCheckBox(effectText("effects.dialog.preview", "Preview"), editing_);
    buttons->addWidget(preview_);
    busy_ = new QWidget(editing_);
    auto* busyLayout = new QHBoxLayout(busy_);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(busy_);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumSize(48, 10);
    busyLayout->addWidget(spinner);
    auto* rendering = new QLabel(effectText("effects.dialog.rendering", "Rendering…"), busy_);
    rendering->setEnabled(false);
    rendering->setMinimumWidth(0);
    rendering->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    busyLayout->addWidget(rendering, 1);
    buttons->addWidget(busy_, 1);
    buttons->addSpacing(12);
    buttons->addStretch(0);
    cancel_ = plainButton(effectText("effects.dialog.cancel", "Cancel"), editing_);
    ok_ = plainButton(effectText("effects.dialog.ok", "OK"), editing_);
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    editingLayout->addLayout(buttons);
    root->addWidget(editing_);

    // Problem layout.
    problemPage_ = new QWidget(this);
    auto* problemLayout = new QVBoxLayout(problemPage_);
    problemLayout->setContentsMargins(0, 0, 0, 0);
    problemLayout->setSpacing(12);
    problemText_ = new QLabel;
    problemText_->setWordWrap(true);
    problemLayout->addWidget(iconLabel(QStyle::SP_MessageBoxWarning, problemText_, problemPage_));
    auto* problemButtons = new QHBoxLayout;
    problemButtons->addStretch(1);
    problemCancel_ = plainButton(effectText("effects.dialog.cancel", "Cancel"), problemPage_);
    rasterize_ = plainButton(effectText("effects.dialog.rasterize", "Rasterize"), problemPage_);
    problemButtons->addWidget(problemCancel_);
    problemButtons->addWidget(rasterize_);
    problemLayout->addLayout(problemButtons);
    root->addWidget(problemPage_);

    // Actions.
    const std::weak_ptr<EffectDialogModelBase> weak = model_;
    connect(preview_, &QCheckBox::toggled, this, [this](bool on) { model_->setPreviewEnabled(on); });
    connect(cancel_, &QPushButton::clicked, this, [this] { cancelClicked(); });
    connect(ok_, &QPushButton::clicked, this, [this] { model_->confirm(); });
    connect(problemCancel_, &QPushButton::clicked, this, [this] { model_->cancel(); });
    connect(rasterize_, &QPushButton::clicked, this,
            [weak] { core::startOnMain(EffectDialogModelBase::rasterize(weak)); });
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Escape),
                                     QKeySequence(Qt::CTRL | Qt::Key_Period)}) {
        auto* exit = new QShortcut(keys, this);
        exit->setContext(Qt::WindowShortcut);
        connect(exit, &QShortcut::activated, this, [this] { model_->cancel(); });
    }
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* confirm = new QShortcut(keys, this);
        confirm->setContext(Qt::WindowShortcut);
        connect(confirm, &QShortcut::activated, this, [this] { returnPressed(); });
    }
    new WindowCloseObserver(this, [weak] {
        if (const auto model = weak.lock()) model->cancel();
    });

    busyTimer_.setSingleShot(true);
    busyTimer_.setTimerType(Qt::PreciseTimer);
    connect(&busyTimer_, &QTimer::timeout, this, [this] {
        showsBusy_ = model_->isRendering();
        busy_->setVisible(showsBusy_);
    });

    const auto refreshLater = [this] { refresh(); };
    subscriptions_.push_back(model_->problemProperty().observe(refreshLater));
    subscriptions_.push_back(model_->isMaskTargetProperty().observe(refreshLater));
    subscriptions_.push_back(model_->isPreviewEnabledProperty().observe(refreshLater));
    subscriptions_.push_back(model_->phaseProperty().observe([this] {
        refresh();
        renderingChanged();
    }));
    subscriptions_.push_back(option_.isOptionDownProperty().observe(refreshLater));
    busy_->setVisible(false);
    refresh();
}

EffectDialogView::~EffectDialogView()
{
    subscriptions_.clear();
    option_.stop();
}

void EffectDialogView::refresh()
{
    const std::optional<EffectProblem>& problem = model_->problem();
    editing_->setVisible(!problem);
    problemPage_->setVisible(bool(problem));
    if (problem) {
        problemText_->setText(QString::fromStdString(problem->message(model_->isFilter())));
        rasterize_->setVisible(problem->kind() == EffectProblem::Kind::needsRasterize);
    }
    maskNote_->parentWidget()->setVisible(model_->isMaskTarget());
    const auto failure = model_->previewFailure();
    failure_->parentWidget()->setVisible(bool(failure));
    if (failure) failure_->setText(QString::fromStdString(*failure));
    {
        const QSignalBlocker quiet(preview_);
        preview_->setChecked(model_->isPreviewEnabled());
    }
    cancel_->setText(option_.isOptionDown() ? effectText("effects.dialog.reset", "Reset")
                                            : effectText("effects.dialog.cancel", "Cancel"));
}

void EffectDialogView::renderingChanged()
{
    // Each change starts over: hidden now, shown once rendering has lasted
    // the whole delay.
    busyTimer_.stop();
    showsBusy_ = false;
    busy_->setVisible(false);
    if (model_->isRendering()) busyTimer_.start(busyDelay);
}

void EffectDialogView::cancelClicked()
{
    // Escape cancels through its own shortcut; a click with Alt held resets.
    if (option_.isOptionDown()) model_->reset();
    else model_->cancel();
}

void EffectDialogView::returnPressed()
{
    const std::optional<EffectProblem>& problem = model_->problem();
    if (!problem) {
        model_->confirm();
        return;
    }
    if (problem->kind() == EffectProblem::Kind::needsRasterize)
        core::startOnMain(EffectDialogModelBase::rasterize(model_));
}

void EffectDialogView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    option_.start();
    renderingChanged();
}

void EffectDialogView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    option_.stop();
}

} // namespace tavrin::effects
