#include "Core/Support/Parallel.h"

#include "Core/Support/ThreadHandOff.h"

#include <QRunnable>
#include <QThreadPool>

#include <oneapi/tbb/info.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace tavrin::core::detail {

namespace {

/// A job for the shared pool that marks its hand-off: the job's function and
/// what it captured are made on the starting thread and read on a pool thread.
class WorkerJob final : public QRunnable {
public:
    explicit WorkerJob(std::function<void()> job) : job_(std::move(job)) { setAutoDelete(true); }

    void run() override
    {
        tookOver(this);
        job_();
    }

private:
    std::function<void()> job_;
};

} // namespace

void startOnWorker(std::function<void()> job)
{
    auto* runnable = new WorkerJob(std::move(job));
    handingOver(runnable);
    QThreadPool::globalInstance()->start(runnable);
}

void runBounded(std::size_t count, int maxConcurrency, const std::function<void(std::size_t)>& body)
{
    if (count == 0)
        return;
    // The bound is an upper limit: more threads than the machine runs at once
    // would only add switching, and an arena's slots are allocated up front.
    const std::size_t machine = std::size_t(std::max(1, tbb::info::default_concurrency()));
    const std::size_t limit = std::min({std::size_t(std::max(1, maxConcurrency)), count, machine});

    const TaskContext& caller = currentOrThreadContext();
    const Locals callerLocals = caller.locals;

    // The group's own source, so that a failing item cancels its siblings but
    // never the caller; the caller's cancellation reaches the group through the link.
    std::stop_source group;
    std::stop_callback link(currentStopToken(), [&group] { group.request_stop(); });

    std::atomic<std::size_t> next{0};
    std::mutex errorLock; // guards firstError, written by whichever item fails first
    std::exception_ptr firstError;
    const auto fail = [&](std::exception_ptr error) {
        {
            std::lock_guard lock(errorLock);
            if (!firstError)
                firstError = std::move(error);
        }
        group.request_stop();
    };

    // Each lane takes the next unstarted index until none is left, so no more
    // than `limit` items are ever in flight and a finished item frees its lane at once.
    const auto lane = [&] {
        TaskContext context;
        context.locals = callerLocals;
        context.stop = group;
        ContextScope scope(&context);
        for (;;) {
            const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= count)
                return;
            if (group.stop_requested()) {
                fail(std::make_exception_ptr(CancellationError()));
                return;
            }
            try {
                // Isolated: while the item waits for parallel work of its own,
                // this thread must not start another item (or wait on itself).
                tbb::this_task_arena::isolate([&] { body(index); });
            } catch (...) {
                fail(std::current_exception());
                return;
            }
        }
    };

    tbb::task_arena arena{static_cast<int>(limit)};
    arena.execute([&] {
        tbb::parallel_for(std::size_t(0), limit, [&](std::size_t) { lane(); });
    });

    if (firstError)
        std::rethrow_exception(firstError);
}

} // namespace tavrin::core::detail
