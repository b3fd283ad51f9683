#pragma once
// The two conversions between document buffers and engine images, and
// rendering images into document rectangles, one or many at once.
//
// Document rectangles have y pointing down; a document rectangle (x, y, w, h)
// of a canvas `canvasHeight` high is the engine rectangle
// (x, canvasHeight − (y + h), w, h). Buffers keep their rows top row first on
// both sides, so no row is reordered on the way. Values pass through unchanged:
// the engine does no colour management.
//
// The engine has no device and no contexts: rendering runs on the oneTBB
// worker threads and keeps no caches.
//
// Thread safety: all functions may be called from any thread at once. The
// rendering functions block the calling thread until every pixel is done; call
// them off the main thread.
#include "Core/Imaging/Image.h"
#include "Core/Storage/Tiles.h"

#include <vector>

namespace tavrin::core::CoreImageEngine {

/// The image of `rect` of `image` as a document buffer: transparent where the
/// image has nothing; a rect with a side of 0 or less gives a buffer of that
/// rect without pixels.
RGBABuffer render(const Image& image, const PixelRect& rect, std::int64_t canvasHeight);

/// `render` for every rect, in the order of the rects; the rects are handed out
/// to worker threads as they become free.
std::vector<RGBABuffer> renderConcurrently(const Image& image, const std::vector<PixelRect>& rects,
                                           std::int64_t canvasHeight);

/// An image showing the buffer's pixels at the buffer's place in engine space;
/// its extent is exactly that place. A buffer with a side of 0 or less gives
/// the empty image.
Image image(const RGBABuffer& buffer, std::int64_t canvasHeight);

/// Kept for callers that relieve memory: the engine holds no caches, so there
/// is nothing to free.
inline void clearCaches() {}

} // namespace tavrin::core::CoreImageEngine
