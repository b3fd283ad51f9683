#pragma once
// What the tone, healing and spot-healing kernels share: their argument
// dictionaries, the one place where a kernel is applied (so a failure can be
// provoked in tests), the blurs by a large σ at reduced resolution, and the
// rendering of a small intermediate image once.
//
// Thread safety: pure functions of immutable images; call from any thread.
// The kernel hook is set by tests only; it is read under a lock.
#include "Core/Imaging/Image.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::paint {

/// The named arguments of a kernel application; numbers are floats.
using KernelArguments = std::map<std::string, std::any>;

/// The float under `key`, or `fallback` when the key is missing or holds no float.
float kernelArgument(const KernelArguments& arguments, const std::string& key, float fallback);

/// Called with the kernel's name before every kernel application; what it
/// throws fails that application. None in the program; tests set one.
using KernelApplyHook = std::function<void(std::string_view kernel)>;
void setKernelApplyHook(KernelApplyHook hook);

/// `kernel` applied pixel by pixel to `inputs` over `extent`. Throws what the
/// hook throws, and std::invalid_argument for no inputs or an unusable extent.
core::Image applyPixelKernel(std::string_view name, const core::RectF& extent, std::vector<core::Image> inputs,
                             core::Image::PixelKernel kernel);

/// `image` rendered once over the pixels of its extent, in parallel bands,
/// and kept as pixels.
core::Image materialised(const core::Image& image);

/// Gaussian blurs of one image by several σ, each cropped to an extent. Below
/// σ 8 the image is blurred directly; from 8 on it is halved (linear sampling,
/// a scale by 0.5 about the canvas origin, so every halving lines up the same
/// way whatever the tiling) until the remaining σ lies in [4, 8), blurred
/// there, sampled linearly and scaled back up. The halvings and the small
/// blurred images are rendered once and shared by all σ of one pyramid.
class BlurPyramid {
public:
    BlurPyramid(core::Image image, core::RectF extent);

    /// The reduction for σ: 1 below 8, else the smallest power of two f ≥ 2 with σ < 8 f.
    static std::int64_t factor(double sigma);
    /// The image blurred by σ and cropped to the extent.
    core::Image blurred(double sigma);

private:
    /// The image halved `count` times.
    const core::Image& halved(std::size_t count);

    core::Image image_;
    core::RectF extent_;
    std::vector<core::Image> levels_;
};

} // namespace tavrin::paint
