#pragma once
// The live preview of a move or transform of a layer, or of the selected
// pixels of a layer, while it is dragged, nudged or edited: nothing reaches
// the document through it.
//
// A whole layer (and every layer inside a group) is drawn by the display
// through the transform. Selected pixels are prepared once as two images, the
// selected part on transparency ("floating") and the layer with a hole
// ("remainder"); each show transforms the floating image and lays it over
// the remainder in place of the layer.
//
// Thread safety: main thread only.
#include "Core/Imaging/Image.h"
#include "Core/Imaging/Interpolation.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/Task.h"
#include "Features/Transform/Operations/TransformTarget.h"

#include <memory>
#include <optional>
#include <vector>

namespace tavrin::core {
class DocumentEditing;
class ToolContext;
}

namespace tavrin::transform {

class TransformPreview {
public:
    TransformPreview(TransformTarget target, const core::DocumentState& state);
    TransformPreview(const TransformPreview&) = delete;
    TransformPreview& operator=(const TransformPreview&) = delete;

    const TransformTarget& target() const { return target_; }
    /// The layers whose live preview this sets and clears: the target layer,
    /// and for a layer target every layer inside it (depth first).
    const std::vector<core::LayerID>& layerIDs() const { return layerIDs_; }
    const std::optional<core::Image>& remainder() const { return remainder_; }
    const std::optional<core::Image>& floating() const { return floating_; }
    std::int64_t canvasHeight() const { return canvasHeight_; }
    bool isPrepared() const { return isPrepared_; }
    /// True while the canvas shows this preview; callers clear it when they remove the previews.
    bool shown = false;

    /// Builds the two images of a selection target of the pixels (not the
    /// mask) of a layer with content; the renderer's error is rethrown, with
    /// the preview marked prepared without images.
    core::Task<void> prepare(core::DocumentEditing& document, core::DocumentState state);
    /// `prepare` whose failure is written to the log at error level.
    core::Task<void> prepareOrLog(core::DocumentEditing& document, core::DocumentState state);
    /// Sets the live preview through `transform` (document space). `fast`
    /// samples nearest while a drag or nudge is in progress.
    void show(const core::AffineTransform& transform, core::Interpolation interpolation, bool fast,
              core::ToolContext& context);
    /// The selection preview image for a transform: the floating image moved
    /// and laid over the remainder; nothing before preparation.
    std::optional<core::Image> composedImage(const core::AffineTransform& transform, bool fast) const;

private:
    TransformTarget target_;
    std::vector<core::LayerID> layerIDs_;
    std::optional<core::Image> remainder_;
    std::optional<core::Image> floating_;
    // The two images' stored pixels and the document rectangles they cover.
    std::shared_ptr<const core::TileGrid> remainderGrid_;
    std::shared_ptr<const core::TileGrid> floatingGrid_;
    core::PixelRect remainderRegion_;
    core::PixelRect floatingRegion_;
    std::int64_t canvasHeight_ = 0;
    bool isPrepared_ = false;
};

} // namespace tavrin::transform
