#include "UI/Widgets/HostRelease.h"

#include "Core/Support/MainThreadWatchdog.h"
#include "UI/Widgets/HostingView.h"

#include <QTimer>

#include <algorithm>
#include <deque>
#include <string>

namespace tavrin::ui::HostRelease {

namespace {

struct Queue {
    std::deque<std::function<void()>> jobs;
    bool scheduled = false;
};

Queue& queue()
{
    static Queue shared;
    return shared;
}

void schedule();

void pass()
{
    Queue& q = queue();
    q.scheduled = false;
    if (q.jobs.empty()) return;
    std::function<void()> job = std::move(q.jobs.front());
    q.jobs.pop_front();
    {
        auto& watchdog = core::MainThreadWatchdog::shared();
        const auto token = watchdog.beginContext("close release (" + std::to_string(q.jobs.size()) + " offen)");
        job();
        watchdog.endContext(token);
    }
    schedule();
}

void schedule()
{
    Queue& q = queue();
    if (q.scheduled || q.jobs.empty()) return;
    q.scheduled = true;
    QTimer::singleShot(1, &pass);
}

void append(std::function<void()> job)
{
    queue().jobs.push_back(std::move(job));
    schedule();
}

} // namespace

void release(const std::vector<QWidget*>& views, int batch)
{
    const std::size_t slice = static_cast<std::size_t>(std::max(batch, 1));
    for (std::size_t start = 0; start < views.size(); start += slice) {
        std::vector<QPointer<QWidget>> part;
        for (std::size_t i = start; i < std::min(views.size(), start + slice); ++i) part.emplace_back(views[i]);
        append([part = std::move(part)] {
            for (const QPointer<QWidget>& view : part) {
                if (!view) continue;
                if (auto* host = qobject_cast<HostingView*>(view.data())) host->setRootView(nullptr);
                view->setParent(nullptr);
                delete view.data();
            }
        });
    }
}

void releaseControllers(const std::vector<HostingView*>& hosts)
{
    for (HostingView* host : hosts) {
        append([view = QPointer<HostingView>(host)] {
            if (view) view->setRootView(nullptr);
        });
    }
}

void then(std::function<void()> job)
{
    append(std::move(job));
}

std::size_t pending()
{
    return queue().jobs.size();
}

} // namespace tavrin::ui::HostRelease
