#include "Features/Layers/Model/LayerNaming.h"

#include "Features/Layers/LayersStrings.h"

#include "Core/Support/Localized.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_set>

namespace tavrin::layers::LayerNaming {

namespace {
constexpr std::string_view namingPlaceholder = "%lld";
}

std::string layerPattern() { return LayersStrings::s("layers.name.layerNumbered", "Layer %lld"); }
std::string groupPattern() { return LayersStrings::s("layers.name.groupNumbered", "Group %lld"); }
std::string fillPattern() { return LayersStrings::s("layers.name.fillNumbered", "Color Fill %lld"); }
std::string gradientFillPattern() { return LayersStrings::s("layers.name.gradientFillNumbered", "Gradient Fill %lld"); }
std::string copyPattern() { return LayersStrings::s("layers.name.copy", "%@ copy"); }

std::optional<std::int64_t> number(std::string_view name, std::string_view pattern)
{
    const std::size_t at = pattern.find(namingPlaceholder);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view prefix = pattern.substr(0, at);
    const std::string_view suffix = pattern.substr(at + namingPlaceholder.size());
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return std::nullopt;
    const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (!std::all_of(middle.begin(), middle.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(middle.data(), middle.data() + middle.size(), value);
    if (error != std::errc() || end != middle.data() + middle.size()) return std::nullopt;
    return value;
}

std::string next(std::string_view pattern, const core::DocumentState& state)
{
    std::int64_t highest = 0;
    for (const core::LayerNode& node : state.allNodes()) {
        const std::optional<std::int64_t> n = number(node.name, pattern);
        // The largest 64-bit number has no successor: such a name is passed
        // over, as a number beyond the range is, instead of overflowing.
        if (n && *n < std::numeric_limits<std::int64_t>::max()) highest = std::max(highest, *n);
    }
    return core::formatted(pattern, {highest + 1});
}

std::string copyName(std::string_view name, const core::DocumentState& state)
{
    const std::string base = core::formatted(copyPattern(), {name});
    std::unordered_set<std::string> names;
    for (const core::LayerNode& node : state.allNodes()) names.insert(node.name);
    if (!names.contains(base)) return base;
    for (std::int64_t n = 2;; ++n) {
        std::string candidate = base + " " + std::to_string(n);
        if (!names.contains(candidate)) return candidate;
    }
}

} // namespace tavrin::layers::LayerNaming
