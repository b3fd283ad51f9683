#include "Core/Jobs/Jobs.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace tavrin::core {

// ------------------------------------------------------------------ handle

struct JobHandle::Wait {
    JobHandle* handle;
    bool await_ready() const noexcept { return handle->finished_; }
    void await_suspend(std::coroutine_handle<> waiter) { handle->waiters_.push_back(waiter); }
    void await_resume() const noexcept {}
};

Task<void> JobHandle::waitUntilFinished()
{
    if (!finished_) co_await Wait{this};
    if (error_) std::rethrow_exception(error_);
}

void JobHandle::cancel()
{
    if (task_) task_->cancel();
}

void JobHandle::finish(std::exception_ptr error)
{
    error_ = std::move(error);
    finished_ = true;
    // Taken first: a waiter that resumes may wait again (and returns at once).
    std::vector<std::coroutine_handle<>> waiters;
    waiters.swap(waiters_);
    for (std::coroutine_handle<> waiter : waiters) waiter.resume();
}

// ------------------------------------------------------------------ centre

JobInfo* JobCenter::find(const QUuid& id)
{
    const auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const JobInfo& j) { return j.id == id; });
    return it == jobs_.end() ? nullptr : &*it;
}

void JobCenter::changed()
{
    if (onChange) onChange();
    observers_.notify();
}

void JobCenter::setJobs(std::vector<JobInfo> jobs)
{
    if (jobs == jobs_) return;
    jobs_ = std::move(jobs);
    changed();
}

std::vector<JobInfo> JobCenter::activeJobs() const
{
    std::vector<JobInfo> out;
    std::copy_if(jobs_.begin(), jobs_.end(), std::back_inserter(out), [](const JobInfo& j) { return j.isActive(); });
    return out;
}

void JobCenter::registerJob(JobInfo info, std::optional<TaskHandle> task)
{
    const QUuid id = info.id;
    jobs_.push_back(std::move(info));
    if (task) tasks_.insert_or_assign(id, std::move(*task));
    // Keep about twenty ended jobs: drop the oldest once 21 have ended.
    std::vector<QUuid> ended;
    for (const JobInfo& j : jobs_)
        if (!j.isActive()) ended.push_back(j.id);
    if (ended.size() >= 21) {
        const QUuid oldest = ended.front();
        std::erase_if(jobs_, [&](const JobInfo& j) { return j.id == oldest; });
    }
    changed();
}

void JobCenter::update(const QUuid& id, std::optional<double> fraction, std::optional<std::string> message)
{
    JobInfo* job = find(id);
    if (!job) return;
    const JobInfo before = *job;
    if (job->state.kind() == JobState::Kind::queued) job->state = JobState::running();
    if (fraction) job->fraction = fraction;
    if (message) job->message = std::move(message);
    if (!(*job == before)) changed();
}

void JobCenter::setState(const QUuid& id, JobState state)
{
    JobInfo* job = find(id);
    if (!job) return;
    const bool active = state.isActive();
    const bool differs = !(job->state == state);
    job->state = std::move(state);
    if (!active) tasks_.erase(id);
    if (differs) changed();
}

void JobCenter::cancel(const QUuid& id)
{
    if (const auto it = tasks_.find(id); it != tasks_.end()) it->second.cancel();
}

namespace {

std::string messageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The job's task: runs the operation, then records how it ended. The centre
// is held weakly: a centre released meanwhile is simply not updated.
Task<void> runTracked(std::weak_ptr<JobCenter> center, std::shared_ptr<JobHandle> handle,
                      JobCenter::Operation operation, JobReporter reporter)
{
    std::exception_ptr error;
    try {
        // Made before the await: GCC 12 mishandles class temporaries in a co_await operand.
        Task<void> work = operation(std::move(reporter));
        co_await std::move(work);
    } catch (...) {
        error = std::current_exception();
    }
    const std::shared_ptr<JobCenter> c = center.lock();
    if (!error) {
        if (c) c->setState(handle->id(), JobState::finished());
        handle->finish();
    } else if (isCancellation(error)) {
        if (c) c->setState(handle->id(), JobState::cancelled());
        handle->finish(std::make_exception_ptr(CancellationError()));
    } else {
        if (c) c->setState(handle->id(), JobState::failed(messageOf(error)));
        handle->finish(error);
    }
}

} // namespace

std::shared_ptr<JobHandle> JobCenter::track(const LocalizedString& title, std::optional<DocumentID> documentID,
                                            Operation operation)
{
    const QUuid id = QUuid::createUuid();
    auto handle = std::make_shared<JobHandle>(id);
    const std::weak_ptr<JobCenter> weak = weak_from_this();
    JobReporter reporter;
    // Every report is its own main-thread update, in the order they arrive there.
    reporter.report = [weak, id](std::optional<double> fraction, std::optional<std::string> message) {
        QObject* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app,
            [weak, id, fraction, message = std::move(message)]() mutable {
                if (const auto center = weak.lock()) center->update(id, fraction, std::move(message));
            },
            Qt::QueuedConnection);
    };
    TaskHandle task = startOnMain(runTracked(weak, handle, std::move(operation), std::move(reporter)));
    handle->setTask(task);
    registerJob(JobInfo{id, title.resolved(), documentID, std::nullopt, std::nullopt, JobState::running(),
                        JobKind::additive},
                task);
    return handle;
}

} // namespace tavrin::core
