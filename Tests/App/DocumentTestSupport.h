#pragma once
// Documents with their services, strokes the test finishes by hand, and a
// clock the test moves, for the tests of documents, saving and the stroke
// finish gate.
#include "App/AppServices.h"
#include "App/Documents/DocumentController.h"
#include "App/Documents/StrokeFinishGate.h"
#include "App/Documents/TavrinDocument.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Model/DocumentState.h"
#include "Core/Painting/StrokeHost.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <sys/resource.h>

namespace tavrin::app::tests {

/// A document controller with services and an empty registry; every
/// document is released at the end.
struct DocumentsFixture : ::testing::Test {
    void SetUp() override
    {
        services.setUp({});
        documents.setServices(&services);
    }
    void TearDown() override { documents.releaseAll(); }

    DocumentController documents;
    AppServices services{documents};
};

/// Runs the event loop until `done` answers true; false after a minute (a
/// generous bound: conditions, not durations, end the waits).
inline bool spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

/// A stroke whose finishing the test starts and ends.
class HeldStroke final : public core::ActiveStroke {
public:
    std::optional<core::LayerID> layer;
    bool finishing = false;
    std::optional<core::LayerID> layerID() const override { return layer; }
    core::TileCoordSet touched() const override { return {}; }
    bool isFinishing() const override { return finishing; }
    std::shared_ptr<const core::StrokeOverlay> overlay() const override { return nullptr; }
};

/// Makes every stroke a HeldStroke while it lives.
class HeldStrokes {
public:
    HeldStrokes()
    {
        core::DocumentSession::strokeFactory = [this](core::StrokeStart start) {
            auto stroke = std::make_shared<HeldStroke>();
            if (start.target.kind != core::StrokeTarget::Kind::selection) stroke->layer = start.target.layer;
            made.push_back(stroke);
            return stroke;
        };
    }
    ~HeldStrokes() { core::DocumentSession::strokeFactory = nullptr; }
    HeldStrokes(const HeldStrokes&) = delete;
    HeldStrokes& operator=(const HeldStrokes&) = delete;

    /// Starts a stroke on the session's active layer and lets go of the
    /// pointer: the stroke is finishing from now on.
    HeldStroke& releasedOn(core::DocumentSession& session)
    {
        auto stroke = session.beginStroke(core::BrushStrokeStyle{},
                                          core::StrokeTarget::layerPixels(*session.state().activeLayerID));
        auto& held = static_cast<HeldStroke&>(*stroke);
        held.finishing = true;
        return held;
    }

    /// Commits a change (a renamed layer) and ends the stroke, as a finished
    /// merge does.
    static void finish(core::DocumentSession& session, HeldStroke& stroke)
    {
        core::DocumentState state = session.state();
        state.update(*state.activeLayerID, [](core::LayerNode& node) { node.name += " painted"; });
        session.commitSynchronously(std::move(state), "Brush", std::nullopt, core::HistoryKind::edit, nullptr);
        stroke.finishing = false;
        session.strokeFinished(stroke);
    }

    std::vector<std::shared_ptr<HeldStroke>> made;
};

/// A clock that moves only when the gate sleeps: each sleep advances it at
/// once and runs what was due by then, so seconds of waiting take no time.
class FakeClock final : public StrokeFinishGate::Clock {
public:
    FakeClock() : start_(std::chrono::steady_clock::now()), now_(start_) { StrokeFinishGate::install(this); }
    ~FakeClock() override { StrokeFinishGate::install(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    StrokeFinishGate::Instant now() const override { return now_; }
    core::Task<void> sleepFor(StrokeFinishGate::Duration duration) override
    {
        now_ += duration;
        while (!due_.empty() && due_.begin()->first <= now_) {
            auto action = std::move(due_.begin()->second);
            due_.erase(due_.begin());
            action();
        }
        // One turn of the event loop, as a real sleep takes: a sleep that ended
        // at once would resume the poll loop inside itself, and thousands of
        // polls overflow the stack where that resumption is no tail call (as
        // under AddressSanitizer).
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }

    /// Runs `action` once the clock has passed `after` from its start.
    void at(StrokeFinishGate::Duration after, std::function<void()> action)
    {
        due_.emplace(start_ + after, std::move(action));
    }
    StrokeFinishGate::Duration elapsed() const { return now_ - start_; }

private:
    StrokeFinishGate::Instant start_;
    StrokeFinishGate::Instant now_;
    std::multimap<StrokeFinishGate::Instant, std::function<void()>> due_;
};

/// Makes writes of this process beyond `bytes` fail (as on a full disk) while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace tavrin::app::tests
