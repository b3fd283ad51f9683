#pragma once
// What a transform acts on, and the errors of the transform library.
//
// A `TransformTarget` is either a whole layer (its colour pixels, its mask and,
// for a group, all its descendants) or the selected pixels of one layer (the
// selected part of its mask while the mask is the edit target).
//
// Thread safety: immutable values; share freely.
#include "Core/Model/DocumentState.h"
#include "Core/Support/Error.h"
#include "Core/Support/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace tavrin::transform {

class TransformTarget {
public:
    enum class Kind : std::uint8_t { layer = 0, selection = 1 };

    static TransformTarget layer(core::LayerID id) { return TransformTarget(Kind::layer, id); }
    static TransformTarget selection(core::LayerID id) { return TransformTarget(Kind::selection, id); }
    /// Nothing without an active layer; the selected pixels of the active
    /// layer when the document has a selection; otherwise the active layer.
    static std::optional<TransformTarget> current(const core::DocumentState& state);

    Kind kind() const { return kind_; }
    bool isSelection() const { return kind_ == Kind::selection; }
    const core::LayerID& layerID() const { return layerID_; }

    bool operator==(const TransformTarget&) const = default;

private:
    TransformTarget(Kind kind, core::LayerID id) : kind_(kind), layerID_(id) {}
    Kind kind_;
    core::LayerID layerID_;
};

/// The transform library's own failures, with messages from its string table.
class TransformError : public core::Error {
public:
    enum class Kind : std::uint8_t { emptyLayer, notTransformable, invalidSize };

    explicit TransformError(Kind kind);
    [[nodiscard]] static TransformError emptyLayer() { return TransformError(Kind::emptyLayer); }
    [[nodiscard]] static TransformError notTransformable() { return TransformError(Kind::notTransformable); }
    [[nodiscard]] static TransformError invalidSize() { return TransformError(Kind::invalidSize); }

    Kind kind() const { return kind_; }
    bool operator==(const TransformError& other) const { return kind_ == other.kind_; }

    /// The localized message of a kind.
    static std::string message(Kind kind);

private:
    Kind kind_;
};

} // namespace tavrin::transform

template <>
struct std::hash<tavrin::transform::TransformTarget> {
    std::size_t operator()(const tavrin::transform::TransformTarget& target) const noexcept
    {
        const std::size_t kind = std::size_t(target.kind());
        return (kind * 1000003u) ^ std::hash<tavrin::core::LayerID>{}(target.layerID());
    }
};

template <>
struct std::hash<tavrin::transform::TransformError> {
    std::size_t operator()(const tavrin::transform::TransformError& error) const noexcept
    {
        return std::size_t(error.kind());
    }
};
