#include "Core/Model/FrameContent.h"

#include "Core/Support/CoreStrings.h"
#include "Core/Support/Json.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tavrin::core {

namespace {

constexpr double coordinateLimit = 1'200'000;
constexpr std::int64_t extentLimit = 2'400'000;
constexpr std::size_t maxRoleCharacters = 128;
constexpr double minAspectRatio = 0.0001;
constexpr double maxAspectRatio = 10000;

struct FitText {
    FrameFitMode mode;
    std::string_view raw;
    std::string_view key;
    std::string_view englishDefault;
};
constexpr std::array<FitText, 4> fitTexts{{
    {FrameFitMode::fill, "fill", "frame.fit.fill", "Fill"},
    {FrameFitMode::fit, "fit", "frame.fit.fit", "Fit"},
    {FrameFitMode::stretch, "stretch", "frame.fit.stretch", "Stretch"},
    {FrameFitMode::none, "none", "frame.fit.none", "Actual size"},
}};

const FitText& fitText(FrameFitMode mode) { return fitTexts[std::size_t(mode)]; }

/// The first `count` user-perceived characters of UTF-8 text.
std::string prefixCharacters(const std::string& text, std::size_t count)
{
    const QString string = QString::fromStdString(text);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, string);
    std::size_t seen = 0;
    while (seen < count && graphemes.toNextBoundary() != -1)
        ++seen;
    // Through QString either way, so that bytes which are no UTF-8 never reach a payload.
    if (seen < count || graphemes.position() >= string.size())
        return string.toStdString();
    return string.left(graphemes.position()).toStdString();
}

std::int64_t clampInt(std::int64_t v, std::int64_t lo, std::int64_t hi) { return std::min(std::max(v, lo), hi); }

double sanitizedComponent(double v, double identityValue)
{
    if (!std::isfinite(v))
        return identityValue;
    return std::clamp(v, -coordinateLimit, coordinateLimit);
}

std::optional<std::string> optionalString(const Json& j, const char* key)
{
    if (const Json* v = json::optional(j, key))
        return json::toString(*v, key);
    return std::nullopt;
}

} // namespace

// ------------------------------------------------------------ FrameFitMode

namespace FrameFitModes {

std::optional<FrameFitMode> fromRawValue(std::string_view raw)
{
    for (const FitText& t : fitTexts)
        if (t.raw == raw)
            return t.mode;
    return std::nullopt;
}

std::string_view rawValue(FrameFitMode mode) { return fitText(mode).raw; }

std::string title(FrameFitMode mode)
{
    const FitText& t = fitText(mode);
    return CoreStrings::s(t.key, t.englishDefault);
}

} // namespace FrameFitModes

// ------------------------------------------------------------ FrameTransform

double FrameTransform::scale() const { return std::hypot(a, b); }

FrameTransform FrameTransform::concatenating(const AffineTransform& then) const
{
    return FrameTransform(cg().concatenating(then));
}

FrameTransform FrameTransform::flippedHorizontally(double imageWidth) const
{
    return FrameTransform(AffineTransform{-1, 0, 0, 1, imageWidth, 0}.concatenating(cg()));
}

FrameTransform FrameTransform::flippedVertically(double imageHeight) const
{
    return FrameTransform(AffineTransform{1, 0, 0, -1, 0, imageHeight}.concatenating(cg()));
}

FrameTransform FrameTransform::sanitized() const
{
    FrameTransform t(sanitizedComponent(a, 1), sanitizedComponent(b, 0), sanitizedComponent(c, 0),
                     sanitizedComponent(d, 1), sanitizedComponent(tx, 0), sanitizedComponent(ty, 0));
    if (std::fabs(t.a * t.d - t.b * t.c) < 1e-12) {
        t.a = 1, t.b = 0, t.c = 0, t.d = 1;
    }
    return t;
}

// ------------------------------------------------------------ FrameContent

double FrameContent::nominalAspect() const
{
    if (aspectRatio && std::isfinite(*aspectRatio) && *aspectRatio > 0)
        return *aspectRatio;
    if (rect.width > 0 && rect.height > 0)
        return double(rect.width) / double(rect.height);
    return 1;
}

FrameContent FrameContent::sanitized() const
{
    FrameContent s = *this;
    const auto limit = std::int64_t(coordinateLimit);
    s.rect.x = clampInt(rect.x, -limit, limit);
    s.rect.y = clampInt(rect.y, -limit, limit);
    s.rect.width = clampInt(rect.width, 0, extentLimit);
    s.rect.height = clampInt(rect.height, 0, extentLimit);
    if (!std::isfinite(cornerRadius) || cornerRadius <= 0)
        s.cornerRadius = 0;
    else
        s.cornerRadius = std::min(cornerRadius, coordinateLimit);
    s.placement = placement.sanitized();
    if (role)
        s.role = prefixCharacters(*role, maxRoleCharacters);
    if (exampleAsset)
        s.exampleAsset = DocumentSource::sanitizedName(*exampleAsset);
    if (sourceName)
        s.sourceName = DocumentSource::sanitizedName(*sourceName);
    if (aspectRatio && !(std::isfinite(*aspectRatio) && *aspectRatio >= minAspectRatio && *aspectRatio <= maxAspectRatio))
        s.aspectRatio.reset();
    return s;
}

FrameTransform FrameContent::placementFor(PixelSize imageSize, std::optional<FrameFitMode> mode) const
{
    const double iw = double(std::max<std::int64_t>(imageSize.width, 1));
    const double ih = double(std::max<std::int64_t>(imageSize.height, 1));
    const double fw = double(std::max<std::int64_t>(rect.width, 1));
    const double fh = double(std::max<std::int64_t>(rect.height, 1));
    const double sx = fw / iw, sy = fh / ih;
    double kx = 1, ky = 1;
    switch (mode.value_or(fit)) {
    case FrameFitMode::fill: kx = ky = std::max(sx, sy); break;
    case FrameFitMode::fit: kx = ky = std::min(sx, sy); break;
    case FrameFitMode::stretch: kx = sx, ky = sy; break;
    case FrameFitMode::none: break;
    }
    FrameTransform t(kx, 0, 0, ky, double(rect.x) + (fw - iw * kx) / 2, double(rect.y) + (fh - ih * ky) / 2);
    if (flippedH)
        t = t.flippedHorizontally(iw);
    if (flippedV)
        t = t.flippedVertically(ih);
    return t;
}

RectF FrameContent::imageRect(PixelSize imageSize) const
{
    return placement.apply(RectF{0, 0, double(imageSize.width), double(imageSize.height)});
}

bool FrameContent::leavesGap(PixelSize imageSize) const
{
    const RectF r = imageRect(imageSize);
    const RectF f = frameRect();
    return r.minX() > f.minX() + gapTolerance || r.minY() > f.minY() + gapTolerance
           || r.maxX() < f.maxX() - gapTolerance || r.maxY() < f.maxY() - gapTolerance;
}

FrameTransform FrameContent::scaledPlacement(const FrameTransform& placement, const PixelRect& from,
                                             const PixelRect& to, FrameFitMode fit)
{
    if (from.width < 1 || from.height < 1 || to.width < 1 || to.height < 1)
        return placement;
    const double sx = double(to.width) / double(from.width);
    const double sy = double(to.height) / double(from.height);
    AffineTransform change;
    if (std::fabs(placement.b) <= 1e-9 && std::fabs(placement.c) <= 1e-9) {
        change = AffineTransform::translation(-double(from.x), -double(from.y))
                     .concatenating(AffineTransform::scale(sx, sy))
                     .concatenating(AffineTransform::translation(double(to.x), double(to.y)));
    } else {
        const double s = (fit == FrameFitMode::fill || fit == FrameFitMode::stretch) ? std::max(sx, sy)
                                                                                      : std::min(sx, sy);
        const double fromX = double(from.x) + double(from.width) / 2, fromY = double(from.y) + double(from.height) / 2;
        const double toX = double(to.x) + double(to.width) / 2, toY = double(to.y) + double(to.height) / 2;
        change = AffineTransform::translation(-fromX, -fromY)
                     .concatenating(AffineTransform::scale(s, s))
                     .concatenating(AffineTransform::translation(toX, toY));
    }
    return placement.concatenating(change).sanitized();
}

OpaqueContent FrameContent::content() const { return OpaqueContent::encoding(typeID, currentVersion, *this); }

// ------------------------------------------------------------ coded forms

void to_json(Json& j, const FrameTransform& v)
{
    j = Json{{"a", json::number(v.a)},   {"b", json::number(v.b)},   {"c", json::number(v.c)},
             {"d", json::number(v.d)},   {"tx", json::number(v.tx)}, {"ty", json::number(v.ty)}};
}

void from_json(const Json& j, FrameTransform& v)
{
    v = FrameTransform(json::dbl(j, "a"), json::dbl(j, "b"), json::dbl(j, "c"), json::dbl(j, "d"),
                       json::dbl(j, "tx"), json::dbl(j, "ty"));
}

void to_json(Json& j, const FrameContent& v)
{
    Json out = Json::object();
    out["rect"] = v.rect;
    out["aspectLocked"] = v.aspectLocked;
    out["cornerRadius"] = json::number(v.cornerRadius);
    out["fit"] = std::string(FrameFitModes::rawValue(v.fit));
    if (v.sourceID)
        out["sourceID"] = *v.sourceID;
    if (v.sourceName)
        out["sourceName"] = *v.sourceName;
    out["placement"] = v.placement;
    out["flippedH"] = v.flippedH;
    out["flippedV"] = v.flippedV;
    if (v.placementGroup)
        out["placementGroup"] = uuidString(*v.placementGroup);
    if (v.exampleAsset)
        out["exampleAsset"] = *v.exampleAsset;
    if (v.role)
        out["role"] = *v.role;
    if (v.aspectRatio)
        out["aspectRatio"] = json::number(*v.aspectRatio);
    // Assigned only when whole: a value thrown out half-built inside the
    // caller's JSON constructor would never be freed.
    j = std::move(out);
}

void from_json(const Json& j, FrameContent& v)
{
    if (!j.is_object())
        throw DecodingError::typeMismatch("", "an object");
    FrameContent r;
    const Json* rect = json::optional(j, "rect");
    if (!rect)
        throw DecodingError::keyNotFound("rect");
    r.rect = rect->get<PixelRect>();
    if (const Json* x = json::optional(j, "aspectLocked"))
        r.aspectLocked = json::toBool(*x, "aspectLocked");
    if (const Json* x = json::optional(j, "cornerRadius"))
        r.cornerRadius = json::toDouble(*x, "cornerRadius");
    if (const Json* x = json::optional(j, "fit")) {
        const std::string raw = json::toString(*x, "fit");
        const std::optional<FrameFitMode> mode = FrameFitModes::fromRawValue(raw);
        if (!mode)
            throw DecodingError::dataCorrupted("Cannot initialize FrameFitMode from invalid String value " + raw);
        r.fit = *mode;
    }
    if (const Json* x = json::optional(j, "sourceID"))
        r.sourceID = x->get<SourceID>();
    r.sourceName = optionalString(j, "sourceName");
    if (const Json* x = json::optional(j, "placement"))
        r.placement = x->get<FrameTransform>();
    if (const Json* x = json::optional(j, "flippedH"))
        r.flippedH = json::toBool(*x, "flippedH");
    if (const Json* x = json::optional(j, "flippedV"))
        r.flippedV = json::toBool(*x, "flippedV");
    if (const Json* x = json::optional(j, "placementGroup")) {
        const std::optional<QUuid> uuid = parseUuid(json::toString(*x, "placementGroup"));
        if (!uuid)
            throw DecodingError::dataCorrupted("Attempted to decode UUID from invalid UUID string.");
        r.placementGroup = *uuid;
    }
    r.exampleAsset = optionalString(j, "exampleAsset");
    r.role = optionalString(j, "role");
    if (const Json* x = json::optional(j, "aspectRatio"))
        r.aspectRatio = json::toDouble(*x, "aspectRatio");
    v = std::move(r);
}

} // namespace tavrin::core

namespace {
inline void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }
// 0 and −0 are equal, so they must hash alike.
inline std::size_t hashDouble(double v) { return std::hash<double>{}(v == 0 ? 0.0 : v); }
} // namespace

std::size_t std::hash<tavrin::core::FrameTransform>::operator()(const tavrin::core::FrameTransform& t) const noexcept
{
    std::size_t seed = 0;
    for (double v : {t.a, t.b, t.c, t.d, t.tx, t.ty})
        combine(seed, hashDouble(v));
    return seed;
}

std::size_t std::hash<tavrin::core::FrameContent>::operator()(const tavrin::core::FrameContent& c) const noexcept
{
    using namespace tavrin::core;
    std::size_t seed = std::hash<PixelRect>{}(c.rect);
    combine(seed, std::hash<bool>{}(c.aspectLocked));
    combine(seed, hashDouble(c.cornerRadius));
    combine(seed, std::size_t(c.fit));
    combine(seed, c.sourceID.has_value());
    if (c.sourceID)
        combine(seed, std::hash<SourceID>{}(*c.sourceID));
    combine(seed, c.sourceName.has_value());
    if (c.sourceName)
        combine(seed, std::hash<std::string>{}(*c.sourceName));
    combine(seed, std::hash<FrameTransform>{}(c.placement));
    combine(seed, std::hash<bool>{}(c.flippedH));
    combine(seed, std::hash<bool>{}(c.flippedV));
    combine(seed, c.placementGroup.has_value());
    if (c.placementGroup)
        combine(seed, qHash(*c.placementGroup));
    combine(seed, c.exampleAsset.has_value());
    if (c.exampleAsset)
        combine(seed, std::hash<std::string>{}(*c.exampleAsset));
    combine(seed, c.role.has_value());
    if (c.role)
        combine(seed, std::hash<std::string>{}(*c.role));
    combine(seed, c.aspectRatio.has_value());
    if (c.aspectRatio)
        combine(seed, hashDouble(*c.aspectRatio));
    return seed;
}
