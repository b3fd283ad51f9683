#pragma once
// The editing interface of one open document as commands, tools and editors
// see it. The document session implements it; contributions reach their
// document only through it. This is the read side that contributions use
// today; the session adds the operations that change the document.
//
// Thread safety: main thread only.
#include "Core/Model/Layers.h"
#include "Core/Support/Geometry.h"

#include <optional>

namespace tavrin::core {

class DocumentEditing {
public:
    virtual ~DocumentEditing() = default;

    /// The active layer, or none.
    virtual std::optional<LayerID> activeLayerID() const = 0;
    /// Whether edits of the active layer go to its pixels or its mask.
    virtual LayerEditTarget activeEditTarget() const = 0;
    /// The bounds of the selection, or none without one.
    virtual std::optional<PixelRect> selectionBounds() const = 0;
};

} // namespace tavrin::core
