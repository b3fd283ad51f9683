#include "Features/Effects/Editors/EditorSupport.h"

#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Model/DocumentState.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <map>

namespace tavrin::effects {

namespace {

// Read and written on the main thread only, so it needs no lock; never cleared.
std::map<std::string, double>& stagedHeights()
{
    static std::map<std::string, double> heights;
    return heights;
}

StagedEditor::Scheduler& stageScheduler()
{
    static StagedEditor::Scheduler scheduler;
    return scheduler;
}

void runLater(std::chrono::milliseconds delay, QObject* guard, std::function<void()> work)
{
    if (const auto& custom = stageScheduler()) {
        custom(delay, guard, std::move(work));
        return;
    }
    QTimer::singleShot(delay, guard, std::move(work));
}

} // namespace

// ---------------------------------------------------------------- environment

EditorEnvironment EditorEnvironment::withDocumentColorProfile(core::DocumentEditing* document) const
{
    EditorEnvironment result = *this;
    result.profile = document ? document->state().canvas.profile : core::ColorProfile::sRGB();
    return result;
}

// ---------------------------------------------------------------- heights

std::optional<double> StagedEditorHeights::height(const std::string& key)
{
    const auto found = stagedHeights().find(key);
    if (found == stagedHeights().end()) return std::nullopt;
    return found->second;
}

void StagedEditorHeights::remember(double height, const std::string& key)
{
    if (!std::isfinite(height) || height <= 0) return;
    stagedHeights()[key] = height;
}

QWidget* makeStagePlaceholder(const std::string& key, double estimatedHeight, QWidget* parent)
{
    auto* placeholder = new QWidget(parent);
    placeholder->setObjectName("stagePlaceholder");
    const double height = StagedEditorHeights::height(key).value_or(estimatedHeight);
    placeholder->setMinimumWidth(1);
    placeholder->setFixedHeight(std::isfinite(height) && height > 0 ? int(std::lround(height)) : 0);
    placeholder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    placeholder->setAccessibleName(QString());
    placeholder->setFocusPolicy(Qt::NoFocus);
    return placeholder;
}

// ---------------------------------------------------------------- staged editor

void StagedEditor::setScheduler(Scheduler scheduler) { stageScheduler() = std::move(scheduler); }

void StagedEditor::resetScheduler() { stageScheduler() = {}; }

StagedEditor::StagedEditor(std::string key, double estimatedHeight, std::int64_t stages,
                           EditorEnvironment environment, EditorBuilder content, QWidget* parent)
    : QWidget(parent), key_(std::move(key)), stages_(stages), environment_(std::move(environment)),
      build_(std::move(content)), stage_(std::make_shared<EditorStage>(0)), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    placeholder_ = makeStagePlaceholder(key_, estimatedHeight, this);
    layout_->addWidget(placeholder_);
}

void StagedEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    schedule();
}

void StagedEditor::hideEvent(QHideEvent* event)
{
    // The view went away: a pending step is dropped, the stage stays.
    ++generation_;
    waiting_ = false;
    QWidget::hideEvent(event);
}

void StagedEditor::schedule()
{
    if (waiting_ || stage() >= std::max<std::int64_t>(stages_, 1) || !isVisible()) return;
    waiting_ = true;
    const std::uint64_t generation = generation_;
    runLater(stage() < 1 ? firstDelay : nextDelay, this, [this, generation] { advance(generation); });
}

void StagedEditor::advance(std::uint64_t generation)
{
    if (generation != generation_) return;
    waiting_ = false;
    if (stage() < 1) {
        EditorEnvironment environment = environment_;
        environment.stage = stage_;
        stage_->set(1);
        content_ = build_ ? build_(environment) : nullptr;
        if (!content_) content_ = new QWidget;
        content_->setParent(this);
        content_->installEventFilter(this);
        layout_->replaceWidget(placeholder_, content_);
        placeholder_->deleteLater();
        placeholder_ = nullptr;
        content_->show();
    } else {
        stage_->set(stage() + 1);
    }
    measure();
    schedule();
}

void StagedEditor::measure()
{
    if (!content_ || stage() < stages_) return;
    if (content_->testAttribute(Qt::WA_Resized) || content_->isVisible())
        StagedEditorHeights::remember(content_->height(), key_);
}

bool StagedEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == content_ && event->type() == QEvent::Resize) measure();
    return QWidget::eventFilter(watched, event);
}

QWidget* stagedEditor(std::string key, double estimatedHeight, std::int64_t stages,
                      const EditorEnvironment& environment, EditorBuilder content)
{
    return new StagedEditor(std::move(key), estimatedHeight, stages, environment, std::move(content));
}

// ---------------------------------------------------------------- deferred part

DeferredPart::DeferredPart(std::string key, std::int64_t stage, double estimatedHeight,
                           const EditorEnvironment& environment, std::function<QWidget*()> content, QWidget* parent)
    : QWidget(parent), key_(std::move(key)), stage_(stage), build_(std::move(content)), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    if (environment.currentStage() < stage_) {
        placeholder_ = makeStagePlaceholder(key_, estimatedHeight, this);
        layout_->addWidget(placeholder_);
        if (environment.stage) {
            const std::weak_ptr<const EditorStage> weak = environment.stage;
            subscription_ = environment.stage->observe([this, weak] {
                if (const auto stageNow = weak.lock()) update(stageNow->peek());
            });
        }
    } else {
        update(environment.currentStage());
    }
}

void DeferredPart::update(std::int64_t current)
{
    if (content_ || current < stage_) return;
    content_ = build_ ? build_() : nullptr;
    if (!content_) content_ = new QWidget;
    content_->setParent(this);
    content_->installEventFilter(this);
    if (placeholder_) {
        layout_->replaceWidget(placeholder_, content_);
        placeholder_->deleteLater();
        placeholder_ = nullptr;
    } else {
        layout_->addWidget(content_);
    }
    content_->show();
    subscription_.cancel();
}

bool DeferredPart::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == content_ && event->type() == QEvent::Resize)
        StagedEditorHeights::remember(content_->height(), key_);
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- section title

EditorSectionTitle::EditorSectionTitle(const QString& title, QWidget* parent)
    : QWidget(parent), label_(new QLabel(title, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QFont font = label_->font();
    font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 0.92 : 9);
    font.setWeight(QFont::DemiBold);
    label_->setFont(font);
    label_->setForegroundRole(QPalette::PlaceholderText);
    label_->setAccessibleName(title);
    // Qt has no heading role for a label; the accessible description says what it is.
    label_->setAccessibleDescription(QStringLiteral("heading"));
    layout->addWidget(label_);
}

QString EditorSectionTitle::title() const { return label_->text(); }

// ---------------------------------------------------------------- panel

EditorPanel::EditorPanel(QWidget* parent) : QWidget(parent), stack_(new QVBoxLayout(this))
{
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(8);
    stack_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void EditorPanel::addRow(QWidget* row) { stack_->addWidget(row, 0, Qt::AlignLeft); }

QWidget* EditorPanel::addHeadRow(const std::vector<QWidget*>& items)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (QWidget* item : items) layout->addWidget(item, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    stack_->addWidget(row);
    return row;
}

void EditorPanel::addRefresh(std::function<void()> refresh)
{
    if (!refresh) return;
    refresh();
    refreshes_.push_back(std::move(refresh));
}

void EditorPanel::watch(const std::function<core::Subscription(std::function<void()>)>& observe)
{
    if (observe) subscription_ = observe([this] { refresh(); });
}

void EditorPanel::refresh()
{
    for (const auto& refresh : refreshes_) refresh();
}

} // namespace tavrin::effects
