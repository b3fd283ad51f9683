// Saving with a preview that is rendered while the tiles are written: what
// ends up in the package, a render that fails, a pool with no free thread,
// and a save that fails while the render is still under way.
#include "PackageTestSupport.h"

#include "Core/Support/CodingErrors.h"
#include "Core/Support/Task.h"

#include <QImage>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace tavrin::core;
using namespace tavrin::core::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

QImage redImage()
{
    QImage image(8, 4, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    return image;
}

} // namespace

TEST(PackageWriterPreview, RenderedPreviewIsStoredAsTheSameImageGivenReadyMade)
{
    struct Case {
        const char* name;
        TavdocFormat::PreviewRender render;
        bool stored;
    };
    const Case cases[] = {
        {"image", [] { return redImage(); }, true},
        {"null image", [] { return QImage(); }, false},
        {"failing render", []() -> QImage { throw std::runtime_error("no preview"); }, false},
    };
    ScratchFolder folder;
    const DocumentState doc = paintDocument();
    const QImage image = redImage();
    TavdocFormat::write(doc, folder / "ReadyMade.tavdoc", &image);
    const std::string readyMade = readBytes(folder / "ReadyMade.tavdoc" / "preview" / "composite.png");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path package = folder / (std::string(c.name) + ".tavdoc");
        TavdocFormat::write(doc, package, c.render);
        expectSameDocument(doc, TavdocFormat::read(package));
        const fs::path png = package / "preview" / "composite.png";
        EXPECT_EQ(c.stored, fs::exists(png));
        if (c.stored) {
            EXPECT_EQ(readyMade, readBytes(png));
        }
    }
}

TEST(PackageWriterPreview, WriterRendersItselfWhenNoPoolThreadIsFree)
{
    // Every pool thread blocked (as by saves queued behind this one): waiting
    // for the pool to render would never end. The blockers are let go after a
    // minute at the latest, so that fault fails the test instead of hanging it.
    QThreadPool* pool = QThreadPool::globalInstance();
    std::mutex lock;
    std::condition_variable changed;
    int blocked = 0;
    bool released = false;
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([&] {
            std::unique_lock guard(lock);
            ++blocked;
            changed.notify_all();
            changed.wait_for(guard, 60s, [&] { return released; });
        });
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return blocked == pool->maxThreadCount(); });
    }

    ScratchFolder folder;
    const fs::path package = folder / "Busy.tavdoc";
    std::thread::id renderedOn;
    TavdocFormat::write(paintDocument(), package, [&] {
        renderedOn = std::this_thread::get_id();
        return redImage();
    });
    {
        std::lock_guard guard(lock);
        released = true;
    }
    changed.notify_all();
    pool->waitForDone();

    EXPECT_EQ(std::this_thread::get_id(), renderedOn);
    EXPECT_TRUE(fs::exists(package / "preview" / "composite.png"));
}

TEST(PackageWriterPreview, FailedSaveCancelsTheRenderAndOutlivesIt)
{
    // The render reads the caller's document, so it must have ended when the
    // failed save returns; it is cancelled rather than waited out. Whether the
    // pool starts it before the failure varies, so the save fails several times.
    ScratchFolder folder;
    const fs::path package = folder / "Keep.tavdoc";
    const DocumentState original = paintDocument();
    TavdocFormat::write(original, package);
    DocumentState broken = original;
    broken.pixels[broken.layers[0].id].color->setFill({std::numeric_limits<float>::quiet_NaN(), 0, 0, 0});

    std::atomic<bool> running{false};
    std::atomic<int> started{0}, cancelled{0};
    const TavdocFormat::PreviewRender render = [&] {
        running = true;
        ++started;
        // Stands for a long composite that checks for cancellation; bounded
        // so a render that is never cancelled fails the test instead of hanging it.
        for (int i = 0; i < 6000 && !isCancelled(); ++i) std::this_thread::sleep_for(10ms);
        if (isCancelled()) ++cancelled;
        running = false;
        return redImage();
    };
    for (int attempt = 0; attempt < 10; ++attempt) {
        EXPECT_THROW(TavdocFormat::write(broken, package, render, package), EncodingError);
        EXPECT_FALSE(running);
    }
    EXPECT_EQ(started.load(), cancelled.load());
    expectSameDocument(original, TavdocFormat::read(package));
    EXPECT_EQ(1, std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()));
}
