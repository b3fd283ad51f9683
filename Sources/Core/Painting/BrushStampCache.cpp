#include "Core/Painting/BrushStampCache.h"

#include "Core/Painting/BrushRandom.h"

#include <algorithm>
#include <cmath>

namespace tavrin::core {

std::uint64_t nextStrokeID()
{
    // Guards the process-wide identifier counter shared by all documents.
    static std::mutex lock;
    static std::uint64_t lastID = 0;
    const std::lock_guard guard(lock);
    return ++lastID;
}

BrushStampCache& BrushStampCache::shared()
{
    static BrushStampCache cache;
    return cache;
}

std::shared_ptr<const BrushStamp> BrushStampCache::stamp(const BrushTipMask& mask, float diameter)
{
    const double d = (!std::isfinite(diameter) || diameter <= 1) ? 1.0 : std::min(double(diameter), 5000.0);
    const double scale = d / double(std::max(mask.width(), mask.height()));
    const auto side = [](double v) {
        return std::clamp<std::int64_t>(std::int64_t(std::round(v)), 1, BrushTipMask::maxSide);
    };
    Key key{mask.id(), side(scale * double(mask.width())), side(scale * double(mask.height()))};
    {
        const std::lock_guard guard(lock_);
        if (auto it = stamps_.find(key); it != stamps_.end()) {
            it->second.lastUse = ++clock_;
            return it->second.stamp;
        }
    }
    auto made = std::make_shared<BrushStamp>();
    made->width = key.w;
    made->height = key.h;
    if (key.w == mask.width() && key.h == mask.height()) {
        made->values.resize(mask.coverage().size());
        for (std::size_t i = 0; i < made->values.size(); ++i) made->values[i] = float(mask.coverage()[i]) / 255.0f;
    } else {
        made->values = BrushCoverage::resampled(mask.coverage().data(), mask.width(), mask.height(), key.w, key.h);
    }
    std::shared_ptr<const BrushStamp> result = std::move(made);
    const std::lock_guard guard(lock_);
    if (stamps_.contains(key)) return result;  // another caller was first; its stamp stays
    stamps_.emplace(key, Entry{result, ++clock_});
    bytes_ += 4 * std::int64_t(result->values.size());
    while (bytes_ > budget && stamps_.size() >= 2) {
        auto oldest = stamps_.end();
        for (auto it = stamps_.begin(); it != stamps_.end(); ++it) {
            if (!(it->first < key) && !(key < it->first)) continue;  // never the one just added
            if (oldest == stamps_.end() || it->second.lastUse < oldest->second.lastUse) oldest = it;
        }
        bytes_ -= 4 * std::int64_t(oldest->second.stamp->values.size());
        stamps_.erase(oldest);
    }
    return result;
}

std::int64_t BrushStampCache::bytes() const
{
    const std::lock_guard guard(lock_);
    return bytes_;
}

std::size_t BrushStampCache::count() const
{
    const std::lock_guard guard(lock_);
    return stamps_.size();
}

bool BrushStampCache::contains(const std::string& maskID, std::int64_t w, std::int64_t h) const
{
    const std::lock_guard guard(lock_);
    return stamps_.contains(Key{maskID, w, h});
}

} // namespace tavrin::core
