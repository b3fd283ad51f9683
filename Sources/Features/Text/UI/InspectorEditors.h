#pragma once
// The pair of layer style editors through which the text and shape
// inspectors change one layer of one document, the holder an inspector view
// keeps them in (new editors when the view shows another layer or document,
// the old ones flushed in the background), and the decoders that read a
// text or shape model out of a layer node.
//
// Thread safety: main thread only.
#include "Features/Text/Editing/LayerStyleEditor.h"

#include "Core/Extensibility/Contexts.h"

#include <functional>
#include <memory>

namespace tavrin::text {

class InspectorEditors {
public:
    using Report = std::function<void(const std::exception&)>;

    /// "Change Text Style" and "Change Shape", 600 ms of quiet before each commit.
    InspectorEditors(std::shared_ptr<core::DocumentEditing> document, core::LayerID layerID, Report report);

    const std::shared_ptr<TextStyleEditor> text;
    const std::shared_ptr<ShapeStyleEditor> shape;

    /// Commits whatever either editor still holds; returns once both commits landed.
    core::Task<void> flush();
    /// The text-layer naming rule: a layer still named after its old text
    /// takes the name of the new text; a name of the user's own stays.
    static std::optional<std::string> textNaming(const TextLayerModel& model,
                                                 const std::optional<TextLayerModel>& original,
                                                 const std::optional<std::string>& name);
};

class InspectorEditorsHolder {
public:
    /// The editors for this document object and layer, made anew (and the
    /// old ones flushed in the background) when either changed. Errors show
    /// as a message over the canvas of `context` while it exists.
    std::shared_ptr<InspectorEditors> editors(const std::shared_ptr<core::DocumentEditing>& document,
                                              const core::LayerID& layerID,
                                              const std::shared_ptr<core::PanelContext>& context);
    const std::shared_ptr<InspectorEditors>& current() const { return editors_; }
    /// The context's document, kept alive by the editors when it is a session.
    static std::shared_ptr<core::DocumentEditing> sharedDocument(core::DocumentEditing* document);

private:
    std::shared_ptr<InspectorEditors> editors_;
};

namespace TextLayerStatus {
/// The text model of a text layer's node; none for any other node or an unreadable payload.
std::optional<TextLayerModel> model(const core::LayerNode* node);
} // namespace TextLayerStatus

namespace ShapeLayerStatus {
/// The shape model of a shape layer's node; none for any other node or an unreadable payload.
std::optional<ShapeLayerModel> model(const core::LayerNode* node);
} // namespace ShapeLayerStatus

} // namespace tavrin::text
