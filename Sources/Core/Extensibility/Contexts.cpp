#include "Core/Extensibility/Contexts.h"

namespace tavrin::core {

Task<std::optional<RGBAColor>> EditorContext::pickColorFromCanvas(const CompositeSource&)
{
    co_return co_await pickColorFromCanvas();
}

} // namespace tavrin::core
