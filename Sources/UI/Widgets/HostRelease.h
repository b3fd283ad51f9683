#pragma once
// Taking many hosting views apart at once stalls the event loop long enough
// to be felt (a window closing). HostRelease spreads that work over later
// passes of the event loop: one queued job per pass, passes 1 ms apart, one
// queue for all callers, first in first out.
//
// Thread safety: main thread only.
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <vector>

namespace tavrin::ui {

class HostingView;

namespace HostRelease {

/// Cuts `views` into slices of max(batch, 1), one job each. A job empties the
/// root view of each hosting view of its slice, takes the view out of its
/// parent and deletes it (a widget without a parent would otherwise never be
/// freed). Views already gone when their job runs are skipped.
void release(const std::vector<QWidget*>& views, int batch);
/// One job per hosting view that only empties its root view.
void releaseControllers(const std::vector<HostingView*>& hosts);
/// Runs `job` after every job queued before it.
void then(std::function<void()> job);
/// The number of queued jobs (not views).
std::size_t pending();

} // namespace HostRelease

} // namespace tavrin::ui
