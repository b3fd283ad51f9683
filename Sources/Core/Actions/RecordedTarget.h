#pragma once
// Which layer (or which other part of the document) a recorded step acts on,
// in a form that still means something when the action plays on another
// document: by name, by position from the top, relative to the active layer,
// as the active layer, as the background, or as the mask of one of those.
//
// Coded as an object with exactly one case key whose value holds the payload:
// {"activeLayer": {}}, {"layerFromTop": {"_0": 1}}, {"mask": {"of": {...}}}.
// Reading refuses masks nested deeper than `maximumNesting`, so a damaged
// file cannot exhaust the stack.
//
// Thread safety: plain value; copy and read on any thread.
#include "Core/Support/Geometry.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

namespace tavrin::core {

struct DocumentState;
class ForeignReference;

class RecordedTarget {
public:
    /// The cases in their fixed order (the order is the case index used for hashing).
    enum class Kind : std::uint8_t {
        document,
        activeLayer,
        layerNamed,
        layerFromTop,
        layerRelativeToActive,
        background,
        selection,
        mask,
    };

    /// The deepest nesting of masks that reading accepts.
    static constexpr int maximumNesting = 32;

    /// The active layer.
    RecordedTarget() = default;

    static RecordedTarget document() { return RecordedTarget(Kind::document); }
    static RecordedTarget activeLayer() { return RecordedTarget(Kind::activeLayer); }
    static RecordedTarget layerNamed(std::string name);
    /// The n-th top-level layer counted from the top, 0 being the topmost.
    static RecordedTarget layerFromTop(std::int64_t n);
    /// The layer k places above the active one among its siblings (negative: below).
    static RecordedTarget layerRelativeToActive(std::int64_t k);
    static RecordedTarget background() { return RecordedTarget(Kind::background); }
    static RecordedTarget selection() { return RecordedTarget(Kind::selection); }
    /// The layer mask of the layer that `target` names.
    static RecordedTarget maskOf(RecordedTarget target);

    Kind kind() const { return kind_; }
    /// The name of `layerNamed`; empty for every other case.
    const std::string& name() const { return name_; }
    /// The count of `layerFromTop` and `layerRelativeToActive`; 0 for every other case.
    std::int64_t offset() const { return offset_; }
    /// The target inside `mask`; nullptr for every other case.
    const RecordedTarget* nested() const { return nested_.get(); }

    /// True for a mask target, whatever it nests.
    bool isMask() const { return kind_ == Kind::mask; }
    /// The target with every mask level peeled off.
    const RecordedTarget& layerReference() const;

    /// The layer the target names in `state`, or none for the document, the
    /// selection and a mask of either. Throws EditError: noActiveLayer,
    /// layerNotFound or layerNamedNotFound. Reads the state only.
    std::optional<LayerID> resolve(const DocumentState& state) const;

    /// How a recording refers to `layer`: by name when `preferName` (or when it
    /// lies inside a group), otherwise as the active layer or by its position
    /// from the top. A layer that is not in the document gives `activeLayer`.
    static RecordedTarget reference(const LayerID& layer, const DocumentState& state, bool preferName);

    /// The target a Photoshop reference stands for, read from its last link;
    /// none for no reference, no links, or a form without a counterpart.
    static std::optional<RecordedTarget> fromForeign(const ForeignReference* reference);
    /// A short text of a Photoshop reference's last link for reason texts;
    /// "—" for no reference or no links.
    static std::string foreignDescription(const ForeignReference* reference);
    /// The Photoshop classes that name a layer.
    static const std::unordered_set<std::string>& foreignLayerClasses();

    /// Names compare by Unicode canonical equivalence, case-sensitively.
    bool operator==(const RecordedTarget& other) const;
    std::size_t hash() const;

private:
    explicit RecordedTarget(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::activeLayer;
    std::string name_;
    std::int64_t offset_ = 0;
    std::shared_ptr<const RecordedTarget> nested_;
};

/// Whether `name` is a name the background layer goes by ("Background",
/// "Hintergrund" or the localized "layer.background").
bool isBackgroundLayerName(const std::string& name);

void to_json(nlohmann::json& j, const RecordedTarget& v);
/// Throws DecodingError (with its coding path) on a malformed target, a union
/// object without exactly one case key, or masks nested too deeply.
void from_json(const nlohmann::json& j, RecordedTarget& v);

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::RecordedTarget> {
    std::size_t operator()(const tavrin::core::RecordedTarget& v) const noexcept { return v.hash(); }
};
