#include "Core/Extensibility/RegistryRules.h"

#include <vector>

namespace tavrin::core::ShortcutRules {

const std::vector<std::string>& systemReservedTexts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t{
            "cmd+h", "alt+cmd+h", "cmd+q", "cmd+,", "cmd+Tab", "cmd+`", "cmd+Space", "alt+cmd+Space",
            "ctrl+cmd+Space", "ctrl+cmd+q", "ctrl+cmd+f", "ctrl+cmd+d", "shift+cmd+?", "shift+cmd+/",
            "shift+cmd+3", "shift+cmd+4", "shift+cmd+5", "alt+cmd+d", "alt+cmd+Esc", "ctrl+F2", "ctrl+F3",
            "ctrl+F5", "ctrl+cmd+m",
            // The Linux desktops (GNOME, KDE, Xfce). Alt: window switching,
            // closing, the window menu and the run dialog.
            "alt+Tab", "alt+shift+Tab", "alt+`", "alt+shift+`", "alt+Esc", "alt+Space", "alt+F1", "alt+F2",
            "alt+F3", "alt+F4", "alt+F7", "alt+F8", "alt+F10",
            // Ctrl+Alt: log out, kill the display server, terminal, lock.
            "alt+cmd+Delete", "alt+cmd+Backspace", "alt+cmd+t", "alt+cmd+l",
            // Super (the program's "ctrl"): overview, launcher, input sources,
            // show desktop, lock, notifications, window tiling.
            "ctrl+Tab", "ctrl+shift+Tab", "ctrl+Space", "ctrl+shift+Space", "ctrl+a", "ctrl+d", "ctrl+e",
            "ctrl+h", "ctrl+l", "ctrl+m", "ctrl+n", "ctrl+p", "ctrl+s", "ctrl+v",
        };
        // Ctrl+Alt+F1 … F12 switch to the virtual terminals; Super+1 … 9 start
        // the dock's applications.
        for (int n = 1; n <= 12; ++n) t.push_back("alt+cmd+F" + std::to_string(n));
        for (int n = 1; n <= 9; ++n) t.push_back("ctrl+" + std::to_string(n));
        return t;
    }();
    return texts;
}

const std::unordered_set<ShortcutKey>& systemReserved()
{
    static const std::unordered_set<ShortcutKey> set = [] {
        std::unordered_set<ShortcutKey> s;
        for (const auto& text : systemReservedTexts())
            if (auto key = ShortcutKey::parsing(text)) s.insert(std::move(*key));
        return s;
    }();
    return set;
}

const std::unordered_set<char32_t>& canvasReservedKeys()
{
    static const std::unordered_set<char32_t> set{U'x', U'd', U'q', U'f', U'r', U'p'};
    return set;
}

} // namespace tavrin::core::ShortcutRules
