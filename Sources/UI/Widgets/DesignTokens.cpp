#include "UI/Widgets/DesignTokens.h"

#include <QApplication>
#include <QPalette>

#include <array>
#include <utility>

namespace tavrin::ui::DesignTokens {

namespace {

// The catalogue: a dark interface in which the document's own colours stand
// out. Text greys step down in contrast from primary to tertiary.
struct Entry {
    std::string_view name;
    QRgb value;
};

constexpr std::array<Entry, 13> kCatalogue{{
    {"surface.chrome", qRgb(0x2B, 0x2B, 0x2D)},
    {"surface.panel", qRgb(0x32, 0x32, 0x35)},
    {"surface.panelHeader", qRgb(0x3A, 0x3A, 0x3E)},
    {"surface.raised", qRgb(0x44, 0x44, 0x48)},
    {"surface.input", qRgb(0x1F, 0x1F, 0x21)},
    {"surface.hover", qRgb(0x4A, 0x4A, 0x50)},
    {"surface.toolSelected", qRgb(0x2F, 0x5F, 0xA8)},
    {"text.primary", qRgb(0xEC, 0xEC, 0xEE)},
    {"text.secondary", qRgb(0xB4, 0xB4, 0xBA)},
    {"text.tertiary", qRgb(0x84, 0x84, 0x8A)},
    {"border.separator", qRgb(0x17, 0x17, 0x19)},
    {"border.control", qRgb(0x5A, 0x5A, 0x60)},
    {"canvas.pasteboard", qRgb(0x1F, 0x1F, 0x1F)},
}};

} // namespace

QColor color(std::string_view name)
{
    for (const Entry& e : kCatalogue)
        if (e.name == name) return QColor(e.value);
    return {};
}

QColor nsColor(std::string_view name)
{
    QColor c = color(name);
    if (c.isValid()) return c;
    return QApplication::palette().color(QPalette::Window);
}

QColor surfaceChrome() { return color("surface.chrome"); }
QColor surfacePanel() { return color("surface.panel"); }
QColor surfacePanelHeader() { return color("surface.panelHeader"); }
QColor surfaceRaised() { return color("surface.raised"); }
QColor surfaceInput() { return color("surface.input"); }
QColor surfaceHover() { return color("surface.hover"); }
QColor surfaceToolSelected() { return color("surface.toolSelected"); }
QColor textPrimary() { return color("text.primary"); }
QColor textSecondary() { return color("text.secondary"); }
QColor textTertiary() { return color("text.tertiary"); }
QColor borderSeparator() { return color("border.separator"); }
QColor borderControl() { return color("border.control"); }
QColor canvasPasteboard() { return color("canvas.pasteboard"); }

} // namespace tavrin::ui::DesignTokens
