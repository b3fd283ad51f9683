// The snap engine as the user's settings configure it.
#include "Core/Model/SnapEngine.h"
#include "Core/Settings/Settings.h"

#include <algorithm>
#include <cmath>

namespace tavrin::core {

SnapEngine SnapEngine::fromSettings(SettingsStore& settings, const DocumentState& state, double pointsPerPixel,
                                    SnapTargets restrictedTo, const Edges& layerEdges)
{
    SnapEngine engine;
    SnapTargets targets = restrictedTo.intersection(settings.get(CoreSettings::snapTargets));
    const bool extras = settings.get(CoreSettings::showExtras);
    if (!(extras && settings.get(CoreSettings::showGuides))) targets = targets.removing(SnapTargets::guides());
    if (!(extras && settings.get(CoreSettings::showGrid))) {
        targets = targets.removing(SnapTargets::grid());
        engine.gridSpacing = 0;
    } else {
        const double spacing = settings.get(CoreSettings::gridSpacing);
        engine.gridSpacing = std::isfinite(spacing) && spacing > 0 ? spacing : 0;
    }
    engine.gridSubdivisions = std::clamp<std::int64_t>(settings.get(CoreSettings::gridSubdivisions), 1, 1000);
    engine.isEnabled = settings.get(CoreSettings::snapEnabled);
    engine.targets = targets;
    engine.toleranceInViewPoints = defaultToleranceInViewPoints;
    engine.zoom = pointsPerPixel;
    engine.guides = state.guides;
    engine.canvas = PixelRect(0, 0, state.canvas.size.width, state.canvas.size.height);
    engine.layerEdgesX = layerEdges.x;
    engine.layerEdgesY = layerEdges.y;
    return engine;
}

} // namespace tavrin::core
