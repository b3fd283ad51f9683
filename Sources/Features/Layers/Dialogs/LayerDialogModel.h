#pragma once
// The values of the layer dialog, which serves six operations: a new pixel
// layer, group or solid colour fill layer, duplicating the active layer under
// a chosen name, renaming a layer, and editing a layer's name, blend mode and
// opacity. The model knows which fields its kind uses, starts them from the
// document, and on confirmation records the dialog's step and runs the one
// layer action of its kind.
//
// Thread safety: main thread only.
#include "Features/Layers/Actions/RecordedLayerDialog.h"

#include "Core/Color/Color.h"
#include "Core/Model/Layers.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Observation.h"
#include "Core/Support/Task.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavrin::core {
class DocumentEditing;
}

namespace tavrin::layers {

class LayerDialogModel {
public:
    /// What the dialog does; properties and rename name their layer.
    struct Kind {
        enum class Case : std::uint8_t { properties, rename, newLayer, newGroup, newFillSolid, duplicate };
        Case kind = Case::newLayer;
        /// The layer of properties and rename; none for the other cases.
        std::optional<core::LayerID> layer;

        static Kind properties(core::LayerID id) { return {Case::properties, id}; }
        static Kind rename(core::LayerID id) { return {Case::rename, id}; }
        static Kind newLayer() { return {Case::newLayer, std::nullopt}; }
        static Kind newGroup() { return {Case::newGroup, std::nullopt}; }
        static Kind newFillSolid() { return {Case::newFillSolid, std::nullopt}; }
        static Kind duplicate() { return {Case::duplicate, std::nullopt}; }

        bool operator==(const Kind&) const = default;
    };

    /// Starts the fields from the document's current value: the layer's own
    /// values for properties and rename (empty, normal and 100 when the layer
    /// is gone), the next numbered name for new layers, the copy name of the
    /// active layer for duplicate.
    LayerDialogModel(Kind kind, core::DocumentEditing& document);
    LayerDialogModel(const LayerDialogModel&) = delete;
    LayerDialogModel& operator=(const LayerDialogModel&) = delete;

    const Kind kind;
    /// The document the dialog acts on, fixed at creation.
    core::DocumentEditing& document;

    core::Observable<std::string> name;
    core::Observable<core::LayerBlendMode> blendMode;
    /// 0 to 100 in the form.
    core::Observable<double> opacityPercent;
    /// Shown only for a new layer.
    core::Observable<bool> clipped;
    /// Shown only for a new solid colour fill layer.
    core::Observable<core::RGBAColor> color;

    core::LocalizedString title() const;
    /// A new group, or the properties of a layer that is a group: pass-through is offered.
    bool isGroup() const;
    /// The name is not blank once trimmed.
    bool canConfirm() const;
    bool showsBlendMode() const;
    bool showsOpacity() const;
    bool showsColor() const;
    bool showsClipping() const;

    /// The opacity as a fraction: 0 at or below 0, 1 above 100.
    float opacityFraction() const;
    /// The identifier of the command whose step the dialog records.
    std::string_view commandID() const;
    /// The step as the dialog records it: the name as typed, no fields.
    RecordedLayerDialog recorded() const;

    /// Hands a session the dialog's step for the commit the action makes and
    /// runs the action of the kind; the step is withdrawn when the action
    /// ends, also when it commits nothing or fails. Errors of the action pass
    /// on unchanged.
    core::Task<void> confirm();
};

} // namespace tavrin::layers
