#pragma once
// Which blend modes a blend-mode menu offers, in which order and sections,
// and the title of each mode. The layers panel's pop-up and the blend-mode
// picker of the layer dialogs build their menus from it, a separator between
// consecutive sections. Fifteen modes are offered (pass-through in addition
// for groups); the others remain valid modes of layers but are not offered.
//
// Thread safety: main thread only (the title cache has no lock).
#include "Core/Model/Layers.h"

#include <string>
#include <vector>

namespace tavrin::layers::BlendModeMenu {

/// Six sections: normal; darken, multiply, colour burn; lighten, screen,
/// colour dodge; overlay, soft light, hard light; difference; hue, saturation,
/// colour, luminosity. For a group the first begins with pass-through.
std::vector<std::vector<core::LayerBlendMode>> sections(bool forGroup);

/// The mode's title, resolved in the current language on first request and
/// kept for the rest of the run.
const std::string& title(core::LayerBlendMode mode);

} // namespace tavrin::layers::BlendModeMenu
