#include "Core/Model/CursorModel.h"

#include <chrono>

namespace tavrin::core {

CursorModel::CursorModel()
    : clock([] {
          return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
      })
{
}

void CursorModel::update(std::optional<PointF> location, std::optional<RGBAColor> color, bool force)
{
    const double now = clock ? clock() : 0;
    if (!force && location && now - lastUpdate_ < minimumInterval) return;
    lastUpdate_ = now;
    documentLocation_.set(location);
    sampledColor_.set(color);
}

} // namespace tavrin::core
