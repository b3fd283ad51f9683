#pragma once
// Sessions, gates and event pumping for the tests of the document session.
#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditContext.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Editing/EditTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

namespace tavrin::core::tests {

/// Runs the event loop until `done` answers true or five seconds passed.
inline bool spinUntil(const std::function<bool()>& done, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

/// Runs the event loop for about `milliseconds`.
inline void spinFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

/// Suspends every awaiting task until `open` is called.
class Gate {
public:
    struct Awaiter {
        Gate* gate;
        bool await_ready() const noexcept { return gate->open_; }
        void await_suspend(std::coroutine_handle<> handle) { gate->waiting_.push_back(handle); }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }
    void open()
    {
        open_ = true;
        auto waiting = std::exchange(waiting_, {});
        for (auto h : waiting) h.resume();
    }
    std::size_t waiting() const { return waiting_.size(); }

private:
    bool open_ = false;
    std::vector<std::coroutine_handle<>> waiting_;
};

/// A simulated large machine: the pool never has to trim or refuse.
inline HistoryMemoryPool& roomyPool()
{
    static HistoryMemoryPool pool(std::uint64_t(256) << 30);
    return pool;
}

inline std::shared_ptr<DocumentSession> makeSession(DocumentState state,
                                                    std::shared_ptr<const FeatureRegistry> registry = nullptr,
                                                    std::shared_ptr<JobCenter> jobs = nullptr)
{
    return DocumentSession::make(std::move(state), std::move(registry), std::move(jobs), nullptr, "Untitled",
                                 &roomyPool());
}

/// Runs a task started on the main thread to its end; answers its error, if any.
inline std::exception_ptr runCatching(Task<void> task)
{
    try {
        runSync(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

template <class E>
bool holds(const std::exception_ptr& error)
{
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

inline bool isEditError(const std::exception_ptr& error, EditError::Kind kind)
{
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const EditError& e) {
        return e.kind() == kind;
    } catch (...) {
        return false;
    }
}

/// Records every event a session emits.
struct EventLog {
    std::vector<SessionEvent> events;
    ObserverToken token;
    std::shared_ptr<DocumentSession> session;

    explicit EventLog(std::shared_ptr<DocumentSession> s) : session(std::move(s))
    {
        token = session->addObserver([this](const SessionEvent& e) { events.push_back(e); });
    }
    ~EventLog() { session->removeObserver(token); }
    std::vector<SessionEvent> of(SessionEvent::Kind kind) const
    {
        std::vector<SessionEvent> out;
        for (const auto& e : events)
            if (e.kind == kind) out.push_back(e);
        return out;
    }
};

} // namespace tavrin::core::tests
