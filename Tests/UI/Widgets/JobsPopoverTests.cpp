#include "UI/Widgets/JobsPopover.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::ui;

namespace {

core::JobInfo job(const std::string& title, core::JobState state, std::optional<double> fraction = std::nullopt,
                  std::optional<std::string> message = std::nullopt)
{
    core::JobInfo info{QUuid::createUuid(), title, std::nullopt, fraction, std::move(message)};
    info.state = std::move(state);
    return info;
}

QStringList texts(QWidget* row)
{
    QStringList result;
    for (QLabel* label : row->findChildren<QLabel*>()) result.append(label->text());
    return result;
}

} // namespace

TEST(JobsPopover, NoJobsShowsTheEmptyNotice)
{
    core::JobCenter jobs;
    JobsPopover popover(jobs);
    EXPECT_TRUE(popover.showsEmptyNotice());
    EXPECT_TRUE(popover.rows().empty());
    EXPECT_EQ(popover.width(), 300);
}

TEST(JobsPopover, NewestFirstWithProgressAndCancel)
{
    core::JobCenter jobs;
    jobs.registerJob(job("older", core::JobState::running(), 0.25), std::nullopt);
    jobs.registerJob(job("newer", core::JobState::running()), std::nullopt);
    JobsPopover popover(jobs);
    ASSERT_EQ(popover.rows().size(), 2u);
    EXPECT_FALSE(popover.showsEmptyNotice());
    EXPECT_EQ(texts(popover.rows()[0]).front(), "newer");
    EXPECT_EQ(texts(popover.rows()[1]).front(), "older");

    struct Expected {
        int value;
        double opacity;
    };
    const Expected expected[] = {{0, 0.4}, {250, 1.0}};
    for (std::size_t i = 0; i < 2; ++i) {
        auto* bar = popover.rows()[i]->findChild<QProgressBar*>();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->value(), expected[i].value);
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(bar->graphicsEffect());
        ASSERT_NE(fade, nullptr);
        EXPECT_DOUBLE_EQ(fade->opacity(), expected[i].opacity);
        EXPECT_NE(popover.rows()[i]->findChild<QToolButton*>(), nullptr);
    }
}

TEST(JobsPopover, EndedJobsShowTheirStateWord)
{
    core::JobCenter jobs;
    jobs.registerJob(job("export", core::JobState::failed("disk full"), 0.5, "Writing layers"), std::nullopt);
    jobs.registerJob(job("upscale", core::JobState::finished()), std::nullopt);
    jobs.registerJob(job("remove", core::JobState::cancelled()), std::nullopt);
    JobsPopover popover(jobs);
    EXPECT_FALSE(popover.showsEmptyNotice());
    ASSERT_EQ(popover.rows().size(), 3u);
    EXPECT_EQ(texts(popover.rows()[0]), (QStringList{"remove", "Cancelled"}));
    EXPECT_EQ(texts(popover.rows()[1]), (QStringList{"upscale", "Done"}));
    // The failure's description is not shown; the last message is.
    EXPECT_EQ(texts(popover.rows()[2]), (QStringList{"export", "Writing layers", "Failed"}));
    for (QWidget* row : popover.rows()) {
        EXPECT_EQ(row->findChild<QToolButton*>(), nullptr);
        EXPECT_EQ(row->findChild<QProgressBar*>(), nullptr);
    }
}

TEST(JobsPopover, StateWords)
{
    EXPECT_EQ(JobsPopover::stateText(core::JobState::queued()), "Waiting");
    EXPECT_EQ(JobsPopover::stateText(core::JobState::running()), "Running");
    EXPECT_EQ(JobsPopover::stateText(core::JobState::failed("x")), "Failed");
}

TEST(JobsPopover, RefreshFollowsTheList)
{
    core::JobCenter jobs;
    JobsPopover popover(jobs);
    core::JobInfo running = job("filter", core::JobState::running());
    jobs.registerJob(running, std::nullopt);
    popover.refresh();
    ASSERT_EQ(popover.rows().size(), 1u);
    EXPECT_NE(popover.rows()[0]->findChild<QToolButton*>(), nullptr);
    jobs.setState(running.id, core::JobState::finished());
    popover.refresh();
    EXPECT_EQ(popover.rows()[0]->findChild<QToolButton*>(), nullptr);
    // Cancelling a job the centre holds no task for does nothing.
    EXPECT_NO_THROW(jobs.cancel(running.id));
}
