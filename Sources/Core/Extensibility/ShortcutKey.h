#pragma once
// A keyboard shortcut: one key and the modifier keys held with it. Commands,
// panels and recorded actions carry one; the menus take the key and the
// modifiers directly, and the registry's validation compares shortcuts.
//
// Packages write shortcuts as short texts ("cmd+o", "shift+cmd+s") and parse
// them with `parsing`; `description` prints the same form. The modifier words
// are the program's own: "cmd" is the primary shortcut modifier, which is Ctrl
// on this desktop, "alt" is Alt, "ctrl" is the Meta (Super) key and "shift"
// is Shift. What the user sees is `displayText`, the desktop's own form
// ("Ctrl+Shift+S").
//
// Thread safety: a plain value; copy and read on any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QKeyEvent;

namespace tavrin::core {

/// The modifier keys of input events and shortcuts, as bits.
using ModifierFlags = std::uint64_t;

namespace Modifier {
/// Caps Lock is on; input events only, never part of a shortcut.
inline constexpr ModifierFlags capsLock = 0x10000;
inline constexpr ModifierFlags shift = 0x20000;
/// The Meta (Super) key.
inline constexpr ModifierFlags control = 0x40000;
/// The Alt key.
inline constexpr ModifierFlags option = 0x80000;
/// The primary shortcut modifier: Ctrl.
inline constexpr ModifierFlags command = 0x100000;
/// The four modifiers a shortcut may hold.
inline constexpr ModifierFlags shortcutMask = 0x1E0000;
} // namespace Modifier

struct ShortcutKey {
    /// The key as a menu takes it: the character it types, in lower case, or
    /// one of the special key strings below.
    std::string key;
    /// Modifier bits, restricted to the four of `Modifier::shortcutMask`.
    ModifierFlags modifiers = 0;

    ShortcutKey() = default;
    /// Stores `key` unchanged and the modifiers masked.
    ShortcutKey(std::string key, ModifierFlags modifiers);

    /// The key strings of keys that type no printable character. Tab, Space
    /// and Escape use their own characters (U+0009, U+0020, U+001B).
    struct Special {
        static const std::string backspace;      ///< U+0008
        static const std::string forwardDelete;  ///< U+F728
        /// U+F703 + n: 1 gives F1 (U+F704), 20 gives F20 (U+F717).
        static std::string function(int n);
    };

    /// Reads the text form ("alt+shift+cmd+s", "cmd++", "ctrl+F2"); nullopt
    /// for anything else (unknown modifier word, empty piece, empty key).
    static std::optional<ShortcutKey> parsing(std::string_view text);
    /// The shortcut of a key press or release: the key without the effect of
    /// the modifiers, in lower case, with the modifiers held; nullopt for
    /// other events and for keys that type nothing.
    static std::optional<ShortcutKey> fromKeyEvent(const QKeyEvent& event);
    /// The same from a Qt key code (Qt::Key) and Qt keyboard modifiers.
    static std::optional<ShortcutKey> fromQtKey(int qtKey, int qtModifiers);

    /// The text form: "ctrl", "alt", "shift", "cmd" for the modifiers present,
    /// in this order, then the key name, joined by "+".
    std::string description() const;
    /// "Backspace", "Delete", "Tab", "Space", "Esc", "F1" … "F20", otherwise
    /// the key in lower case.
    static std::string keyName(const std::string& key);

    /// The shortcut as the desktop shows it, in Qt's order of modifiers
    /// ("Ctrl+Shift+S", "Ctrl++", "Alt+F4", "Meta+L").
    std::string displayText() const;
    /// The Qt key combination (modifiers | key) for menus and actions; nullopt
    /// when the key has no Qt key code (a key of several characters).
    std::optional<int> qtKeyCombination() const;

    bool operator==(const ShortcutKey&) const = default;
};

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::ShortcutKey> {
    std::size_t operator()(const tavrin::core::ShortcutKey& k) const noexcept
    {
        const std::size_t h = std::hash<std::string>()(k.key);
        return h ^ (std::hash<std::uint64_t>()(k.modifiers) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};
