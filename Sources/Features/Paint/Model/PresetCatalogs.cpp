#include "Features/Paint/Model/PresetCatalogs.h"

#include "Core/Color/ColorSpace.h"
#include "Core/Model/ColorState.h"
#include "Core/Support/MainThread.h"

#include <QPainter>

#include <algorithm>

namespace tavrin::paint {

SwatchCatalog::SwatchCatalog(std::optional<std::filesystem::path> directory) : directory_(std::move(directory)) {}

SwatchCatalog& SwatchCatalog::shared()
{
    core::assertMainThread();
    static SwatchCatalog catalog;
    return catalog;
}

void SwatchCatalog::reload()
{
    core::assertMainThread();
    SwatchSetLibrary::Listing listing = SwatchSetLibrary::list(directory_.peek());
    sets_.set(std::move(listing.sets));
    skipped_.set(std::move(listing.skipped));
    isLoaded_.set(true);
}

} // namespace tavrin::paint

// ------------------------------------------------------------ gradients

namespace tavrin::paint {

using core::RGBAColor;

namespace {

/// +0 and −0 compare equal, so they must hash alike.
std::size_t gradientCatalogHashFloat(float v) noexcept { return std::hash<float>{}(v == 0 ? 0.0f : v); }

void gradientCatalogMix(std::size_t& seed, std::size_t v) noexcept
{
    seed ^= v + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

} // namespace

bool GradientCatalog::RampKey::operator==(const RampKey& o) const
{
    // Exact component comparison: == on floats already makes +0 equal to −0.
    return id == o.id && fg.r == o.fg.r && fg.g == o.fg.g && fg.b == o.fg.b && fg.a == o.fg.a && bg.r == o.bg.r &&
           bg.g == o.bg.g && bg.b == o.bg.b && bg.a == o.bg.a;
}

std::size_t GradientCatalog::RampKeyHash::operator()(const RampKey& key) const noexcept
{
    std::size_t seed = core::UuidHash{}(key.id);
    for (const RGBAColor* c : {&key.fg, &key.bg})
        for (float v : {c->r, c->g, c->b, c->a}) gradientCatalogMix(seed, gradientCatalogHashFloat(v));
    return seed;
}

std::shared_ptr<const GradientRamp> makeGradientRamp(const GradientDefinition& definition,
                                                     const RGBAColor& foreground, const RGBAColor& background)
{
    std::vector<GradientRamp::Sample> values(GradientRamp::sampleCount);
    constexpr double last = double(GradientRamp::sampleCount - 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const RGBAColor c = definition.colorAt(double(i) / last, foreground, background);
        values[i] = {c.r, c.g, c.b, c.a};
    }
    return std::make_shared<const GradientRamp>(std::move(values));
}

GradientCatalog::GradientCatalog(std::optional<std::filesystem::path> directory) : directory_(std::move(directory)) {}

GradientCatalog& GradientCatalog::shared()
{
    core::assertMainThread();
    static GradientCatalog catalog;
    return catalog;
}

void GradientCatalog::reload()
{
    core::assertMainThread();
    GradientLibrary::Listing listing = GradientLibrary::list(directory_.peek());
    sets_.set(std::move(listing.sets));
    skipped_.set(std::move(listing.skipped));
    isLoaded_.set(true);
    ramps_.clear();
    rampObservers_.notify();
}

std::optional<GradientDefinition> GradientCatalog::gradient(const core::Uuid& id)
{
    core::assertMainThread();
    if (!isLoaded_.get()) reload();
    for (const GradientSet& set : sets_.get())
        for (const GradientDefinition& definition : set.gradients)
            if (definition.id == id) return definition;
    return std::nullopt;
}

std::shared_ptr<const GradientRamp> GradientCatalog::ramp(const GradientDefinition& definition,
                                                          const core::ColorState& colors)
{
    core::assertMainThread();
    const RampKey key{definition.id, colors.foreground(), colors.background()};
    if (const auto it = ramps_.find(key); it != ramps_.end()) return it->second;
    std::shared_ptr<const GradientRamp> made = makeGradientRamp(definition, key.fg, key.bg);
    if (ramps_.size() > rampCacheLimit) ramps_.clear();
    ramps_.emplace(key, made);
    rampObservers_.notify();
    return made;
}

QImage GradientCatalog::preview(const GradientDefinition& definition, QSize size, const core::ColorState& colors,
                                const core::ColorProfile& profile)
{
    core::assertMainThread();
    const std::shared_ptr<const GradientRamp> samples = ramp(definition, colors);
    const int width = std::max(size.width(), 1), height = std::max(size.height(), 1);
    QImage image(width, height, QImage::Format_RGBA8888);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    constexpr int cell = 4;
    for (int row = 0; row * cell < height; ++row)
        for (int col = 0; col * cell < width; ++col) {
            const int grey = (row + col) % 2 == 0 ? 191 : 242;  // 0.75 and 0.95
            painter.fillRect(QRect(col * cell, row * cell, cell, cell), QColor(grey, grey, grey));
        }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // The ramp holds colours of the document's working space; the image is sRGB.
    const int columns = std::max(width, 2);
    std::vector<float> pixels(std::size_t(columns) * 4);
    for (int j = 0; j < columns; ++j) {
        const GradientRamp::Sample s = samples->color(float(j) / float(columns - 1));
        std::copy(s.begin(), s.end(), pixels.begin() + std::ptrdiff_t(j) * 4);
    }
    if (const std::optional<core::ColorTransform> toSRGB =
            core::ColorTransform::make(profile.colorSpace(), core::ColorProfile::sRGB().colorSpace()))
        toSRGB->apply(pixels.data(), pixels.data(), std::size_t(columns), false);
    for (int j = 0; j < columns; ++j) {
        const float* p = pixels.data() + std::ptrdiff_t(j) * 4;
        QColor colour;
        colour.setRgbF(std::clamp(p[0], 0.0f, 1.0f), std::clamp(p[1], 0.0f, 1.0f), std::clamp(p[2], 0.0f, 1.0f),
                       std::clamp(p[3], 0.0f, 1.0f));
        painter.fillRect(QRectF(j, 0, 1, height), colour);
    }
    return image;
}

} // namespace tavrin::paint
