#pragma once
// The recorded step of every layer operation made through the layer dialog
// (new layer, new group, new solid colour fill layer, duplicate, layer
// properties and rename), and how such a step is made again on the working
// value of an action being played. The dialog writes it on OK, duplicating
// several layers at once writes it too, and translated Photoshop steps write
// it with `fields` and `fillOpacity` for the properties they name.
//
// Coded as one object: "name", "blendMode", "opacity", "clipped" and "color"
// are required; "fields" (a list of field names) and "fillOpacity" are
// written only when present and read as absent when missing.
//
// Thread safety: a plain value; `replay` runs on the main thread.
#include "Core/Color/Color.h"
#include "Core/Model/DocumentState.h"
#include "Core/Model/Layers.h"
#include "Core/Support/JsonFwd.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tavrin::layers {

struct RecordedLayerDialog {
    /// The properties a properties step changes.
    enum class Field : std::uint8_t { name, blendMode, opacity, fillOpacity };

    /// The name as typed, never trimmed here.
    std::string name;
    core::LayerBlendMode blendMode = core::LayerBlendMode::normal;
    /// A fraction, 0 to 1.
    float opacity = 1;
    /// A new layer clips to the layer below.
    bool clipped = false;
    /// The colour of a new solid colour fill layer.
    core::RGBAColor color = core::RGBAColor::white;
    /// Which properties a properties step changes; absent: all of them.
    std::optional<std::set<Field>> fields;
    /// The fill opacity a properties step sets.
    std::optional<float> fillOpacity;

    bool operator==(const RecordedLayerDialog&) const = default;

    /// Makes the operation of `commandID` again on `state`, with `layer` the
    /// layer the step's target resolves to. New layers, groups and fill layers
    /// go where new layers go and become active; a recorded name that is
    /// blank gives a new layer or fill layer its next numbered name. Throws
    /// EditError::noActiveLayer for a properties or rename step with neither
    /// `layer` nor an active layer, EditError::unsupported for any other
    /// identifier, and leaves `state` unchanged when it throws.
    void replay(std::string_view commandID, core::DocumentState& state,
                const std::optional<core::LayerID>& layer) const;
};

std::string_view rawValue(RecordedLayerDialog::Field field);
std::optional<RecordedLayerDialog::Field> recordedLayerDialogField(std::string_view raw);

void to_json(core::Json& j, const RecordedLayerDialog& v);
/// Throws DecodingError for a missing or ill-typed required key or a field
/// name it does not know.
void from_json(const core::Json& j, RecordedLayerDialog& v);

} // namespace tavrin::layers
