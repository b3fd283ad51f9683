#include "Core/Extensibility/MenuSkeleton.h"

namespace tavrin::core::MenuSkeleton {

namespace {

LocalizedString title(const char* key, const char* english)
{
    return CoreStrings::r(key, english);
}

Submenu submenu(std::string id, const char* english, std::int64_t order, std::vector<std::string> sections)
{
    std::string key = "menu." + id;
    for (char& c : key)
        if (c == '/') c = '.';
    return Submenu{std::move(id), CoreStrings::r(key, english), order, std::move(sections)};
}

Menu menu(std::string id, LocalizedString menuTitle,
          std::vector<std::pair<std::string, std::vector<Submenu>>> sections,
          std::vector<std::pair<std::string, LocalizedString>> headers = {})
{
    Menu m{id, std::move(menuTitle), {}};
    for (auto& [name, subs] : sections) {
        Section section{id, name, std::nullopt, std::move(subs)};
        for (const auto& [headed, header] : headers)
            if (headed == name) section.header = header;
        m.sections.push_back(std::move(section));
    }
    return m;
}

} // namespace

const std::vector<Menu>& menus()
{
    static const std::vector<Menu> all = [] {
        using S = std::vector<Submenu>;
        std::vector<Menu> m;
        m.push_back(menu("file", title("menu.file", "File"),
                         {{"new", {}},
                          {"close", {}},
                          {"save", {}},
                          {"export", S{submenu("file/export", "Export", 10, {"main"})}},
                          {"share", {}}}));
        m.push_back(menu("edit", title("menu.edit", "Edit"),
                         {{"undo", {}},
                          {"clipboard", S{submenu("edit/pasteSpecial", "Paste Special", 45, {"main"})}},
                          {"fill", {}},
                          {"transform", S{submenu("edit/transform", "Transform", 20,
                                                  {"again", "scaleRotate", "rotate", "flip"})}}}));
        m.push_back(menu("image", title("menu.image", "Image"),
                         {{"adjust", S{submenu("image/adjustments", "Adjustments", 10, {"tone", "color", "other"})}},
                          {"auto", {}},
                          {"size", S{submenu("image/rotation", "Image Rotation", 30, {"rotate", "flip"})}},
                          {"crop", {}}}));
        m.push_back(menu(
            "layer", title("menu.layer", "Layer"),
            {{"new", S{submenu("layer/new", "New", 10, {"main"})}},
             {"adjustment", S{submenu("layer/newAdjustment", "New Adjustment Layer", 10, {"tone", "color", "other"}),
                              submenu("layer/newFill", "New Fill Layer", 20, {"main"})}},
             {"style", S{submenu("layer/style", "Layer Style", 10, {"main"})}},
             {"mask", S{submenu("layer/mask", "Layer Mask", 10, {"reveal", "apply"})}},
             {"rasterize", S{submenu("layer/rasterize", "Rasterize", 10, {"main"})}},
             {"group", {}},
             {"arrange", S{submenu("layer/arrange", "Arrange", 10, {"main"}),
                           submenu("layer/align", "Align", 20, {"main"})}},
             {"lock", {}},
             {"merge", {}},
             {"select", S{submenu("layer/selectLayers", "Select Layers", 10, {"main"})}}}));
        m.push_back(menu("select", title("menu.select", "Select"),
                         {{"basic", {}},
                          {"subject", {}},
                          {"modify", S{submenu("select/modify", "Modify", 10, {"main"})}},
                          {"save", {}}}));
        m.push_back(menu("filter", title("menu.filter", "Filter"),
                         {{"last", {}},
                          {"categories", S{submenu("filter/blur", "Blur", 10, {"main"}),
                                           submenu("filter/sharpen", "Sharpen", 20, {"main"}),
                                           submenu("filter/noise", "Noise", 30, {"main"}),
                                           submenu("filter/distort", "Distort", 40, {"main"}),
                                           submenu("filter/stylize", "Stylize", 50, {"main"}),
                                           submenu("filter/pixelate", "Pixelate", 60, {"main"}),
                                           submenu("filter/render", "Render", 70, {"main"}),
                                           submenu("filter/other", "Other", 80, {"main"})}}}));
        // The header key stays; its text names this computer, not another platform.
        m.push_back(menu("ai", title("menu.ai", "AI"), {{"local", {}}, {"comfy", {}}, {"manage", {}}},
                         {{"local", title("menu.ai.local", "On This Computer")},
                          {"comfy", title("menu.ai.comfy", "Via ComfyUI")}}));
        m.push_back(menu("view", title("menu.view", "View"),
                         {{"zoom", {}},
                          {"show", S{submenu("view/show", "Show", 10, {"main"})}},
                          {"guides", S{submenu("view/snapTo", "Snap To", 30, {"main"})}},
                          {"ui", {}}}));
        m.push_back(menu("window", title("menu.window", "Window"), {{"workspace", {}}, {"panels", {}}, {"tasks", {}}}));
        m.push_back(menu("help", title("menu.help", "Help"), {{"main", {}}}));
        return m;
    }();
    return all;
}

const std::vector<Menu>& contextMenus()
{
    static const std::vector<Menu> all = [] {
        std::vector<Menu> m;
        m.push_back(menu("context.canvas.selection", title("menu.context.canvasSelection", "Canvas with Selection"),
                         {{"main", {}}, {"ai", {}}}));
        m.push_back(menu("context.canvas.default", title("menu.context.canvas", "Canvas"),
                         {{"main", {}}, {"ai", {}}, {"edit", {}}, {"view", {}}}));
        m.push_back(menu("context.layer", title("menu.context.layer", "Layer"), {{"main", {}}, {"mask", {}}, {"ai", {}}}));
        return m;
    }();
    return all;
}

const std::vector<Submenu>& allSubmenus()
{
    static const std::vector<Submenu> all = [] {
        std::vector<Submenu> s;
        for (const auto* list : {&menus(), &contextMenus()})
            for (const auto& m : *list)
                for (const auto& section : m.sections)
                    for (const auto& sub : section.submenus) s.push_back(sub);
        return s;
    }();
    return all;
}

const std::unordered_set<std::string>& allSectionIDs()
{
    static const std::unordered_set<std::string> all = [] {
        std::unordered_set<std::string> ids;
        for (const auto* list : {&menus(), &contextMenus()})
            for (const auto& m : *list)
                for (const auto& section : m.sections) {
                    ids.insert(m.id + "#" + section.name);
                    for (const auto& sub : section.submenus)
                        for (const auto& name : sub.sections) ids.insert(sub.id + "#" + name);
                }
        return ids;
    }();
    return all;
}

} // namespace tavrin::core::MenuSkeleton
