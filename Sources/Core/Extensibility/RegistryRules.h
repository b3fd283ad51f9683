#pragma once
// The rules the registry's validation applies that are not storage: the
// shortcuts the desktop keeps for itself, the single keys the canvas keeps,
// and the record of one validation finding.
//
// Thread safety: the two sets are built once, on first use from any thread,
// and never change. RegistryIssue is a plain value.
#include "Core/Extensibility/ShortcutKey.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace tavrin::core {

namespace ShortcutRules {

/// Shortcuts no command or panel may claim: the macOS system shortcuts
/// (hide, quit, settings, window cycling, screenshot, Spotlight and force-quit
/// keys, kept so that a package stays portable between desktops) and the Linux
/// desktops' own (window switching and
/// closing, the run dialog, virtual terminals, session keys and the Super key
/// bindings of GNOME and KDE).
const std::unordered_set<ShortcutKey>& systemReserved();
/// The texts `systemReserved` is parsed from, in order (the original list first).
const std::vector<std::string>& systemReservedTexts();

/// Single keys the canvas uses as commands; no tool group may take one: x, d, q, f, r, p.
const std::unordered_set<char32_t>& canvasReservedKeys();

} // namespace ShortcutRules

/// One finding of the registry's validation.
struct RegistryIssue {
    enum class Severity : std::uint8_t { error, warning };

    Severity severity = Severity::error;
    /// The finding as one line; also its printed form.
    std::string description;

    RegistryIssue(std::string description, Severity severity)
        : severity(severity), description(std::move(description)) {}

    bool operator==(const RegistryIssue&) const = default;
};

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::RegistryIssue> {
    std::size_t operator()(const tavrin::core::RegistryIssue& i) const noexcept
    {
        return std::hash<std::string>()(i.description) * 31 + std::size_t(i.severity);
    }
};
