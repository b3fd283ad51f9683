#pragma once
// How pixels are sampled between pixel centres when an image is transformed.
#include <cstdint>

namespace tavrin::core {

enum class Interpolation : std::uint8_t { nearest, bilinear, bicubic, lanczos };

} // namespace tavrin::core
