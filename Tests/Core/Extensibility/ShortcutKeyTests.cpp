#include "Core/Extensibility/RegistryRules.h"
#include "Core/Extensibility/ShortcutKey.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

using namespace tavrin::core;

namespace {
constexpr ModifierFlags cmd = Modifier::command, shift = Modifier::shift, alt = Modifier::option,
                        ctrl = Modifier::control;
}

TEST(ShortcutKey, TextFormsParseToOneShortcutAndPrintCanonically)
{
    struct Case {
        const char* text;
        std::string key;
        ModifierFlags modifiers;
        const char* printed;
    };
    const Case cases[] = {
        {"shift+cmd+x", "x", shift | cmd, "shift+cmd+x"},
        {"cmd+shift+x", "x", shift | cmd, "shift+cmd+x"},
        {"SHIFT+CMD+X", "x", shift | cmd, "shift+cmd+x"},
        {"shift+shift+cmd+x", "x", shift | cmd, "shift+cmd+x"},
        {"opt+x", "x", alt, "alt+x"},
        {"option+x", "x", alt, "alt+x"},
        {"control+x", "x", ctrl, "ctrl+x"},
        {"cmd++", "+", cmd, "cmd++"},
        {"cmd+S", "s", cmd, "cmd+s"},
        {"cmd+Tab", "\t", cmd, "cmd+Tab"},
        {"cmd+tab", "tab", cmd, "cmd+tab"},
        {"ctrl+F2", ShortcutKey::Special::function(2), ctrl, "ctrl+F2"},
        {"ctrl+f2", "f2", ctrl, "ctrl+f2"},
        {"F0", "f0", 0, "f0"},
        {"F21", "f21", 0, "f21"},
        {"F05", ShortcutKey::Special::function(5), 0, "F5"},
        {"alt+cmd+Esc", "\x1b", alt | cmd, "alt+cmd+Esc"},
        {"cmd+Backspace", "\b", cmd, "cmd+Backspace"},
        {"cmd+Delete", ShortcutKey::Special::forwardDelete, cmd, "cmd+Delete"},
        {"cmd+,", ",", cmd, "cmd+,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = ShortcutKey::parsing(c.text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->key, c.key);
        EXPECT_EQ(parsed->modifiers, c.modifiers);
        EXPECT_EQ(parsed->description(), c.printed);
        // Every printed form reads back to the same shortcut.
        EXPECT_EQ(ShortcutKey::parsing(parsed->description()), parsed);
    }
}

TEST(ShortcutKey, MalformedTextsFail)
{
    for (const char* text : {"command+x", "cmd+", "", "+", "cmd++x", "cmd + s", "hyper+x"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ShortcutKey::parsing(text));
    }
    // The bare plus key prints as "+", which does not parse back.
    EXPECT_EQ(ShortcutKey("+", 0).description(), "+");
}

TEST(ShortcutKey, ConstructorsMaskForeignModifierBits)
{
    const ShortcutKey key("s", cmd | 0x800000 /* function-key flag */ | 0x1);
    EXPECT_EQ(key.modifiers, cmd);
    EXPECT_EQ(key, ShortcutKey("s", cmd));
    EXPECT_NE(ShortcutKey("s", cmd), ShortcutKey("s", cmd | shift));
}

TEST(ShortcutKey, DisplayTextIsTheDesktopsForm)
{
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"shift+cmd+s", "Ctrl+Shift+S"}, {"cmd++", "Ctrl++"},     {"alt+shift+cmd+s", "Ctrl+Alt+Shift+S"},
        {"ctrl+F2", "Meta+F2"},          {"alt+cmd+Esc", "Ctrl+Alt+Esc"}, {"cmd+,", "Ctrl+,"},
        {"Space", "Space"},              {"cmd+Delete", "Ctrl+Del"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ShortcutKey::parsing(c.text)->displayText(), c.shown);
    }
}

TEST(ShortcutKey, KeyEventsGiveTheKeyWithoutModifierEffects)
{
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::ShiftModifier | Qt::ControlModifier, "S");
    EXPECT_EQ(ShortcutKey::fromKeyEvent(press), ShortcutKey("s", shift | cmd));
    const QKeyEvent function(QEvent::KeyRelease, Qt::Key_F5, Qt::MetaModifier);
    EXPECT_EQ(ShortcutKey::fromKeyEvent(function), ShortcutKey::parsing("ctrl+F5"));
    const QKeyEvent modifierOnly(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_FALSE(ShortcutKey::fromKeyEvent(modifierOnly));
    const QKeyEvent shortcutOverride(QEvent::ShortcutOverride, Qt::Key_S, Qt::ControlModifier, "s");
    EXPECT_FALSE(ShortcutKey::fromKeyEvent(shortcutOverride));
}

TEST(ShortcutRules, ReservedShortcutsMatchExactly)
{
    const auto& reserved = ShortcutRules::systemReserved();
    for (const char* text : {"cmd+h", "ctrl+F2", "cmd+Space", "cmd+q", "shift+cmd+?", "shift+cmd+/",
                             // The Linux desktop's own keys.
                             "alt+Tab", "alt+F4", "alt+cmd+Delete", "alt+cmd+F2", "ctrl+l", "ctrl+Space"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(reserved.contains(*ShortcutKey::parsing(text)));
    }
    for (const char* text : {"shift+cmd+h", "ctrl+F4", "cmd+s", "alt+F5", "shift+alt+F4"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(reserved.contains(*ShortcutKey::parsing(text)));
    }
    // Every text of the list parses, so nothing is silently dropped.
    EXPECT_EQ(reserved.size(), ShortcutRules::systemReservedTexts().size());
    EXPECT_EQ(ShortcutRules::canvasReservedKeys(), (std::unordered_set<char32_t>{U'x', U'd', U'q', U'f', U'r', U'p'}));
}

TEST(RegistryIssue, ComparesBothFields)
{
    EXPECT_EQ(RegistryIssue("a", RegistryIssue::Severity::error), RegistryIssue("a", RegistryIssue::Severity::error));
    EXPECT_NE(RegistryIssue("a", RegistryIssue::Severity::error), RegistryIssue("a", RegistryIssue::Severity::warning));
}
