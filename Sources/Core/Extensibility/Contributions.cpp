#include "Core/Extensibility/Contributions.h"

#include "Core/Extensibility/WellKnownID.h"

namespace tavrin::core {

std::string MenuSectionID::menuPath() const
{
    return std::string(PackagePrefix::firstPiece(rawValue, '#'));
}

std::string CommandDescriptor::menuTitle(CommandContext& context) const
{
    if (dynamicTitle)
        if (auto text = dynamicTitle(context)) return *text;
    return title.resolved();
}

void PanelWindowHandle::close()
{
    if (isClosed_) return;
    isClosed_ = true;
    if (onClose_) onClose_();
}

} // namespace tavrin::core
