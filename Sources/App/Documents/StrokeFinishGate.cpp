#include "App/Documents/StrokeFinishGate.h"

#include "App/Documents/TavrinDocument.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Storage/TilePyramid.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/MainThread.h"
#include "UI/Canvas/DemoReport.h"

#include <QCoroTimer>

#include <algorithm>
#include <cstdio>
#include <set>

namespace tavrin::app::StrokeFinishGate {

namespace {

namespace diag = core::CoreDiagnostics;

class SteadyClock final : public Clock {
public:
    Instant now() const override { return std::chrono::steady_clock::now(); }
    core::Task<void> sleepFor(Duration duration) override
    {
        co_await QCoro::sleepFor(std::chrono::duration_cast<std::chrono::milliseconds>(duration));
    }
};

Clock* installed = nullptr;

std::string durationText(Duration duration)
{
    const double seconds = std::chrono::duration<double>(duration).count();
    char text[48];
    if (seconds == double(std::int64_t(seconds)))
        std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(seconds));
    else
        std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

void log(core::LogLevel level, const std::string& line)
{
    diag::log(diag::logger(), level, line);
}

void report(const std::string& reason, Duration elapsed, bool ok)
{
    const double milliseconds = std::chrono::duration<double, std::milli>(elapsed).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", milliseconds);
    ui::DemoReport::append("strichabschluss " + reason + ": gewartet " + text + " ms" + (ok ? "" : ", Zeitgrenze"));
}

/// Polls each finishing session in turn until it is done or the deadline is
/// reached; every session is visited even after one failed, so a later
/// stroke that finishes in time is still taken over.
core::Task<bool> waitAll(const Sessions& sessions, Instant deadline)
{
    bool ok = true;
    Clock& time = clock();
    for (const auto& session : sessions) {
        if (!session || !session->isFinishingStroke()) continue;
        bool finished = true;
        while (session->isFinishingStroke()) {
            const Instant now = time.now();
            if (now >= deadline) {
                finished = false;
                break;
            }
            co_await time.sleepFor(std::min<Duration>(checkInterval, deadline - now));
        }
        ok = ok && finished;
    }
    co_return ok;
}

core::Task<void> runAfterFinishing(Sessions sessions, std::string reason, Duration timeout, Duration hardLimit,
                                   std::function<void(bool)> proceed)
{
    const bool ok = co_await finished(std::move(sessions), std::move(reason), timeout, hardLimit);
    proceed(ok);
}

core::Task<void> runTermination(Sessions finishing, std::function<std::vector<TavrinDocument*>()> documents,
                                std::set<const TavrinDocument*> editedBefore, Duration timeout, Duration hardLimit,
                                std::function<void(bool)> reply,
                                std::function<void(std::function<void(bool)>)> review)
{
    const bool ok = co_await wait(std::move(finishing), "Beenden", timeout, hardLimit);
    if (!ok) {
        log(core::LogLevel::error, "Beenden: Strichabschluss nach " + durationText(hardLimit) +
                                       " nicht übernommen – Beenden abgebrochen, damit der Strich nicht verloren geht");
        reply(false);
        co_return;
    }
    std::int64_t changed = 0;
    for (TavrinDocument* document : documents())
        if (document && document->isDocumentEdited() && !editedBefore.count(document)) ++changed;
    if (changed == 0) {
        reply(true);
        co_return;
    }
    log(core::LogLevel::notice, "Beenden: Strichabschluss hat " + std::to_string(changed) +
                                    " Dokument(e) geändert – Prüfung ungesicherter Dokumente");
    if (review)
        review(std::move(reply));
    else
        reply(true);
}

} // namespace

bool enabled()
{
    static const bool value = core::CoreFlags::flag("QVStrokeFinishWait", true);
    return value;
}

Clock& clock()
{
    static SteadyClock standard;
    return installed ? *installed : standard;
}

void install(Clock* clock)
{
    installed = clock;
}

core::Task<bool> wait(Sessions sessions, std::string reason, Duration timeout, std::optional<Duration> hardLimit)
{
    core::assertMainThread();
    if (sessions.empty()) co_return true;
    Clock& time = clock();
    const Instant start = time.now();
    bool ok = co_await waitAll(sessions, start + timeout);
    if (ok || !hardLimit || *hardLimit <= timeout) {
        log(core::LogLevel::notice, reason + ": auf Strichabschluss gewartet " + durationText(time.now() - start) +
                                        (ok ? "" : " – Zeitgrenze erreicht"));
        report(reason, time.now() - start, ok);
        co_return ok;
    }
    log(core::LogLevel::notice, reason + ": Strichabschluss nach " + durationText(timeout) +
                                    " nicht übernommen – weiter warten (höchstens " + durationText(*hardLimit) + ")");
    // The hard limit bounds the whole wait, measured from the same start.
    ok = co_await waitAll(sessions, start + *hardLimit);
    log(core::LogLevel::notice, reason + ": auf Strichabschluss gewartet " + durationText(time.now() - start) +
                                    (ok ? " – nach der Zeitgrenze übernommen" : " – harte Grenze erreicht"));
    report(reason, time.now() - start, ok);
    co_return ok;
}

core::Task<bool> finished(Sessions sessions, std::string reason, Duration timeout, Duration hardLimit)
{
    const bool ok = co_await wait(std::move(sessions), reason, timeout, hardLimit);
    if (!ok)
        log(core::LogLevel::error, reason + ": Strichabschluss nach " + durationText(hardLimit) +
                                       " nicht übernommen – abgebrochen, damit der Strich nicht verloren geht");
    co_return ok;
}

void afterFinishing(Sessions sessions, std::string reason, Duration timeout, Duration hardLimit,
                    std::function<void(bool)> proceed)
{
    core::startOnMain(runAfterFinishing(std::move(sessions), std::move(reason), timeout, hardLimit, std::move(proceed)));
}

TerminateReply shouldTerminate(std::function<std::vector<TavrinDocument*>()> documents, Duration timeout,
                               Duration hardLimit, std::function<void(bool)> reply,
                               std::function<void(std::function<void(bool)> done)> review)
{
    core::assertMainThread();
    if (!enabled()) return TerminateReply::now;
    Sessions finishing;
    std::set<const TavrinDocument*> editedBefore;
    for (TavrinDocument* document : documents()) {
        if (!document || !document->session()) continue;
        if (document->session()->isFinishingStroke()) finishing.push_back(document->session());
        if (document->isDocumentEdited()) editedBefore.insert(document);
    }
    if (finishing.empty()) return TerminateReply::now;
    core::startOnMain(runTermination(std::move(finishing), std::move(documents), std::move(editedBefore), timeout,
                                     hardLimit, std::move(reply), std::move(review)));
    return TerminateReply::later;
}

} // namespace tavrin::app::StrokeFinishGate
