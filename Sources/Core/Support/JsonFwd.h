#pragma once
// The name of the JSON value type without its definition, for headers that
// only declare coded forms (`to_json`/`from_json`). Their sources include
// Json.h for the strict coding helpers.
#include <nlohmann/json_fwd.hpp>

namespace tavrin::core {

using Json = nlohmann::json;

} // namespace tavrin::core
