#pragma once
// How images arrive in an open document by drag and drop: files, image data
// and layers dragged out of other document windows. Each file or image lands
// inside the empty placeholder frame under the pointer (the frame takes it as
// its source) or becomes a new layer. The canvas reads the drag; the document
// window hands the results here.
//
// One drop is handled file after file. The first failure is shown once, on
// the window, and ends the drop: files before it stay placed, files after it
// are never read. A cancelled import (a preflight the user dismissed) skips
// only its file. Every importer checks the import limits on what the file's
// header says, so an oversized file is refused before its pixels are read.
//
// Thread safety: main thread only.
#include "Core/Editing/FrameEditing.h"
#include "Core/IO/LayerTransfer.h"
#include "Core/Model/DocumentViewState.h"
#include "Core/Support/Task.h"

#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tavrin::app {

class DocumentWindowController;

namespace DocumentPlacing {

/// A dropped image keeps its pixel size when it fits on the canvas in both
/// dimensions (ties fit); a larger one is fitted to the canvas.
core::PlacementMode placement(core::PixelSize picture, core::PixelSize canvas);

/// Above the active layer, on top without one.
core::LayerTreePosition insertionPosition(const core::DocumentState& state);

/// "Pasted Layer": the name of a layer made from dropped image data.
std::string pastedLayerName();

/// Places the files in their order, all at `point` (document coordinates).
/// `forceNewLayer`: every file becomes a new layer, even over an empty frame.
core::Task<void> placeFiles(QPointer<DocumentWindowController> window, std::vector<std::filesystem::path> urls,
                            core::PointF point, bool forceNewLayer);

/// Places dropped image data: into the empty frame under `point`, otherwise as
/// a new layer at its original size. Without a point it always becomes a new
/// layer and nothing is said about where it went.
core::Task<void> placeImageData(QPointer<DocumentWindowController> window, std::vector<std::uint8_t> data,
                                std::optional<core::PointF> point, bool forceNewLayer);

/// Inserts a layer dragged out of a document window. False, with the locked
/// frame's message on the canvas and nothing changed, when the frame under
/// the pointer is locked; otherwise starts the insertion and answers true.
bool insertTransfer(DocumentWindowController& window, core::LayerTransfer transfer, core::PointF point,
                    bool centered);

} // namespace DocumentPlacing

} // namespace tavrin::app
