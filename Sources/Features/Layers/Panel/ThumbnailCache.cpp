#include "Features/Layers/Panel/ThumbnailCache.h"

#include "Core/Support/MainThread.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tavrin::layers {

namespace {

std::uint8_t thumbnailByte(float value)
{
    return std::uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

} // namespace

std::size_t ThumbnailCache::KeyHash::operator()(const Key& key) const noexcept
{
    return std::hash<core::LayerID>{}(key.layer) * 31 + std::size_t(key.mask);
}

ThumbnailCache::ThumbnailCache(int pixelSize, int maxConcurrent, std::chrono::milliseconds minInterval)
    : renderer(&ThumbnailCache::render), pixelSize_(pixelSize), maxConcurrent_(std::max(1, maxConcurrent)),
      minInterval_(minInterval)
{
    clock_.start();
}

QImage ThumbnailCache::image(const Key& key) const
{
    const auto it = images_.find(key);
    return it == images_.end() ? QImage() : it->second.image;
}

std::optional<std::int64_t> ThumbnailCache::storedRevision(const Key& key) const
{
    const auto it = images_.find(key);
    if (it == images_.end()) return std::nullopt;
    return it->second.revision;
}

void ThumbnailCache::request(const Key& key, std::int64_t revision, const std::optional<core::TileGrid>& grid,
                             const core::CanvasInfo& canvas)
{
    core::assertMainThread();
    if (const auto it = images_.find(key); it != images_.end() && it->second.revision == revision) return;
    if (const auto it = inFlight_.find(key); it != inFlight_.end() && it->second == revision) return;
    if (const auto it = pending_.find(key); it != pending_.end() && it->second.revision == revision) return;
    if (!grid) {
        images_.erase(key);
        return;
    }
    pending_.insert_or_assign(key, Job{revision, *grid, canvas});
    if (std::find(queue_.begin(), queue_.end(), key) == queue_.end()) queue_.push_back(key);
    pump();
}

void ThumbnailCache::prune(const std::unordered_set<core::LayerID>& alive)
{
    std::erase_if(images_, [&](const auto& entry) { return !alive.contains(entry.first.layer); });
    std::erase_if(pending_, [&](const auto& entry) { return !alive.contains(entry.first.layer); });
    std::erase_if(lastStart_, [&](const auto& entry) { return !alive.contains(entry.first.layer); });
    std::erase_if(queue_, [&](const Key& key) { return !alive.contains(key.layer); });
}

void ThumbnailCache::pump()
{
    const std::int64_t now = clock_.nsecsElapsed();
    const std::int64_t interval = std::chrono::nanoseconds(minInterval_).count();
    if (int(inFlight_.size()) >= maxConcurrent_) return;
    std::optional<std::int64_t> soonest;
    std::size_t index = 0;
    while (index < queue_.size() && int(inFlight_.size()) < maxConcurrent_) {
        const Key key = queue_[index];
        if (inFlight_.contains(key)) {
            ++index;
            continue;
        }
        if (const auto it = lastStart_.find(key); it != lastStart_.end()) {
            const std::int64_t elapsed = now - it->second;
            if (elapsed < interval) {
                const std::int64_t wait = interval - elapsed;
                soonest = soonest ? std::min(*soonest, wait) : wait;
                ++index;
                continue;
            }
        }
        queue_.erase(queue_.begin() + std::ptrdiff_t(index));
        if (auto job = pending_.find(key); job != pending_.end()) {
            Job taken = std::move(job->second);
            pending_.erase(job);
            start(key, std::move(taken));
        }
    }
    if (soonest && !wakeupScheduled_) {
        wakeupScheduled_ = true;
        // A timer counts whole milliseconds: rounding up keeps the wake-up
        // from landing before the interval has passed.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::chrono::nanoseconds(*soonest));
        QTimer::singleShot(wait, this, [this] {
            wakeupScheduled_ = false;
            pump();
        });
    }
}

void ThumbnailCache::start(const Key& key, Job job)
{
    inFlight_[key] = job.revision;
    lastStart_[key] = clock_.nsecsElapsed();
    if (onStarted) onStarted(key);
    const QPointer<ThumbnailCache> self(this);
    const Renderer render = renderer;
    const int maxPixel = pixelSize_;
    auto shared = std::make_shared<Job>(std::move(job));
    QThreadPool::globalInstance()->start([self, render, maxPixel, shared, key] {
        std::optional<QImage> image = render(shared->grid, shared->canvas, maxPixel, key.mask);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, shared, key, image = std::move(image)] {
                if (!self) return;
                self->inFlight_.erase(key);
                if (image) self->images_.insert_or_assign(key, Stored{shared->revision, *image});
                if (self->onRendered) self->onRendered(key);
                if (self) self->pump();
            },
            Qt::QueuedConnection);
    });
}

QSize ThumbnailCache::thumbnailSize(const core::PixelSize& canvas, int maxPixel)
{
    const std::int64_t w = std::max<std::int64_t>(1, canvas.width);
    const std::int64_t h = std::max<std::int64_t>(1, canvas.height);
    const std::int64_t m = std::max(1, maxPixel);
    const double scale = double(m) / double(std::max(w, h));
    return QSize(int(std::max<long>(1, std::lround(scale * double(w)))),
                 int(std::max<long>(1, std::lround(scale * double(h)))));
}

std::optional<QImage> ThumbnailCache::render(const core::TileGrid& grid, const core::CanvasInfo& canvas, int maxPixel,
                                             bool isMask)
{
    const std::int64_t w = std::max<std::int64_t>(1, canvas.size.width);
    const std::int64_t h = std::max<std::int64_t>(1, canvas.size.height);
    const QSize size = thumbnailSize(canvas.size, maxPixel);
    const int tw = size.width(), th = size.height();
    QImage image(tw, th, isMask ? QImage::Format_Grayscale8 : QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) return std::nullopt;
    image.fill(0);
    const double sy = double(h) / th, sx = double(w) / tw;
    std::vector<std::int64_t> x0(static_cast<std::size_t>(tw)), x1(static_cast<std::size_t>(tw));
    for (int x = 0; x < tw; ++x) {
        x0[std::size_t(x)] = std::min<std::int64_t>(w - 1, std::int64_t(std::floor(sx * (0.25 + x))));
        x1[std::size_t(x)] = std::min<std::int64_t>(w - 1, std::int64_t(std::floor(sx * (0.75 + x))));
    }
    for (int y = 0; y < th; ++y) {
        const std::int64_t y0 = std::min<std::int64_t>(h - 1, std::int64_t(std::floor(sy * (0.25 + y))));
        const std::int64_t y1 = std::min<std::int64_t>(h - 1, std::int64_t(std::floor(sy * (0.75 + y))));
        uchar* row = image.scanLine(y);
        for (int x = 0; x < tw; ++x) {
            const std::int64_t a = x0[std::size_t(x)], b = x1[std::size_t(x)];
            const core::Float4 p = grid.pixel(a, y0), q = grid.pixel(b, y0), r = grid.pixel(a, y1),
                               s = grid.pixel(b, y1);
            if (isMask) {
                row[x] = thumbnailByte((p[0] + q[0] + r[0] + s[0]) * 0.25f);
                continue;
            }
            for (int c = 0; c < 4; ++c) row[x * 4 + c] = thumbnailByte((p[c] + q[c] + r[c] + s[c]) * 0.25f);
        }
    }
    if (!isMask) image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}

} // namespace tavrin::layers
