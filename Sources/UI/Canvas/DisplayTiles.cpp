#include "UI/Canvas/DisplayTiles.h"

#include "Core/Support/Diagnostics.h"
#include "Core/Support/Half.h"

#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <string>

namespace tavrin::ui {

using core::TileCoord;

TilePixels::TilePixels() : data(kValues, 0) {}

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
        for (int y = 0; y < half; ++y) {
            const float* r0 = source.data() + std::size_t(2 * y) * side * 4;
            const float* r1 = r0 + std::size_t(side) * 4;
            float* out = next.data() + std::size_t(y) * half * 4;
            for (int x = 0; x < half; ++x)
                for (int c = 0; c < 4; ++c) {
                    const std::size_t a = std::size_t(2 * x) * 4 + c, b = a + 4;
                    out[std::size_t(x) * 4 + c] = ((r0[a] + r0[b]) + (r1[a] + r1[b])) * 0.25f;
                }
        }
        std::vector<std::uint16_t> halves(next.size());
        core::Half::fromFloat(next.data(), halves.data(), next.size());
        mips.push_back(std::move(halves));
        source.swap(next);
        side = half;
    }
}

void TileTexture::replace(int mip, const std::uint16_t* halves)
{
    QImage& image = levels[std::size_t(mip)];
    const int side = kDisplayTileSide >> mip;
    std::vector<float> row(std::size_t(side) * 4);
    for (int y = 0; y < side; ++y) {
        core::Half::toFloat(halves + std::size_t(y) * side * 4, row.data(), row.size());
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const float* p = row.data() + std::size_t(x) * 4;
            auto byte = [](float v) { return int(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
            const int a = byte(p[3]);
            // Premultiplied colour never exceeds alpha; values out of range
            // (extended colours) are clipped for this 8-bit display.
            out[x] = qRgba(std::min(byte(p[0]), a), std::min(byte(p[1]), a), std::min(byte(p[2]), a), a);
        }
    }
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
        result.items.emplace_back(coord, std::move(texture));
    }
    // Mips made here stand for a separate pass that is numbered like a frame.
    if (mipPass && pool) pool->completed(pool->commit());
    return result;
}

} // namespace tavrin::ui
