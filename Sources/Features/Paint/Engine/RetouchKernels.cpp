// oneTBB first: Qt's headers define `emit` as a macro, which TBB's headers
// use as a member name.
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "Features/Paint/Engine/RetouchKernels.h"

#include <cmath>
#include <memory>
#include <mutex>

namespace tavrin::paint {

using namespace core;

float kernelArgument(const KernelArguments& arguments, const std::string& key, float fallback)
{
    const auto it = arguments.find(key);
    if (it == arguments.end()) return fallback;
    if (const float* v = std::any_cast<float>(&it->second)) return *v;
    return fallback;
}

namespace {

// Guards the hook: kernels are applied on worker threads (a warm-up may run
// while a test sets the hook).
std::mutex kernelHookMutex;
std::shared_ptr<const KernelApplyHook> kernelHook;

} // namespace

void setKernelApplyHook(KernelApplyHook hook)
{
    auto shared = hook ? std::make_shared<const KernelApplyHook>(std::move(hook)) : nullptr;
    std::lock_guard lock(kernelHookMutex);
    kernelHook = std::move(shared);
}

Image applyPixelKernel(std::string_view name, const RectF& extent, std::vector<Image> inputs, Image::PixelKernel kernel)
{
    std::shared_ptr<const KernelApplyHook> hook;
    {
        std::lock_guard lock(kernelHookMutex);
        hook = kernelHook;
    }
    if (hook) (*hook)(name);
    return Image::processing(extent, std::move(inputs), std::move(kernel));
}

Image materialised(const Image& image)
{
    if (image.isEmpty() || image.extent().isInfinite()) return image;
    const PixelRect r = PixelRect::enclosing(image.extent());
    if (r.isEmpty()) return {};
    constexpr std::int64_t band = 64;
    std::vector<float> pixels(std::size_t(r.width) * std::size_t(r.height) * 4);
    const std::int64_t bands = (r.height + band - 1) / band;
    // Isolated: a worker waiting here never picks up work that waits for it.
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(std::int64_t(0), bands, [&](std::int64_t i) {
            const std::int64_t top = r.maxY() - i * band;
            const std::int64_t h = std::min(band, top - r.y);
            image.render(PixelRect(r.x, top - h, r.width, h), pixels.data() + i * band * r.width * 4, r.width * 4,
                         Threading::single);
        });
    });
    return Image::fromPixels(std::move(pixels), r);
}

BlurPyramid::BlurPyramid(Image image, RectF extent) : image_(std::move(image)), extent_(extent)
{
    levels_.push_back(image_);
}

std::int64_t BlurPyramid::factor(double sigma)
{
    if (!(sigma >= 8)) return 1;
    std::int64_t f = 2;
    while (!(sigma < 8.0 * double(f)) && f < (std::int64_t(1) << 40)) f *= 2;
    return f;
}

const Image& BlurPyramid::halved(std::size_t count)
{
    while (levels_.size() <= count)
        levels_.push_back(materialised(levels_.back().transformed(AffineTransform::scale(0.5, 0.5), Sampling::bilinear)));
    return levels_[count];
}

Image BlurPyramid::blurred(double sigma)
{
    const std::int64_t f = factor(sigma);
    if (f == 1) {
        // Rendered once, in parallel, so the kernel that reads it copies pixels.
        return materialised(image_.gaussianBlurred(sigma).cropped(extent_));
    }
    std::size_t steps = 0;
    while ((std::int64_t(1) << steps) < f) ++steps;
    const Image low = materialised(halved(steps).gaussianBlurred(sigma / double(f)));
    return low.transformed(AffineTransform::scale(double(f), double(f)), Sampling::bilinear).cropped(extent_);
}

} // namespace tavrin::paint
