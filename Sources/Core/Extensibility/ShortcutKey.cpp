#include "Core/Extensibility/ShortcutKey.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QString>

#include <charconv>
#include <vector>

namespace tavrin::core {

namespace {

constexpr char32_t functionBase = 0xF703;

std::string utf8(char32_t c)
{
    return QString::fromUcs4(&c, 1).toStdString();
}

std::string lowercased(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toLower().toStdString();
}

/// The single Unicode scalar of `key`, or nullopt when it holds none or several.
std::optional<char32_t> singleScalar(const std::string& key)
{
    const auto ucs4 = QString::fromStdString(key).toUcs4();
    if (ucs4.size() != 1) return std::nullopt;
    return char32_t(ucs4.front());
}

const std::string tab = "\t";
const std::string space = " ";
const std::string escape = "\x1b";

} // namespace

const std::string ShortcutKey::Special::backspace = "\b";
const std::string ShortcutKey::Special::forwardDelete = utf8(0xF728);

std::string ShortcutKey::Special::function(int n)
{
    return utf8(char32_t(functionBase + char32_t(n)));
}

ShortcutKey::ShortcutKey(std::string key, ModifierFlags modifiers)
    : key(std::move(key)), modifiers(modifiers & Modifier::shortcutMask)
{
}

std::optional<ShortcutKey> ShortcutKey::parsing(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto plus = text.find('+', start);
        if (plus == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, plus - start));
        start = plus + 1;
    }
    // "cmd++" is Command with the plus key: the split left two empty pieces.
    if (text.size() >= 2 && text.ends_with("++")) {
        pieces.pop_back();
        pieces.pop_back();
        pieces.push_back("+");
    }
    if (pieces.empty()) return std::nullopt;
    const std::string_view keyText = pieces.back();
    if (keyText.empty()) return std::nullopt;

    ModifierFlags flags = 0;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        const std::string word = lowercased(pieces[i]);
        if (word == "cmd")
            flags |= Modifier::command;
        else if (word == "shift")
            flags |= Modifier::shift;
        else if (word == "alt" || word == "opt" || word == "option")
            flags |= Modifier::option;
        else if (word == "ctrl" || word == "control")
            flags |= Modifier::control;
        else
            return std::nullopt;
    }

    std::string key;
    if (keyText == "Backspace")
        key = Special::backspace;
    else if (keyText == "Delete")
        key = Special::forwardDelete;
    else if (keyText == "Tab")
        key = tab;
    else if (keyText == "Space")
        key = space;
    else if (keyText == "Esc")
        key = escape;
    else {
        int n = 0;
        const char* first = keyText.data() + 1;
        const char* last = keyText.data() + keyText.size();
        bool isFunction = keyText.size() >= 2 && keyText.front() == 'F';
        if (isFunction) {
            for (const char* p = first; p != last; ++p)
                if (*p < '0' || *p > '9') isFunction = false;
        }
        if (isFunction) {
            // Long digit runs overflow; those are no function keys.
            const auto [end, error] = std::from_chars(first, last, n);
            isFunction = error == std::errc() && end == last && n >= 1 && n <= 20;
        }
        key = isFunction ? Special::function(n) : lowercased(keyText);
    }
    return ShortcutKey(std::move(key), flags);
}

std::string ShortcutKey::keyName(const std::string& key)
{
    if (key == Special::backspace) return "Backspace";
    if (key == Special::forwardDelete) return "Delete";
    if (key == tab) return "Tab";
    if (key == space) return "Space";
    if (key == escape) return "Esc";
    if (const auto c = singleScalar(key); c && *c >= functionBase + 1 && *c <= functionBase + 20)
        return "F" + std::to_string(*c - functionBase);
    return lowercased(key);
}

std::string ShortcutKey::description() const
{
    std::string text;
    if (modifiers & Modifier::control) text += "ctrl+";
    if (modifiers & Modifier::option) text += "alt+";
    if (modifiers & Modifier::shift) text += "shift+";
    if (modifiers & Modifier::command) text += "cmd+";
    return text + keyName(key);
}

namespace {

int qtModifiersOf(ModifierFlags flags)
{
    int m = 0;
    if (flags & Modifier::command) m |= Qt::ControlModifier;
    if (flags & Modifier::option) m |= Qt::AltModifier;
    if (flags & Modifier::shift) m |= Qt::ShiftModifier;
    if (flags & Modifier::control) m |= Qt::MetaModifier;
    return m;
}

ModifierFlags flagsOfQt(int qt)
{
    ModifierFlags flags = 0;
    if (qt & Qt::ControlModifier) flags |= Modifier::command;
    if (qt & Qt::AltModifier) flags |= Modifier::option;
    if (qt & Qt::ShiftModifier) flags |= Modifier::shift;
    if (qt & Qt::MetaModifier) flags |= Modifier::control;
    return flags;
}

std::optional<int> qtKeyOf(const std::string& key)
{
    if (key == ShortcutKey::Special::backspace) return Qt::Key_Backspace;
    if (key == ShortcutKey::Special::forwardDelete) return Qt::Key_Delete;
    if (key == tab) return Qt::Key_Tab;
    if (key == space) return Qt::Key_Space;
    if (key == escape) return Qt::Key_Escape;
    const auto c = singleScalar(key);
    if (!c) return std::nullopt;
    if (*c >= functionBase + 1 && *c <= functionBase + 20) return Qt::Key_F1 + int(*c - functionBase - 1);
    if (*c < 0x20 || (*c >= 0xD800 && *c < 0xE000) || *c > 0xFFFF) return std::nullopt;
    // Qt's codes of printable keys are the upper-case characters.
    return int(QChar::toUpper(*c));
}

} // namespace

std::optional<int> ShortcutKey::qtKeyCombination() const
{
    const auto qtKey = qtKeyOf(key);
    if (!qtKey) return std::nullopt;
    return *qtKey | qtModifiersOf(modifiers);
}

std::string ShortcutKey::displayText() const
{
    if (const auto combination = qtKeyCombination())
        return QKeySequence(*combination).toString(QKeySequence::PortableText).toStdString();
    // A key Qt has no code for: the modifier names in Qt's order, then the key.
    std::string text;
    if (modifiers & Modifier::command) text += "Ctrl+";
    if (modifiers & Modifier::option) text += "Alt+";
    if (modifiers & Modifier::shift) text += "Shift+";
    if (modifiers & Modifier::control) text += "Meta+";
    return text + QString::fromStdString(key).toUpper().toStdString();
}

std::optional<ShortcutKey> ShortcutKey::fromQtKey(int qtKey, int qtModifiers)
{
    std::string key;
    switch (qtKey) {
    case Qt::Key_Backspace: key = Special::backspace; break;
    case Qt::Key_Delete: key = Special::forwardDelete; break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: key = tab; break;
    case Qt::Key_Space: key = space; break;
    case Qt::Key_Escape: key = escape; break;
    default:
        if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F20) {
            key = Special::function(qtKey - Qt::Key_F1 + 1);
        } else if (qtKey > 0x20 && qtKey <= 0xFFFF && !(qtKey >= 0xD800 && qtKey < 0xE000)) {
            key = utf8(char32_t(QChar::toLower(char32_t(qtKey))));
        } else {
            return std::nullopt;  // modifier keys alone, cursor keys and the like
        }
    }
    return ShortcutKey(std::move(key), flagsOfQt(qtModifiers));
}

std::optional<ShortcutKey> ShortcutKey::fromKeyEvent(const QKeyEvent& event)
{
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease) return std::nullopt;
    return fromQtKey(event.key(), int(event.modifiers()));
}

} // namespace tavrin::core
