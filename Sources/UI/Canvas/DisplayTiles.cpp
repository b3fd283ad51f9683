#include "UI/Canvas/DisplayTiles.h"

#include "Core/Support/Diagnostics.h"
#include "Core/Support/Half.h"

#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace tavrin::ui {

using core::TileCoord;

TilePixels::TilePixels() : data(kValues, 0) {}

namespace {

// One step down the mip chain: each pixel of `out` ((width / 2) × (height / 2))
// the mean of the 2 × 2 block beneath it in `source`, in floats. Whole tiles
// and patches both go through here, so a patch's mips are the same bits as
// the tile's.
void halve(const float* source, int width, int height, float* out)
{
    const int w = width / 2, h = height / 2;
    for (int y = 0; y < h; ++y) {
        const float* r0 = source + std::size_t(2 * y) * width * 4;
        const float* r1 = r0 + std::size_t(width) * 4;
        float* row = out + std::size_t(y) * w * 4;
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                const std::size_t a = std::size_t(2 * x) * 4 + c, b = a + 4;
                row[std::size_t(x) * 4 + c] = ((r0[a] + r0[b]) + (r1[a] + r1[b])) * 0.25f;
            }
    }
}

std::vector<std::uint16_t> toHalves(const std::vector<float>& values)
{
    std::vector<std::uint16_t> halves(values.size());
    core::Half::fromFloat(values.data(), halves.data(), values.size());
    return halves;
}

// Premultiplied halves to 8-bit premultiplied pixels.
void toBytes(const std::uint16_t* halves, QRgb* out, int count, std::vector<float>& scratch)
{
    scratch.resize(std::size_t(count) * 4);
    core::Half::toFloat(halves, scratch.data(), scratch.size());
    for (int x = 0; x < count; ++x) {
        const float* p = scratch.data() + std::size_t(x) * 4;
        auto byte = [](float v) { return int(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
        const int a = byte(p[3]);
        // Premultiplied colour never exceeds alpha; values out of range
        // (extended colours) are clipped for this 8-bit display.
        out[x] = qRgba(std::min(byte(p[0]), a), std::min(byte(p[1]), a), std::min(byte(p[2]), a), a);
    }
}

constexpr int kCoarseSide = kDisplayTileSide >> kCoarseMip;

// The mips below the coarse one, from its floats, as halves.
std::vector<std::vector<std::uint16_t>> mipsBelowCoarse(std::vector<float> source)
{
    std::vector<std::vector<std::uint16_t>> result;
    std::vector<float> next;
    for (int side = kCoarseSide; side > 1; side /= 2) {
        next.assign(std::size_t(side / 2) * (side / 2) * 4, 0.0f);
        halve(source.data(), side, side, next.data());
        result.push_back(toHalves(next));
        source.swap(next);
    }
    return result;
}

} // namespace

void TilePixels::buildMips()
{
    if (!mips.empty()) return;
    std::vector<float> source(kValues);
    core::Half::toFloat(data.data(), source.data(), kValues);
    int side = kDisplayTileSide;
    std::vector<float> next;
    while (side > 1) {
        const int half = side / 2;
        next.assign(std::size_t(half) * half * 4, 0.0f);
        halve(source.data(), side, side, next.data());
        mips.push_back(toHalves(next));
        if (half == kCoarseSide) coarse = next;
        source.swap(next);
        side = half;
    }
}

void TileTexture::replace(int mip, const std::uint16_t* halves)
{
    const int side = kDisplayTileSide >> mip;
    replace(mip, QRect(0, 0, side, side), halves);
}

void TileTexture::replace(int mip, const QRect& area, const std::uint16_t* halves)
{
    QImage& image = levels[std::size_t(mip)];
    std::vector<float> scratch;
    for (int y = 0; y < area.height(); ++y)
        toBytes(halves + std::size_t(y) * area.width() * 4,
                reinterpret_cast<QRgb*>(image.scanLine(area.y() + y)) + area.x(), area.width(), scratch);
}

void TileTexture::copyFrom(const TileTexture& other)
{
    for (std::size_t m = 0; m < levels.size(); ++m) {
        const QImage& from = other.levels[m];
        QImage& to = levels[m];
        if (to.size() != from.size() || to.format() != from.format() || to.bytesPerLine() != from.bytesPerLine())
            to = from.copy();
        else
            std::memcpy(to.bits(), from.constBits(), std::size_t(from.sizeInBytes()));
    }
    coarse = other.coarse;
}

// ------------------------------------------------------------------ patches

QRect TexturePatch::aligned(const QRect& area)
{
    const int a = kPatchAlignment;
    const int x0 = std::clamp(area.left() / a * a, 0, kDisplayTileSide);
    const int y0 = std::clamp(area.top() / a * a, 0, kDisplayTileSide);
    const int x1 = std::clamp((area.left() + area.width() + a - 1) / a * a, 0, kDisplayTileSide);
    const int y1 = std::clamp((area.top() + area.height() + a - 1) / a * a, 0, kDisplayTileSide);
    return QRect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

TexturePatch TexturePatch::make(const TilePixels& pixels, const QRect& area)
{
    TexturePatch patch;
    patch.area = area;
    const int w = area.width(), h = area.height();
    std::vector<std::uint16_t> level0(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        std::memcpy(level0.data() + std::size_t(y) * w * 4,
                    pixels.data.data() + (std::size_t(area.y() + y) * kDisplayTileSide + std::size_t(area.x())) * 4,
                    std::size_t(w) * 4 * sizeof(std::uint16_t));
    std::vector<float> source(level0.size());
    core::Half::toFloat(level0.data(), source.data(), level0.size());
    patch.halves[0] = std::move(level0);
    std::vector<float> next;
    for (int m = 1, mw = w, mh = h; m <= kCoarseMip; ++m) {
        next.assign(std::size_t(mw / 2) * (mh / 2) * 4, 0.0f);
        halve(source.data(), mw, mh, next.data());
        patch.halves[std::size_t(m)] = toHalves(next);
        source.swap(next);
        mw /= 2;
        mh /= 2;
    }
    patch.coarse = std::move(source);
    return patch;
}

void TexturePatch::apply(TileTexture& texture) const
{
    if (area.isEmpty()) return;
    for (int m = 0; m <= kCoarseMip; ++m)
        texture.replace(m, QRect(area.x() >> m, area.y() >> m, area.width() >> m, area.height() >> m),
                        halves[std::size_t(m)].data());
    // The coarse floats of the patch go into the tile's, and the mips below
    // are made from them as a whole upload makes them.
    const int cx = area.x() >> kCoarseMip, cy = area.y() >> kCoarseMip;
    const int cw = area.width() >> kCoarseMip, ch = area.height() >> kCoarseMip;
    for (int y = 0; y < ch; ++y)
        std::memcpy(texture.coarse.data() + (std::size_t(cy + y) * kCoarseSide + std::size_t(cx)) * 4,
                    coarse.data() + std::size_t(y) * cw * 4, std::size_t(cw) * 4 * sizeof(float));
    const std::vector<std::vector<std::uint16_t>> below = mipsBelowCoarse(texture.coarse);
    for (std::size_t j = 0; j < below.size(); ++j) texture.replace(kCoarseMip + 1 + int(j), below[j].data());
}

const QImage& TileTexture::levelFor(double screenSide) const
{
    int mip = 0;
    if (screenSide > 0 && std::isfinite(screenSide))
        while (mip + 1 < kDisplayMipCount && double(kDisplayTileSide >> (mip + 1)) >= screenSide) ++mip;
    return levels[std::size_t(mip)];
}

DisplayDevice::DisplayDevice(std::uint64_t registryID, bool available, std::optional<std::int64_t> textureLimit)
    : registryID_(registryID), available_(available), limit_(textureLimit)
{
}

std::shared_ptr<DisplayDevice> DisplayDevice::systemDefault()
{
    static const std::shared_ptr<DisplayDevice> device = std::make_shared<DisplayDevice>(1);
    return device;
}

TextureRef DisplayDevice::makeTexture()
{
    if (!available_) return nullptr;
    if (limit_ && made_.load() >= *limit_) return nullptr;
    auto texture = std::make_shared<TileTexture>();
    for (int m = 0; m < kDisplayMipCount; ++m) {
        const int side = kDisplayTileSide >> m;
        texture->levels[std::size_t(m)] = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        if (texture->levels[std::size_t(m)].isNull()) return nullptr;
    }
    ++made_;
    return texture;
}

// ------------------------------------------------------------------ pool

std::uint64_t TileTexturePool::commit()
{
    std::lock_guard guard(lock_);
    return ++state_.issuedSerial;
}

void TileTexturePool::completed(std::uint64_t serial)
{
    std::vector<TextureRef> surplus;
    {
        std::lock_guard guard(lock_);
        state_.completedSerial = std::max(state_.completedSerial, serial);
        std::vector<std::pair<std::uint64_t, TextureRef>> keep;
        for (auto& entry : state_.retired) {
            if (entry.first <= state_.completedSerial)
                state_.free.push_back(std::move(entry.second));
            else
                keep.push_back(std::move(entry));
        }
        state_.retired = std::move(keep);
        surplus = trim(state_.free, capacity_);
    }
    release(std::move(surplus));
}

void TileTexturePool::retire(std::vector<TextureRef> textures)
{
    if (textures.empty()) return;
    std::vector<TextureRef> surplus;
    {
        std::lock_guard guard(lock_);
        const bool outstanding = state_.issuedSerial > state_.completedSerial;
        for (TextureRef& t : textures) {
            if (!t) continue;
            if (outstanding)
                state_.retired.emplace_back(state_.issuedSerial, std::move(t));
            else
                state_.free.push_back(std::move(t));
        }
        surplus = trim(state_.free, capacity_);
    }
    release(std::move(surplus));
}

TextureRef TileTexturePool::take()
{
    std::lock_guard guard(lock_);
    if (state_.free.empty()) return nullptr;
    TextureRef t = std::move(state_.free.back());
    state_.free.pop_back();
    return t;
}

void TileTexturePool::purgeFree()
{
    std::vector<TextureRef> all;
    {
        std::lock_guard guard(lock_);
        all.swap(state_.free);
    }
    release(std::move(all));
}

TileTexturePool::State TileTexturePool::snapshot() const
{
    std::lock_guard guard(lock_);
    return state_;
}

std::vector<TextureRef> TileTexturePool::trim(std::vector<TextureRef>& free, std::int64_t capacity)
{
    if (std::int64_t(free.size()) <= capacity) return {};
    const auto cut = free.begin() + std::ptrdiff_t(std::int64_t(free.size()) - std::max<std::int64_t>(capacity, 0));
    std::vector<TextureRef> removed(std::make_move_iterator(free.begin()), std::make_move_iterator(cut));
    free.erase(free.begin(), cut);
    return removed;
}

void TileTexturePool::release(std::vector<TextureRef> textures)
{
    if (textures.empty()) return;
    released_->fetch_add(std::int64_t(textures.size()));
    // Freeing some megabytes of images is left to a worker so neither the main
    // thread nor a frame waits for it.
    auto box = std::make_shared<std::vector<TextureRef>>(std::move(textures));
    QThreadPool::globalInstance()->start([box]() mutable { box->clear(); });
}

PreparedTextures prepareTextures(const std::vector<std::pair<TileCoord, std::shared_ptr<TilePixels>>>& tiles,
                                 DisplayDevice& device, TileTexturePool* pool)
{
    PreparedTextures result;
    if (tiles.empty()) return result;
    bool mipPass = false;
    for (const auto& [coord, pixels] : tiles) {
        TextureRef texture = pool ? pool->take() : nullptr;
        if (!texture) texture = device.makeTexture();
        if (!texture) {
            // The tile stays blank until it is invalidated again; say so, since
            // nothing else would show why part of the canvas is empty.
            core::CoreDiagnostics::log(core::CoreDiagnostics::logger(), core::LogLevel::error,
                                       "Kachel-Textur konnte nicht angelegt werden: " + std::to_string(coord.x) + "," +
                                           std::to_string(coord.y));
            continue;
        }
        if (pixels->mips.size() != kDisplayMipCount - 1) {
            pixels->buildMips();
            mipPass = true;
        }
        texture->replace(0, pixels->data.data());
        for (int j = 0; j < kDisplayMipCount - 1; ++j) texture->replace(j + 1, pixels->mips[std::size_t(j)].data());
        texture->coarse = pixels->coarse;
        result.items.emplace_back(coord, std::move(texture));
    }
    // Mips made here stand for a separate pass that is numbered like a frame.
    if (mipPass && pool) pool->completed(pool->commit());
    return result;
}

} // namespace tavrin::ui
