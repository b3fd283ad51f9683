#include "Features/Transform/Operations/TransformTarget.h"

#include "Features/Transform/TransformStrings.h"

namespace tavrin::transform {

std::optional<TransformTarget> TransformTarget::current(const core::DocumentState& state)
{
    if (!state.activeLayerID) return std::nullopt;
    if (state.selection) return selection(*state.activeLayerID);
    return layer(*state.activeLayerID);
}

TransformError::TransformError(Kind kind) : core::Error(message(kind)), kind_(kind) {}

std::string TransformError::message(Kind kind)
{
    switch (kind) {
    case Kind::emptyLayer: return TransformStrings::s("transform.error.emptyLayer", "The selected layer is empty.");
    case Kind::notTransformable:
        return TransformStrings::s("transform.error.notTransformable", "This layer can’t be transformed.");
    case Kind::invalidSize:
        return TransformStrings::s("transform.error.invalidSize", "The size must be between 1 and 65,536 pixels.");
    }
    return {};
}

} // namespace tavrin::transform
