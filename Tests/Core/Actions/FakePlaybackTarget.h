#pragma once
// A document to play actions on in tests: a current value and a real history
// stack; a playback job runs its commit on a copy and pushes one entry when
// it returns, as the session does.
#include "Core/Actions/ActionPlayer.h"
#include "Core/Editing/EditContext.h"
#include "Core/History/HistoryStack.h"
#include "Core/Jobs/Jobs.h"

#include <QUuid>

#include <memory>
#include <vector>

namespace tavrin::core::testing {

class FakePlaybackTarget : public ActionPlaybackTarget, public std::enable_shared_from_this<FakePlaybackTarget> {
public:
    explicit FakePlaybackTarget(DocumentState state)
        : state(state), history(std::make_unique<HistoryStack>(std::move(state), "Open", 50))
    {
    }

    DocumentState state;
    std::unique_ptr<HistoryStack> history;
    /// Fractions the run reported, in order.
    std::vector<double> progress;
    /// Cancel the job before its commit starts.
    bool cancelBeforeCommit = false;
    /// Cancel the job while the commit runs (after this many reports).
    std::optional<std::size_t> cancelAfterReports;
    std::shared_ptr<JobHandle> lastJob;

    std::shared_ptr<JobHandle> runPlaybackJob(const LocalizedString& title, Commit commit) override
    {
        auto handle = std::make_shared<JobHandle>(QUuid::createUuid());
        lastJob = handle;
        TaskHandle task = startOnMain(run(shared_from_this(), handle, title.resolved(), std::move(commit)));
        handle->setTask(task);
        return handle;
    }

    OffscreenRenderer* renderer() override { return nullptr; }

private:
    static Task<void> run(std::shared_ptr<FakePlaybackTarget> self, std::shared_ptr<JobHandle> handle,
                          std::string title, Commit commit)
    {
        std::exception_ptr error;
        try {
            if (self->cancelBeforeCommit) throw CancellationError();
            DocumentState working = self->state;
            EditContext edit(working, {}, {}, {});
            JobReporter reporter;
            auto* target = self.get();
            reporter.report = [target, handle](std::optional<double> fraction, std::optional<std::string>) {
                if (fraction) target->progress.push_back(*fraction);
                if (target->cancelAfterReports && target->progress.size() >= *target->cancelAfterReports)
                    handle->cancel();
            };
            Task<void> body = commit(reporter, working, edit);
            co_await std::move(body);
            self->state = working;
            self->history->push(std::move(working), HistoryEntry::make(title));
        } catch (...) {
            error = std::current_exception();
        }
        handle->finish(error);
    }
};

} // namespace tavrin::core::testing
