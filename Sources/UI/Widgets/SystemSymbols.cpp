#include "UI/Widgets/SystemSymbols.h"

#include <algorithm>

namespace tavrin::ui::SystemSymbols {

namespace {

Entry symbolEntry(const char* symbol, const char* themeName)
{
    return {symbol, QString::fromLatin1(themeName), QStringLiteral(":/Symbols/") + QLatin1String(symbol) +
                                                        QStringLiteral(".svg")};
}

} // namespace

const std::vector<Entry>& table()
{
    // The standard freedesktop icon names where one exists,
    // otherwise the names the common themes (Breeze, Adwaita) agree on.
    static const std::vector<Entry> all = {
        // tools
        symbolEntry("hand.raised", "transform-browse"),
        symbolEntry("magnifyingglass", "zoom-in"),
        symbolEntry("paintbrush", "draw-brush"),
        symbolEntry("paintbrush.pointed", "draw-brush"),
        symbolEntry("paintbrush.fill", "color-fill"),
        symbolEntry("eraser", "draw-eraser"),
        symbolEntry("pencil", "draw-freehand"),
        symbolEntry("lasso", "edit-select-lasso"),
        symbolEntry("rectangle.dashed", "select-rectangular"),
        symbolEntry("textformat", "draw-text"),
        symbolEntry("eyedropper", "color-picker"),
        symbolEntry("eyedropper.full", "color-picker-black"),
        symbolEntry("eyedropper.halffull", "color-picker-grey"),
        symbolEntry("crop", "transform-crop"),
        symbolEntry("arrow.up.and.down.and.arrow.left.and.right", "transform-move"),
        symbolEntry("drop", "color-fill"),
        symbolEntry("drop.halffull", "color-fill"),
        symbolEntry("square.lefthalf.filled", "color-gradient"),
        symbolEntry("wand.and.stars", "tool-magic-wand"),
        symbolEntry("wand.and.rays", "tool-magic-wand"),
        symbolEntry("pentagon", "draw-polygon"),
        // window chrome
        symbolEntry("sparkles", "starred"),
        symbolEntry("sidebar.right", "sidebar-show-right"),
        symbolEntry("gearshape", "preferences-system"),
        symbolEntry("xmark.circle.fill", "process-stop"),
        symbolEntry("chevron.right", "go-next"),
        symbolEntry("chevron.down", "go-down"),
        symbolEntry("arrowtriangle.right.fill", "media-playback-start"),
        symbolEntry("arrow.triangle.swap", "object-flip-horizontal"),
        symbolEntry("circle.lefthalf.filled", "color-management"),
        symbolEntry("circle.dashed", "edit-select-none"),
        symbolEntry("circle.dashed.inset.filled", "edit-select-all"),
        // history steps and messages
        symbolEntry("scissors", "edit-cut"),
        symbolEntry("doc.on.clipboard", "edit-paste"),
        symbolEntry("square", "draw-rectangle"),
        symbolEntry("square.on.square", "edit-copy"),
        symbolEntry("square.on.square.dashed", "edit-select-invert"),
        symbolEntry("plus.square.on.square", "edit-select-add"),
        symbolEntry("square.on.square.intersection.dashed", "edit-select-intersect"),
        symbolEntry("plus.square", "list-add"),
        symbolEntry("minus.square", "list-remove"),
        symbolEntry("photo.badge.plus", "insert-image"),
        symbolEntry("clock.arrow.circlepath", "document-revert"),
        symbolEntry("exclamationmark.triangle.fill", "dialog-warning"),
        // shapes and text options
        symbolEntry("rectangle", "draw-rectangle"),
        symbolEntry("circle", "draw-ellipse"),
        symbolEntry("line.diagonal", "draw-line"),
        symbolEntry("arrow.counterclockwise", "edit-undo"),
        symbolEntry("xmark", "dialog-cancel"),
        symbolEntry("checkmark", "dialog-ok"),
        symbolEntry("text.alignleft", "format-justify-left"),
        symbolEntry("text.aligncenter", "format-justify-center"),
        symbolEntry("text.alignright", "format-justify-right"),
        symbolEntry("character", "insert-text"),
        symbolEntry("arrow.up.and.down.text.horizontal", "format-line-spacing-normal"),
        // paint option bars and commands
        symbolEntry("circle.fill", "draw-circle"),
        symbolEntry("pencil.tip", "draw-freehand"),
        symbolEntry("squareshape.split.3x3", "view-grid"),
        // preset pickers and panels
        symbolEntry("square.grid.3x3", "view-grid"),
        symbolEntry("square.grid.3x3.fill", "view-grid"),
        symbolEntry("square.and.arrow.down", "document-import"),
        symbolEntry("checkmark.circle.fill", "emblem-default"),
        symbolEntry("paintbrush.pointed.fill", "draw-brush"),
        symbolEntry("swatchpalette.fill", "color-management"),
        // transform option bars
        symbolEntry("arrow.left.arrow.right", "object-flip-horizontal"),
        symbolEntry("level", "object-rotate-right"),
        symbolEntry("square.dashed", "select-rectangular"),
        symbolEntry("align.horizontal.left", "align-horizontal-left"),
        symbolEntry("align.horizontal.center", "align-horizontal-center"),
        symbolEntry("align.horizontal.right", "align-horizontal-right"),
        symbolEntry("align.vertical.top", "align-vertical-top"),
        symbolEntry("align.vertical.center", "align-vertical-center"),
        symbolEntry("align.vertical.bottom", "align-vertical-bottom"),
        symbolEntry("dot.squareshape.split.2x2", "transform-move"),
        symbolEntry("link", "insert-link"),
        symbolEntry("link.badge.plus", "remove-link"),
        // the layers panel's rows
        symbolEntry("eye", "view-visible"),
        symbolEntry("eye.slash", "view-hidden"),
        symbolEntry("arrow.turn.left.down", "go-down"),
        symbolEntry("lock", "object-locked"),
        symbolEntry("exclamationmark.triangle", "dialog-warning"),
        symbolEntry("fx", "draw-star"),
        symbolEntry("photo", "image-x-generic"),
        symbolEntry("folder", "folder"),
        symbolEntry("square.3.layers.3d", "layer-visible-on"),
        // the effects menus and the layer style window
        symbolEntry("sun.max", "weather-clear"),
        symbolEntry("chart.bar.xaxis", "view-statistics"),
        symbolEntry("point.topleft.down.to.point.bottomright.curvepath", "draw-bezier-curves"),
        symbolEntry("plusminus.circle", "adjustlevels"),
        symbolEntry("paintpalette", "color-management"),
        symbolEntry("thermometer.sun", "temperature-normal"),
        symbolEntry("slider.horizontal.3", "configure"),
        symbolEntry("camera.filters", "color-fill"),
        symbolEntry("circle.righthalf.filled.inverse", "edit-select-invert"),
        symbolEntry("circle.lefthalf.striped.horizontal", "adjustcurves"),
        symbolEntry("circle.lefthalf.striped.horizontal.inverse", "color-gradient"),
        symbolEntry("circle.dotted", "color-mode-black-white"),
        symbolEntry("square.stack.3d.down.right", "layer-visible-on"),
        symbolEntry("circle.righthalf.filled", "contrast"),
        symbolEntry("wand.and.stars.inverse", "tool-magic-wand"),
        symbolEntry("shadow", "shadow"),
        symbolEntry("arrow.clockwise", "view-refresh"),
        symbolEntry("checkerboard.rectangle", "object-locked"),
        // the layers panel's footer and the commands that share its pictures
        symbolEntry("square.dashed.inset.filled", "edit-select-all"),
        symbolEntry("trash", "edit-delete"),
        // layer commands: order, fills, styles, labels, masks and layer selection
        symbolEntry("chevron.up", "go-up"),
        symbolEntry("arrow.up.arrow.down", "view-sort"),
        symbolEntry("square.fill", "color-fill"),
        symbolEntry("square.righthalf.filled", "color-gradient"),
        symbolEntry("doc.on.doc", "edit-copy"),
        symbolEntry("tag", "tag"),
        symbolEntry("selection.pin.in.out", "edit-select"),
        symbolEntry("square.3.layers.3d.slash", "edit-select-none"),
        symbolEntry("square.stack.3d.up", "document-import"),
        // file, snapshot, guide, selection, paint, text and transform commands
        symbolEntry("square.and.arrow.up", "document-export"),
        symbolEntry("square.and.arrow.up.on.square", "document-export"),
        symbolEntry("camera", "camera-photo"),
        symbolEntry("ruler", "measure"),
        symbolEntry("checkmark.rectangle", "edit-select-all"),
        symbolEntry("drop.fill", "color-fill"),
        symbolEntry("squareshape.dashed.squareshape", "format-stroke-color"),
        symbolEntry("arrow.triangle.2.circlepath", "exchange-positions"),
        symbolEntry("character.cursor.ibeam", "insert-text"),
        symbolEntry("arrow.up.left.and.arrow.down.right", "zoom-fit-best"),
        symbolEntry("arrow.down.left.and.arrow.up.right", "transform-scale"),
        symbolEntry("arrow.up.left.and.down.right.and.arrow.up.right.and.down.left", "transform-scale"),
        symbolEntry("rotate.right", "object-rotate-right"),
        symbolEntry("aspectratio", "transform-scale"),
        // recorded actions' steps
        symbolEntry("arrow.uturn.backward", "edit-undo"),
        symbolEntry("exclamationmark.bubble", "dialog-information"),
        // a tool whose own symbol is unknown still shows a picture
        symbolEntry("tool.generic", "applications-graphics"),
    };
    return all;
}

std::optional<Entry> lookup(std::string_view symbol)
{
    const auto& all = table();
    const auto found = std::find_if(all.begin(), all.end(), [&](const Entry& e) { return e.symbol == symbol; });
    if (found == all.end()) return std::nullopt;
    return *found;
}

bool fromTheme(std::string_view symbol)
{
    const auto found = lookup(symbol);
    return found && QIcon::hasThemeIcon(found->themeName);
}

QIcon icon(std::string_view symbol)
{
    const auto found = lookup(symbol);
    if (!found) return {};
    if (QIcon::hasThemeIcon(found->themeName)) return QIcon::fromTheme(found->themeName);
    return QIcon(found->fallback);
}

} // namespace tavrin::ui::SystemSymbols
