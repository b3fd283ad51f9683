#pragma once
// The four colour commands that exist only as steps of recorded actions: set
// the foreground colour, set the background colour, reset both to black and
// white, and exchange them. They are never enabled, sit in no menu and their
// perform does nothing; an imported Photoshop colour step becomes one of them.
// Their replays change only the player's colour state, never the document.
//
// Thread safety: main thread only; the record is a plain value.
#include "Core/Color/Color.h"
#include "Core/Support/Json.h"

#include <string_view>

namespace tavrin::core {
class FeatureRegistry;
} // namespace tavrin::core

namespace tavrin::paint {

/// The parameters of the two set-colour steps; "color" required, used as stored.
struct RecordedColorChange {
    core::RGBAColor color = core::RGBAColor::black;
    bool operator==(const RecordedColorChange&) const = default;
};
void to_json(core::Json& j, const RecordedColorChange& v);
void from_json(const core::Json& j, RecordedColorChange& v);

namespace ColorCommands {

inline constexpr std::string_view setForegroundID = "paint.setForegroundColor";
inline constexpr std::string_view setBackgroundID = "paint.setBackgroundColor";
inline constexpr std::string_view resetID = "paint.resetColors";
inline constexpr std::string_view exchangeID = "paint.exchangeColors";

/// The four commands in that order; no menu placement, no shortcut.
void registerIn(core::FeatureRegistry& registry);

} // namespace ColorCommands

} // namespace tavrin::paint
