#include "Features/Transform/Actions/RecordedLayerOffset.h"

namespace tavrin::transform {

void to_json(core::Json& j, const RecordedLayerOffset& v)
{
    j = core::Json::object();
    j["dx"] = v.dx;
    j["dy"] = v.dy;
    j["unit"] = v.unit;
}

void from_json(const core::Json& j, RecordedLayerOffset& v)
{
    namespace J = core::json;
    v.dx = J::dbl(j, "dx");
    v.dy = J::dbl(j, "dy");
    v.unit = J::string(j, "unit");
}

} // namespace tavrin::transform
