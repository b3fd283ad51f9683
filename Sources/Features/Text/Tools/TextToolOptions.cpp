#include "Features/Text/Tools/TextToolOptions.h"

#include "Core/Settings/Settings.h"
#include "Core/Support/CodingErrors.h"

#include <algorithm>
#include <cmath>

namespace tavrin::text {

using Alignment = TextLayerModel::Alignment;

std::string_view rawValue(Alignment alignment)
{
    switch (alignment) {
    case Alignment::left: return "left";
    case Alignment::center: return "center";
    case Alignment::right: return "right";
    }
    return "left";
}

namespace {

/// A finite value limited to the range; otherwise the fallback.
double textOptionsClamped(double value, double low, double high, double fallback)
{
    if (!std::isfinite(value)) return fallback;
    return std::clamp(value, low, high);
}

/// The resolution floored at 1.
double textOptionsResolution(double dpi)
{
    return std::isfinite(dpi) ? std::max(dpi, 1.0) : 1.0;
}

/// The scale of a layer's matrix, floored at 1e-6.
double textOptionsScale(const ContentMatrix& m)
{
    const double s = std::sqrt(std::abs(m.determinant()));
    return std::isfinite(s) ? std::max(s, 1e-6) : 1e-6;
}

} // namespace

void to_json(core::Json& j, const TextToolOptions::Stored& v)
{
    j = core::Json::object();
    core::Json font;
    to_json(font, v.font);
    j["font"] = font;
    j["sizePt"] = core::json::number(v.sizePt);
    j["antiAlias"] = v.antiAlias;
    j["alignment"] = std::string(rawValue(v.alignment));
    if (v.leadingPt) j["leadingPt"] = core::json::number(*v.leadingPt);
    j["tracking"] = core::json::number(v.tracking);
}

void from_json(const core::Json& j, TextToolOptions::Stored& v)
{
    if (!j.is_object()) throw core::DecodingError::typeMismatch("", "an object");
    TextToolOptions::Stored out;
    const auto font = j.find("font");
    if (font == j.end()) throw core::DecodingError::keyNotFound("font");
    from_json(*font, out.font);
    out.sizePt = core::json::dbl(j, "sizePt");
    out.antiAlias = core::json::boolean(j, "antiAlias");
    const std::string alignment = core::json::string(j, "alignment");
    bool known = false;
    for (Alignment a : {Alignment::left, Alignment::center, Alignment::right})
        if (rawValue(a) == alignment) {
            out.alignment = a;
            known = true;
        }
    if (!known) throw core::DecodingError::dataCorrupted("“" + alignment + "” is not an alignment");
    if (const auto it = j.find("leadingPt"); it != j.end() && !it->is_null()) out.leadingPt = core::json::dbl(j, "leadingPt");
    out.tracking = core::json::dbl(j, "tracking");
    v = out;
}

void to_json(core::Json& j, const TextToolOptions::StoredSlot& v)
{
    if (v.record)
        to_json(j, *v.record);
    else
        j = nullptr;
}

void from_json(const core::Json& j, TextToolOptions::StoredSlot& v)
{
    if (j.is_null()) {
        v.record.reset();
        return;
    }
    TextToolOptions::Stored record;
    from_json(j, record);
    v.record = record;
}

const core::SettingKey<TextToolOptions::StoredSlot>& TextToolOptions::storageKey()
{
    static const core::SettingKey<StoredSlot> key("qv.text.toolOptions", StoredSlot{});
    return key;
}

void TextToolOptions::changed()
{
    if (suppress == 0 && onChange) onChange();
}

void TextToolOptions::setFont(const FontRef& value)
{
    font.set(value);
    changed();
}
void TextToolOptions::setSizePt(double value)
{
    sizePt.set(value);
    changed();
}
void TextToolOptions::setAntiAlias(bool value)
{
    antiAlias.set(value);
    changed();
}
void TextToolOptions::setAlignment(Alignment value)
{
    alignment.set(value);
    changed();
}
void TextToolOptions::setColor(const core::RGBAColor& value)
{
    color.set(value);
    changed();
}
void TextToolOptions::setLeadingPt(std::optional<double> value)
{
    leadingPt.set(value);
    changed();
}
void TextToolOptions::setTracking(double value)
{
    tracking.set(value);
    changed();
}

TextToolOptions::Stored TextToolOptions::record() const
{
    return Stored{font.peek(), sizePt.peek(), antiAlias.peek(), alignment.peek(), leadingPt.peek(), tracking.peek()};
}

void TextToolOptions::resetToDefaults()
{
    const Stored d;
    ++suppress;
    setFont(d.font);
    setSizePt(d.sizePt);
    setAntiAlias(d.antiAlias);
    setAlignment(d.alignment);
    setLeadingPt(d.leadingPt);
    setTracking(d.tracking);
    --suppress;
    changed();
}

void TextToolOptions::restore(core::SettingsStore& settings)
{
    const StoredSlot slot = settings.get(storageKey());
    if (!slot.record) return;
    const Stored& r = *slot.record;
    ++suppress;
    setFont(r.font);
    setAntiAlias(r.antiAlias);
    setAlignment(r.alignment);
    setSizePt(textOptionsClamped(r.sizePt, TextLayerModel::minSize, TextLayerModel::maxSize, 48));
    setLeadingPt(r.leadingPt && std::isfinite(*r.leadingPt)
                     ? std::optional(std::clamp(*r.leadingPt, TextLayerModel::minLeading, TextLayerModel::maxLeading))
                     : std::nullopt);
    setTracking(textOptionsClamped(r.tracking, TextLayerModel::minTracking, TextLayerModel::maxTracking, 0));
    --suppress;
}

void TextToolOptions::store(core::SettingsStore& settings) const
{
    const Stored now = record();
    if (const StoredSlot stored = settings.get(storageKey()); stored.record == now) return;
    settings.set(storageKey(), StoredSlot{now});
}

TextLayerModel TextToolOptions::newModel(const std::string& text, TextLayerModel::Kind kind,
                                         std::optional<core::SizeF> box, const ContentMatrix& transform,
                                         double dpi) const
{
    const double r = textOptionsResolution(dpi);
    TextLayerModel m;
    m.text = text;
    m.kind = kind;
    if (box) {
        m.boxWidth = box->width;
        m.boxHeight = box->height;
    }
    m.font = font.peek();
    m.size = sizePt.peek() * r / 72;
    m.color = color.peek();
    m.alignment = alignment.peek();
    if (leadingPt.peek()) m.leading = *leadingPt.peek() * r / 72;
    m.tracking = tracking.peek();
    m.antiAlias = antiAlias.peek();
    m.transform = transform;
    return m.sanitized();
}

void TextToolOptions::apply(TextLayerModel& m, double dpi) const
{
    const double r = textOptionsResolution(dpi);
    const double s = textOptionsScale(m.transform);
    m.font = font.peek();
    m.size = sizePt.peek() * r / 72 / s;
    m.antiAlias = antiAlias.peek();
    m.alignment = alignment.peek();
    m.color = color.peek();
    m.leading = leadingPt.peek() ? std::optional(*leadingPt.peek() * r / 72 / s) : std::nullopt;
    m.tracking = tracking.peek();
}

void TextToolOptions::load(const TextLayerModel& m, double dpi)
{
    const double r = textOptionsResolution(dpi);
    const double s = textOptionsScale(m.transform);
    setFont(m.font);
    setSizePt(s * m.size * 72 / r);
    setAntiAlias(m.antiAlias);
    setAlignment(m.alignment);
    setColor(m.color);
    setLeadingPt(m.leading ? std::optional(s * *m.leading * 72 / r) : std::nullopt);
    setTracking(m.tracking);
}

} // namespace tavrin::text
