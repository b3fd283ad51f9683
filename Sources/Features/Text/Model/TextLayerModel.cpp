#include "Features/Text/Model/TextLayerModel.h"

#include "Features/Text/Engine/TextLayoutEngine.h"
#include "Features/Text/TextStrings.h"

#include "Core/Support/UnicodeText.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace tavrin::text {

double TextLayerModel::lineHeight() const
{
    return std::max(0.5, leading.value_or(size * 1.2));
}

TextLayerModel TextLayerModel::sanitized() const
{
    TextLayerModel m = *this;
    m.size = std::isfinite(size) ? std::clamp(size, minSize, maxSize) : 48;
    m.tracking = std::isfinite(tracking) ? std::clamp(tracking, minTracking, maxTracking) : 0;
    if (leading) {
        if (std::isfinite(*leading)) m.leading = std::clamp(*leading, minLeading, maxLeading);
        else m.leading.reset();
    }
    if (kind == Kind::paragraph) {
        const auto side = [](std::optional<double> v) {
            const double value = v && std::isfinite(*v) ? *v : 1;
            return std::clamp(value, 1.0, maxBoxSide);
        };
        m.boxWidth = side(boxWidth);
        m.boxHeight = side(boxHeight);
    } else {
        m.boxWidth.reset();
        m.boxHeight.reset();
    }
    m.transform = transform.limited();
    return m;
}

TextLayerModel TextLayerModel::normalized() const
{
    TextLayerModel m = *this;
    m.text = core::canonicalComposition(text);
    return m;
}

std::optional<TextLayerModel> TextLayerModel::transformed(const core::AffineTransform& t) const
{
    const ContentMatrix next = transform.followed(t);
    if (!next.isValid()) return std::nullopt;
    TextLayerModel m = *this;
    m.transform = next;
    return m;
}

namespace {

bool isLineBreakCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isNameWhitespace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedForName(const QString& s)
{
    qsizetype begin = 0, end = s.size();
    while (begin < end && isNameWhitespace(s[begin])) ++begin;
    while (end > begin && isNameWhitespace(s[end - 1])) --end;
    return s.mid(begin, end - begin);
}

} // namespace

std::string TextLayerModel::autoName(std::string_view text)
{
    const QString all = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QString line;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= all.size(); ++i) {
        if (i < all.size() && !isLineBreakCharacter(all[i])) continue;
        const QString piece = trimmedForName(all.mid(start, i - start));
        start = i + 1;
        if (!piece.isEmpty()) {
            line = piece;
            break;
        }
    }
    if (line.isEmpty()) return TextStrings::s("text.layer.defaultName", "Text Layer");
    // Count what a reader sees as characters, not code units.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    int count = 0;
    qsizetype cut = -1;
    while (finder.toNextBoundary() != -1) {
        ++count;
        if (count == 30) cut = finder.position();
    }
    if (count <= 30) return line.toStdString();
    return (trimmedForName(line.left(cut)) + QChar(0x2026)).toStdString();
}

const std::vector<ContentMergeField<TextLayerModel>>& TextLayerModel::mergeFields()
{
    using M = TextLayerModel;
    static const std::vector<ContentMergeField<M>> fields{
        {"text", &M::text},           {"kind", &M::kind},           {"boxWidth", &M::boxWidth},
        {"boxHeight", &M::boxHeight}, {"font", &M::font},           {"size", &M::size},
        {"color", &M::color},         {"alignment", &M::alignment}, {"leading", &M::leading},
        {"tracking", &M::tracking},   {"antiAlias", &M::antiAlias}, {"transform", &M::transform},
    };
    return fields;
}

core::RectF TextLayerModel::inkBounds() const
{
    return TextLayoutEngine::inkBounds(*this);
}

void TextLayerModel::draw(QPainter& painter, const QColorSpace& colorSpace) const
{
    TextLayoutEngine::draw(*this, painter, colorSpace);
}

// ------------------------------------------------------------ JSON

namespace {

const char* kindName(TextLayerModel::Kind k)
{
    return k == TextLayerModel::Kind::point ? "point" : "paragraph";
}

const char* alignmentName(TextLayerModel::Alignment a)
{
    switch (a) {
    case TextLayerModel::Alignment::left: return "left";
    case TextLayerModel::Alignment::center: return "center";
    case TextLayerModel::Alignment::right: return "right";
    }
    return "left";
}

} // namespace

void to_json(core::Json& j, const FontRef& v)
{
    j = core::Json{{"family", v.family}, {"postScriptName", v.postScriptName}, {"style", v.style}};
}

void from_json(const core::Json& j, FontRef& v)
{
    if (!j.is_object()) throw core::DecodingError::typeMismatch("font", "an object");
    v = {core::json::string(j, "postScriptName"), core::json::string(j, "family"), core::json::string(j, "style")};
}

void to_json(core::Json& j, const TextLayerModel& v)
{
    j = core::Json::object();
    j["alignment"] = alignmentName(v.alignment);
    j["antiAlias"] = v.antiAlias;
    if (v.boxHeight) j["boxHeight"] = core::json::number(*v.boxHeight);
    if (v.boxWidth) j["boxWidth"] = core::json::number(*v.boxWidth);
    j["color"] = v.color;
    j["font"] = v.font;
    j["kind"] = kindName(v.kind);
    if (v.leading) j["leading"] = core::json::number(*v.leading);
    j["size"] = core::json::number(v.size);
    j["text"] = v.text;
    j["tracking"] = core::json::number(v.tracking);
    j["transform"] = v.transform;
}

void from_json(const core::Json& j, TextLayerModel& v)
{
    if (!j.is_object()) throw core::DecodingError::typeMismatch("", "an object");
    TextLayerModel m;
    m.text = core::json::string(j, "text");
    const std::string kind = core::json::string(j, "kind");
    if (kind == "point") m.kind = TextLayerModel::Kind::point;
    else if (kind == "paragraph") m.kind = TextLayerModel::Kind::paragraph;
    else throw core::DecodingError::dataCorrupted("Cannot initialize Kind from invalid String value " + kind);
    if (const core::Json* x = core::json::optional(j, "boxWidth")) m.boxWidth = core::json::toDouble(*x, "boxWidth");
    if (const core::Json* x = core::json::optional(j, "boxHeight"))
        m.boxHeight = core::json::toDouble(*x, "boxHeight");
    m.font = core::json::require(j, "font").get<FontRef>();
    m.size = core::json::dbl(j, "size");
    m.color = core::json::require(j, "color").get<core::RGBAColor>();
    const std::string alignment = core::json::string(j, "alignment");
    if (alignment == "left") m.alignment = TextLayerModel::Alignment::left;
    else if (alignment == "center") m.alignment = TextLayerModel::Alignment::center;
    else if (alignment == "right") m.alignment = TextLayerModel::Alignment::right;
    else throw core::DecodingError::dataCorrupted("Cannot initialize Alignment from invalid String value " + alignment);
    if (const core::Json* x = core::json::optional(j, "leading")) m.leading = core::json::toDouble(*x, "leading");
    m.tracking = core::json::dbl(j, "tracking");
    m.antiAlias = core::json::boolean(j, "antiAlias");
    m.transform = core::json::require(j, "transform").get<ContentMatrix>();
    v = std::move(m);
}

} // namespace tavrin::text
