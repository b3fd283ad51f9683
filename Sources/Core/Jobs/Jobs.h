#pragma once
// Long-running work as tracked jobs: the program-wide list of jobs with
// their progress and state, the reporter through which work reports from any
// thread, and the handle through which a job's starter waits or cancels.
//
// Thread safety: JobCenter and JobHandle are main-thread only; a JobReporter
// may be called from any thread (each report becomes its own main-thread
// update of the job).
#include "Core/Support/Geometry.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Observation.h"
#include "Core/Support/Task.h"

#include <QUuid>

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavrin::core {

/// Where a job stands; `failed` carries the error's message.
class JobState {
public:
    enum class Kind : std::uint8_t { queued, running, finished, failed, cancelled };

    static JobState queued() { return JobState(Kind::queued); }
    static JobState running() { return JobState(Kind::running); }
    static JobState finished() { return JobState(Kind::finished); }
    static JobState failed(std::string message) { return JobState(Kind::failed, std::move(message)); }
    static JobState cancelled() { return JobState(Kind::cancelled); }

    Kind kind() const { return kind_; }
    /// The failure's message; empty for the other cases.
    const std::string& message() const { return message_; }
    /// Queued or running.
    bool isActive() const { return kind_ == Kind::queued || kind_ == Kind::running; }

    bool operator==(const JobState&) const = default;

private:
    explicit JobState(Kind kind, std::string message = {}) : kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

/// Whether the owning document counts a job as blocking while it runs.
enum class JobKind : std::uint8_t { blocking, additive };

/// One job as the list shows it.
struct JobInfo {
    QUuid id;
    std::string title;
    std::optional<DocumentID> documentID;
    /// Share done as last reported.
    std::optional<double> fraction;
    /// Last reported status line.
    std::optional<std::string> message;
    JobState state = JobState::queued();
    JobKind kind = JobKind::additive;

    bool isActive() const { return state.isActive(); }
    bool operator==(const JobInfo&) const = default;
};

/// Reports progress of a job: a fraction and a message, either optional.
/// May be called from any thread.
class JobReporter {
public:
    std::function<void(std::optional<double> fraction, std::optional<std::string> message)> report;

    void operator()(std::optional<double> fraction, std::optional<std::string> message = std::nullopt) const
    {
        if (report) report(fraction, std::move(message));
    }
};

/// What the starter of a job keeps: it waits for the job's end or cancels it.
class JobHandle {
public:
    explicit JobHandle(QUuid id) : id_(id) {}
    JobHandle(const JobHandle&) = delete;
    JobHandle& operator=(const JobHandle&) = delete;

    const QUuid& id() const { return id_; }
    std::exception_ptr error() const { return error_; }
    bool isFinished() const { return finished_; }
    /// Whether someone awaits the job's end.
    bool hasWaiters() const { return !waiters_.empty(); }
    const std::optional<TaskHandle>& task() const { return task_; }
    void setTask(TaskHandle task) { task_ = std::move(task); }

    /// Returns when the job has ended; fails with its error if it had one.
    /// Waiters resume in the order they began waiting.
    Task<void> waitUntilFinished();
    /// Cancels the job's task, if any (cooperatively).
    void cancel();
    /// Marks the job ended with an optional error and resumes every waiter in order.
    void finish(std::exception_ptr error = nullptr);

private:
    struct Wait;

    QUuid id_;
    std::optional<TaskHandle> task_;
    std::exception_ptr error_;
    bool finished_ = false;
    std::vector<std::coroutine_handle<>> waiters_;
};

/// The program-wide, observable list of jobs.
class JobCenter : public std::enable_shared_from_this<JobCenter> {
public:
    /// An operation of a tracked job: asynchronous, may fail.
    using Operation = std::function<Task<void>(JobReporter)>;

    JobCenter() = default;
    JobCenter(const JobCenter&) = delete;
    JobCenter& operator=(const JobCenter&) = delete;

    const std::vector<JobInfo>& jobs() const { return jobs_; }
    /// Replaces the list; an equal list notifies no one.
    void setJobs(std::vector<JobInfo> jobs);
    std::vector<JobInfo> activeJobs() const;
    /// Whether the centre holds a task for the job (while it is active).
    bool hasTask(const QUuid& id) const { return tasks_.contains(id); }

    /// Appends the job and keeps its task; then drops the oldest ended job
    /// when 21 or more have ended.
    void registerJob(JobInfo info, std::optional<TaskHandle> task);
    /// A report: queued becomes running; given values replace the old ones.
    void update(const QUuid& id, std::optional<double> fraction, std::optional<std::string> message);
    /// Replaces the state; an ended job's task is forgotten.
    void setState(const QUuid& id, JobState state);
    /// Cancels the job's task while the centre holds it.
    void cancel(const QUuid& id);

    /// Runs `operation` as an additive job, reporting to this centre (which
    /// must be held by a shared pointer); the handle comes back at once and
    /// the operation starts from the event loop after this returns.
    std::shared_ptr<JobHandle> track(const LocalizedString& title, std::optional<DocumentID> documentID,
                                     Operation operation);

    /// Called after every change of the list.
    std::function<void()> onChange;
    /// Every view that shows the jobs (status bars, pop-overs) observes the
    /// list here; the observer runs after every change, like `onChange`.
    [[nodiscard]] Subscription observe(std::function<void()> observer) const
    {
        return observers_.observe(std::move(observer));
    }

private:
    JobInfo* find(const QUuid& id);
    void changed();

    std::vector<JobInfo> jobs_;
    mutable ObserverList observers_;
    struct IDHash {
        std::size_t operator()(const QUuid& id) const noexcept { return qHash(id); }
    };
    std::unordered_map<QUuid, TaskHandle, IDHash> tasks_;
};

} // namespace tavrin::core
