#pragma once
// The pictures of a colour range match the colour range sheet shows: white
// on black where the match selects ("Grayscale"), or the document tinted red
// where it does not ("Red Mask"). A match is one byte per pixel, row-major
// from the top-left pixel; any non-zero byte means selected.
//
// Thread safety: pure functions; call from any thread.
#include <QImage>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin::selection::ColorRangePreviewImage {

/// White where selected, black elsewhere (8-bit grey); none for a
/// non-positive side or a match of any other length than width × height.
std::optional<QImage> grayscale(const std::vector<std::uint8_t>& match, std::int64_t width, std::int64_t height);

/// `base` (white when none) stretched over width × height with every
/// unselected pixel tinted red: red 128 + red / 2, green / 2, blue / 2.
/// None under the same conditions as `grayscale`.
std::optional<QImage> redMask(const QImage* base, const std::vector<std::uint8_t>& match, std::int64_t width,
                              std::int64_t height);

} // namespace tavrin::selection::ColorRangePreviewImage
