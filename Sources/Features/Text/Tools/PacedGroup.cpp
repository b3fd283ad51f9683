#include "Features/Text/Tools/PacedGroup.h"

#include "Core/Support/MainThreadWatchdog.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace tavrin::text {

namespace OptionsGroupPacer {

namespace {

/// One turn of the chain: finished once its 16 ms after the previous turn are over.
struct PacerTurn {
    bool finished = false;
    std::vector<std::function<void()>> onFinished;

    void finish()
    {
        finished = true;
        auto callbacks = std::move(onFinished);
        onFinished.clear();
        for (auto& callback : callbacks) callback();
    }
};

// Process-wide pacing state, touched on the main thread only.
bool passClaimed = false;
std::shared_ptr<PacerTurn> tail;

QObject* pacerTimerOwner()
{
    return QCoreApplication::instance();
}

void pacerStartTurn(const std::shared_ptr<PacerTurn>& turn)
{
    QTimer::singleShot(16, Qt::PreciseTimer, pacerTimerOwner(), [turn] { turn->finish(); });
}

} // namespace

bool admit()
{
    if (passClaimed) return false;
    passClaimed = true;
    QTimer::singleShot(0, pacerTimerOwner(), [] { passClaimed = false; });
    return true;
}

void nextTurn(std::function<void()> done)
{
    const std::shared_ptr<PacerTurn> previous = tail;
    auto turn = std::make_shared<PacerTurn>();
    tail = turn;
    turn->onFinished.push_back(std::move(done));
    if (!previous || previous->finished)
        pacerStartTurn(turn);
    else
        previous->onFinished.push_back([turn] { pacerStartTurn(turn); });
}

void markBuild()
{
    core::MainThreadWatchdog& watchdog = core::MainThreadWatchdog::shared();
    const std::uint64_t token = watchdog.beginContext(buildLabel);
    QTimer::singleShot(0, pacerTimerOwner(), [token] { core::MainThreadWatchdog::shared().endContext(token); });
}

} // namespace OptionsGroupPacer

bool PaceGate::admitted()
{
    if (!admitted_) admitted_ = OptionsGroupPacer::admit();
    return *admitted_;
}

PacedGroup::PacedGroup(Content content, QWidget* parent) : QWidget(parent), content_(std::move(content))
{
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(10);
    row_->setAlignment(Qt::AlignVCenter);
}

void PacedGroup::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (built_ || waiting_) return;
    if (ready_ || gate_.admitted()) {
        build();
        return;
    }
    waiting_ = true;
    placeholder_ = new QWidget(this);
    placeholder_->setFixedSize(0, 1);
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Nothing to read: assistive technology skips an unnamed, disabled element.
    placeholder_->setAccessibleName(QString());
    placeholder_->setEnabled(false);
    row_->addWidget(placeholder_);
    placeholder_->show();
    QPointer<PacedGroup> self(this);
    OptionsGroupPacer::nextTurn([self] {
        // A group gone before its turn builds nothing; the turn is spent all the same.
        if (!self) return;
        OptionsGroupPacer::markBuild();
        self->ready_ = true;
        self->build();
    });
}

void PacedGroup::build()
{
    if (built_) return;
    built_ = true;
    if (placeholder_) {
        row_->removeWidget(placeholder_);
        delete placeholder_;
        placeholder_ = nullptr;
    }
    for (QWidget* view : content_()) {
        if (!view) continue;
        row_->addWidget(view);
        // A control its group hid on purpose (a width without a stroke) stays hidden.
        if (!(view->testAttribute(Qt::WA_WState_ExplicitShowHide) && view->isHidden())) view->show();
    }
    updateGeometry();
}

} // namespace tavrin::text
