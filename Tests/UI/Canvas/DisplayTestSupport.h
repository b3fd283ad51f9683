#pragma once
// A display source whose composites can be held at a gate, and a canvas
// surface that records what the renderer asks of it.
#include "UI/Canvas/DisplayRenderer.h"
#include "UI/Canvas/DisplaySource.h"
#include "Core/Model/ViewportModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace tavrin::ui::testing {

/// Holds compositing workers while closed.
struct Gate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = true;
    void close()
    {
        std::lock_guard g(lock);
        open = false;
    }
    void release()
    {
        {
            std::lock_guard g(lock);
            open = true;
        }
        opened.notify_all();
    }
    void pass()
    {
        std::unique_lock g(lock);
        opened.wait(g, [&] { return open; });
    }
};

class FakeSnapshot : public DisplaySnapshot {
public:
    FakeSnapshot(core::PixelSize size, Gate* gate, std::atomic<int>* renders) : size_(size), gate_(gate), renders_(renders) {}
    core::PixelSize canvasSize() const override { return size_; }
    void renderRegionHalf(core::TileCoord, int, const core::PixelRect&, std::uint16_t* base) const override
    {
        gate_->pass();
        ++*renders_;
        base[3] = 0x3C00;  // alpha 1 in the corner: something to see
    }

private:
    core::PixelSize size_;
    Gate* gate_;
    std::atomic<int>* renders_;
};

class FakeSource : public DisplaySource {
public:
    explicit FakeSource(core::PixelSize size) : size(size) {}
    std::shared_ptr<const DisplaySnapshot> makeDisplaySnapshot() override
    {
        ++snapshots;
        return std::make_shared<FakeSnapshot>(size, &gate, &renders);
    }
    core::PixelSize canvasSize() const override { return size; }
    void setDisplayLevel(int l) override { level = l; }

    core::PixelSize size;
    Gate gate;
    std::atomic<int> renders{0};
    int snapshots = 0;
    int level = 0;
};

class FakeSurface : public DisplaySurface {
public:
    bool isPaused() const override { return paused; }
    void setPaused(bool p) override { paused = p; }
    bool hasWindow() const override { return window; }
    bool windowIsVisible() const override { return visible; }
    bool windowOnScreen() const override { return onScreen; }
    core::SizeF boundsSize() const override { return size; }
    void draw() override
    {
        ++draws;
        if (renderer) renderer->render();
    }
    bool present(std::shared_ptr<const DisplayFrame>, std::function<void()> c, std::function<void()> p) override
    {
        ++presents;
        completions.push_back(std::move(c));
        presentations.push_back(std::move(p));
        return true;
    }
    /// Reports every outstanding frame as the real view would.
    void finishFrames()
    {
        auto c = std::move(completions);
        auto p = std::move(presentations);
        completions.clear();
        presentations.clear();
        for (auto& f : c) f();
        if (visible)
            for (auto& f : p) f();
    }

    DisplayRenderer* renderer = nullptr;
    bool paused = true, window = true, visible = true, onScreen = true;
    core::SizeF size{512, 512};
    int draws = 0, presents = 0;
    std::vector<std::function<void()>> completions, presentations;
};

inline bool waitUntil(const std::function<bool()>& done, int millis = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > millis) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace tavrin::ui::testing
