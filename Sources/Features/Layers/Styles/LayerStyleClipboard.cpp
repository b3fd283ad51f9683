#include "Features/Layers/Styles/LayerStyleClipboard.h"

#include "Core/Support/CodingErrors.h"
#include "Core/Support/Json.h"
#include "Core/Support/MainThread.h"

namespace tavrin::layers {

namespace LayerStyleClipboard {

namespace {

/// The process-wide list; confined to the main thread, so it needs no lock.
LayerStyleOps::StyleList& styleClipboardList()
{
    static LayerStyleOps::StyleList list;
    return list;
}

} // namespace

const LayerStyleOps::StyleList& stored()
{
    core::assertMainThread();
    return styleClipboardList();
}

void setStored(LayerStyleOps::StyleList list)
{
    core::assertMainThread();
    styleClipboardList() = std::move(list);
}

} // namespace LayerStyleClipboard

RecordedLayerStyles::RecordedLayerStyles(const LayerStyleOps::StyleList& list)
{
    styles.reserve(list.size());
    for (const LayerStyleOps::Style& style : list) styles.push_back({style.content, style.isEnabled});
}

LayerStyleOps::StyleList RecordedLayerStyles::list() const
{
    LayerStyleOps::StyleList result;
    result.reserve(styles.size());
    for (const Item& item : styles) result.push_back({item.content, item.isEnabled});
    return result;
}

void to_json(core::Json& j, const RecordedLayerStyles::Item& v)
{
    j = core::Json{{"content", v.content}, {"isEnabled", v.isEnabled}};
}

void from_json(const core::Json& j, RecordedLayerStyles::Item& v)
{
    core::OpaqueContent content = core::json::require(j, "content").get<core::OpaqueContent>();
    v.isEnabled = core::json::boolean(j, "isEnabled");
    v.content = std::move(content);
}

void to_json(core::Json& j, const RecordedLayerStyles& v)
{
    core::Json styles = core::Json::array();
    for (const RecordedLayerStyles::Item& item : v.styles) styles.push_back(core::Json(item));
    j = core::Json{{"styles", std::move(styles)}, {"usesClipboard", v.usesClipboard}};
}

void from_json(const core::Json& j, RecordedLayerStyles& v)
{
    const core::Json& list = core::json::require(j, "styles");
    if (!list.is_array()) throw core::DecodingError::typeMismatch("styles", "an array");
    std::vector<RecordedLayerStyles::Item> styles;
    for (const core::Json& item : list) styles.push_back(item.get<RecordedLayerStyles::Item>());
    const bool usesClipboard = core::json::boolean(j, "usesClipboard");
    v.styles = std::move(styles);
    v.usesClipboard = usesClipboard;
}

void to_json(core::Json& j, const RecordedVisibility& v) { j = core::Json{{"isVisible", v.isVisible}}; }
void from_json(const core::Json& j, RecordedVisibility& v) { v.isVisible = core::json::boolean(j, "isVisible"); }
void to_json(core::Json& j, const RecordedClipping& v) { j = core::Json{{"isClipped", v.isClipped}}; }
void from_json(const core::Json& j, RecordedClipping& v) { v.isClipped = core::json::boolean(j, "isClipped"); }

} // namespace tavrin::layers
