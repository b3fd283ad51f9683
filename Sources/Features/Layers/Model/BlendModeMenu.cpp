#include "Features/Layers/Model/BlendModeMenu.h"

#include <unordered_map>

namespace tavrin::layers::BlendModeMenu {

std::vector<std::vector<core::LayerBlendMode>> sections(bool forGroup)
{
    // The core keeps the offered modes and their sections with the modes.
    return core::blendModeMenuSections(forGroup);
}

const std::string& title(core::LayerBlendMode mode)
{
    static std::unordered_map<core::LayerBlendMode, std::string> titleCache;
    auto it = titleCache.find(mode);
    if (it == titleCache.end()) it = titleCache.emplace(mode, core::title(mode).resolved()).first;
    return it->second;
}

} // namespace tavrin::layers::BlendModeMenu
