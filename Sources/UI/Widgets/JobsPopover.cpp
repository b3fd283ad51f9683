#include "UI/Widgets/JobsPopover.h"

#include "UI/Widgets/Internal/Symbols.h"
#include "UI/Widgets/Internal/UIText.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tavrin::ui {

namespace {

constexpr int progressSteps = 1000;

QLabel* secondaryLabel(const QString& text, QWidget* parent, bool caption)
{
    auto* label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    if (caption) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setFont(font);
    }
    return label;
}

} // namespace

JobsPopover::JobsPopover(core::JobCenter& jobs, QWidget* parent) : QWidget(parent), jobs_(jobs)
{
    setFixedWidth(fixedWidth);
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(12, 12, 12, 12);
    stack_->setSpacing(8);
    auto* title = new QLabel(internal::uiText("ui.jobs.title"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    stack_->addWidget(title);
    // The list follows the job centre while the pop-over is open. Rows are
    // rebuilt on the next turn, once per burst of changes, so a cancel button
    // is never deleted inside its own click.
    jobsObserver_ = jobs_.observe([this] {
        if (refreshQueued_) return;
        refreshQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                refreshQueued_ = false;
                refresh();
            },
            Qt::QueuedConnection);
    });
    refresh();
}

QString JobsPopover::stateText(const core::JobState& state)
{
    switch (state.kind()) {
    case core::JobState::Kind::queued: return internal::uiText("ui.jobs.queued", "Waiting");
    case core::JobState::Kind::running: return internal::uiText("ui.jobs.running", "Running");
    case core::JobState::Kind::finished: return internal::uiText("ui.jobs.finished", "Done");
    case core::JobState::Kind::cancelled: return internal::uiText("ui.jobs.cancelled", "Cancelled");
    case core::JobState::Kind::failed: return internal::uiText("ui.jobs.failed", "Failed");
    }
    return {};
}

std::vector<QWidget*> JobsPopover::rows() const
{
    return rows_;
}

bool JobsPopover::showsEmptyNotice() const
{
    return emptyNotice_ != nullptr;
}

void JobsPopover::refresh()
{
    for (QWidget* row : rows_) delete row;
    rows_.clear();
    delete emptyNotice_;
    emptyNotice_ = nullptr;

    const std::vector<core::JobInfo>& jobs = jobs_.jobs();
    if (jobs.empty()) {
        emptyNotice_ = secondaryLabel(internal::uiText("ui.jobs.empty"), this, false);
        stack_->addWidget(emptyNotice_);
    }
    for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) {
        const core::JobInfo& job = *it;
        auto* row = new QWidget(this);
        row->setProperty("jobID", job.id.toString());
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(QString::fromStdString(job.title), row));
        if (job.message) column->addWidget(secondaryLabel(QString::fromStdString(*job.message), row, true));
        if (job.isActive()) {
            auto* bar = new QProgressBar(row);
            bar->setRange(0, progressSteps);
            bar->setTextVisible(false);
            bar->setValue(static_cast<int>(std::lround(job.fraction.value_or(0) * progressSteps)));
            // A job of unknown progress shows an empty bar, faded.
            auto* fade = new QGraphicsOpacityEffect(bar);
            fade->setOpacity(job.fraction ? 1.0 : 0.4);
            bar->setGraphicsEffect(fade);
            column->addWidget(bar);
        } else {
            column->addWidget(secondaryLabel(stateText(job.state), row, true));
        }
        line->addLayout(column, 1);
        if (job.isActive()) {
            auto* cancel = new QToolButton(row);
            cancel->setAutoRaise(true);
            cancel->setIcon(internal::symbolIcon("xmark.circle.fill", 16, palette().color(QPalette::PlaceholderText)));
            cancel->setAccessibleName(internal::uiText("ui.jobs.cancel"));
            const QUuid id = job.id;
            connect(cancel, &QToolButton::clicked, this, [this, id] { jobs_.cancel(id); });
            line->addWidget(cancel);
        }
        stack_->addWidget(row);
        rows_.push_back(row);
    }
    adjustSize();
    // The pop-over window around the list grows and shrinks with it.
    if (QWidget* holder = parentWidget(); holder && holder->isWindow()) holder->adjustSize();
}

} // namespace tavrin::ui
