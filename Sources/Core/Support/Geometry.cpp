#include "Core/Support/Geometry.h"

#include "Core/Support/Json.h"
#include "Core/Support/SystemInfo.h"

#include <QByteArray>
#include <QUuid>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>

namespace tavrin::core {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
} // namespace

// ------------------------------------------------------------ RectF

RectF RectF::null() { return {kInf, kInf, 0, 0}; }
RectF RectF::infinite()
{
    constexpr double big = std::numeric_limits<double>::max();
    return {-big / 2, -big / 2, big, big};
}
bool RectF::isNull() const { return std::isinf(x) && x > 0 && std::isinf(y) && y > 0; }
bool RectF::isInfinite() const { return *this == infinite(); }
bool RectF::isEmpty() const { return isNull() || width == 0 || height == 0; }
double RectF::minX() const { return width < 0 ? x + width : x; }
double RectF::maxX() const { return width < 0 ? x : x + width; }
double RectF::minY() const { return height < 0 ? y + height : y; }
double RectF::maxY() const { return height < 0 ? y : y + height; }
double RectF::standardWidth() const { return std::fabs(width); }
double RectF::standardHeight() const { return std::fabs(height); }
RectF RectF::standardized() const
{
    if (isNull()) return *this;
    return {minX(), minY(), standardWidth(), standardHeight()};
}

RectF RectF::intersected(const RectF& o) const
{
    if (isNull() || o.isNull()) return null();
    double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
    double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    if (x1 < x0 || y1 < y0) return null();
    return {x0, y0, x1 - x0, y1 - y0};
}

RectF RectF::united(const RectF& o) const
{
    if (isNull()) return o.standardized();
    if (o.isNull()) return standardized();
    double x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
    double x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

RectF RectF::insetBy(double dx, double dy) const
{
    if (isNull()) return *this;
    RectF s = standardized();
    RectF r{s.x + dx, s.y + dy, s.width - 2 * dx, s.height - 2 * dy};
    if (r.width < 0 || r.height < 0) return null();
    return r;
}

RectF RectF::offsetBy(double dx, double dy) const
{
    if (isNull()) return *this;
    RectF s = standardized();
    return {s.x + dx, s.y + dy, s.width, s.height};
}

// ------------------------------------------------------------ AffineTransform

AffineTransform AffineTransform::rotation(double radians)
{
    double c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::concatenating(const AffineTransform& t) const
{
    return {a * t.a + b * t.c,
            a * t.b + b * t.d,
            c * t.a + d * t.c,
            c * t.b + d * t.d,
            tx * t.a + ty * t.c + t.tx,
            tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::inverted() const
{
    double det = determinant();
    if (det == 0 || !std::isfinite(det)) return *this;
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

RectF AffineTransform::apply(const RectF& r) const
{
    if (r.isNull()) return r;
    PointF p[4] = {apply(PointF{r.minX(), r.minY()}), apply(PointF{r.maxX(), r.minY()}),
                   apply(PointF{r.minX(), r.maxY()}), apply(PointF{r.maxX(), r.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const auto& q : p) {
        x0 = std::min(x0, q.x); x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y); y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// ------------------------------------------------------------ integer geometry

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) noexcept
{
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMax : kMin;
    return r;
}

std::int64_t saturatingSub(std::int64_t a, std::int64_t b) noexcept
{
    std::int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kMax : kMin;
    return r;
}

PixelRect PixelRect::enclosing(const RectF& rect)
{
    if (rect.isNull()) return {};
    double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return {};
    const double bound = 281474976710656.0; // 2^48
    auto clampI = [bound](double v) { return std::int64_t(std::clamp(v, -bound, bound)); };
    std::int64_t left = clampI(std::floor(x0)), top = clampI(std::floor(y0));
    std::int64_t right = clampI(std::ceil(x1)), bottom = clampI(std::ceil(y1));
    return {left, top, std::max<std::int64_t>(0, right - left), std::max<std::int64_t>(0, bottom - top)};
}

bool PixelRect::contains(std::int64_t px, std::int64_t py) const
{
    return px >= x && py >= y && px < maxX() && py < maxY();
}

bool PixelRect::contains(const PixelRect& o) const
{
    return o.x >= x && o.y >= y && o.maxX() <= maxX() && o.maxY() <= maxY();
}

std::optional<PixelRect> PixelRect::intersection(const PixelRect& o) const
{
    std::int64_t x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    std::int64_t x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return PixelRect{x0, y0, saturatingSub(x1, x0), saturatingSub(y1, y0)};
}

PixelRect PixelRect::united(const PixelRect& o) const
{
    if (isEmpty()) return o;
    if (o.isEmpty()) return *this;
    std::int64_t x0 = std::min(x, o.x), y0 = std::min(y, o.y);
    std::int64_t x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
    return {x0, y0, saturatingSub(x1, x0), saturatingSub(y1, y0)};
}

PixelRect PixelRect::offsetBy(std::int64_t dx, std::int64_t dy) const
{
    return {saturatingAdd(x, dx), saturatingAdd(y, dy), width, height};
}

PixelRect PixelRect::insetBy(std::int64_t dx, std::int64_t dy) const
{
    std::int64_t twoDx = saturatingAdd(dx, dx), twoDy = saturatingAdd(dy, dy);
    return {saturatingAdd(x, dx), saturatingAdd(y, dy), saturatingSub(width, twoDx), saturatingSub(height, twoDy)};
}

std::vector<TileCoord> PixelRect::tileCoords() const
{
    std::vector<TileCoord> out;
    if (isEmpty()) return out;
    const std::int64_t c0 = floorDiv(x, TileCoord::tileSize), r0 = floorDiv(y, TileCoord::tileSize);
    const std::int64_t c1 = floorDiv(maxX() - 1, TileCoord::tileSize), r1 = floorDiv(maxY() - 1, TileCoord::tileSize);
    out.reserve(std::size_t((c1 - c0 + 1) * (r1 - r0 + 1)));
    for (std::int64_t r = r0; r <= r1; ++r)
        for (std::int64_t c = c0; c <= c1; ++c) out.emplace_back(std::int32_t(c), std::int32_t(r));
    return out;
}

TileCoord TileCoord::clamped(std::int64_t x, std::int64_t y)
{
    auto c = [](std::int64_t v) {
        return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
    };
    return {c(x), c(y)};
}

TileCoordSet grown(const TileCoordSet& set, std::int64_t n)
{
    if (n <= 0 || set.empty()) return set;
    const std::int64_t m = std::min<std::int64_t>(n, std::numeric_limits<std::int32_t>::max());
    // Reserve for the worst case, but do not let a huge margin ask for absurd memory up front.
    const double side = double(2 * m + 1);
    const double want = double(set.size()) * side * side;
    TileCoordSet out;
    out.reserve(std::size_t(std::min(want, 1.0e7)));
    for (const auto& c : set) {
        for (std::int64_t dy = -m; dy <= m; ++dy)
            for (std::int64_t dx = -m; dx <= m; ++dx)
                out.insert(TileCoord(std::int32_t(std::uint32_t(c.x) + std::uint32_t(dx)),
                                     std::int32_t(std::uint32_t(c.y) + std::uint32_t(dy))));
    }
    return out;
}

// ------------------------------------------------------------ identifiers

Uuid Uuid::random() { return fromQt(QUuid::createUuid()); }

std::optional<Uuid> Uuid::parse(const std::string& text)
{
    const std::optional<QUuid> parsed = parseUuid(text);
    if (!parsed) return std::nullopt;
    return fromQt(*parsed);
}

Uuid Uuid::fromQt(const QUuid& uuid)
{
    Uuid out;
    const QByteArray rfc = uuid.toRfc4122();
    std::memcpy(out.bytes.data(), rfc.constData(), out.bytes.size());
    return out;
}

QUuid Uuid::toQt() const
{
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}

int Uuid::variant() const
{
    // As Qt ranks them: unknown (the null UUID) first, then by the top bits of byte 8.
    if (isNull()) return -1;
    const std::uint8_t b = bytes[8];
    if ((b & 0x80) == 0x00) return 0;
    if ((b & 0xC0) == 0x80) return 2;
    if ((b & 0xE0) == 0xC0) return 6;
    return 7;
}

std::size_t QUuidHash::operator()(const QUuid& id) const noexcept { return qHash(id); }

std::size_t UuidHash::operator()(const Uuid& u) const noexcept
{
    std::uint64_t high, low;
    std::memcpy(&high, u.bytes.data(), 8);
    std::memcpy(&low, u.bytes.data() + 8, 8);
    return std::hash<std::uint64_t>{}(high ^ (low * 0x9e3779b97f4a7c15ull));
}

std::string uuidString(const Uuid& uuid)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < uuid.bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[uuid.bytes[i] >> 4]);
        text.push_back(digits[uuid.bytes[i] & 0xF]);
    }
    return text;
}

std::string uuidString(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

std::optional<QUuid> parseUuid(const std::string& text)
{
    if (text.size() != 36) return std::nullopt;
    QUuid u = QUuid::fromString(QLatin1String(text.data(), qsizetype(text.size())));
    if (u.isNull() && text != "00000000-0000-0000-0000-000000000000") return std::nullopt;
    return u;
}

// ------------------------------------------------------------ DocumentGeometry

namespace DocumentGeometry {

RectF engineRect(const PixelRect& rect, std::int64_t canvasHeight)
{
    return {double(rect.x), double(canvasHeight - rect.maxY()), double(rect.width), double(rect.height)};
}

RectF documentRect(const RectF& r, std::int64_t canvasHeight)
{
    return {r.minX(), double(canvasHeight) - r.maxY(), r.standardWidth(), r.standardHeight()};
}

AffineTransform documentToEngine(std::int64_t canvasHeight)
{
    return {1, 0, 0, -1, 0, double(canvasHeight)};
}

AffineTransform engineTransform(const AffineTransform& t, std::int64_t canvasHeight)
{
    const AffineTransform f = documentToEngine(canvasHeight);
    return f.concatenating(t).concatenating(f);
}

} // namespace DocumentGeometry

// ------------------------------------------------------------ DocumentLimits

namespace DocumentLimits {

std::int64_t maxTransformPixels() { return std::int64_t(SystemInfo::physicalMemory() / 32); }

bool isWithinLimits(const RectF& r)
{
    if (r.isNull()) return false;
    const double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
    const double m = double(maxCoordinate);
    return x0 >= -m && y0 >= -m && x1 <= m && y1 <= m;
}

double sanitizedDPI(double dpi)
{
    if (!std::isfinite(dpi)) return 72;
    return std::clamp(dpi, minDPI, maxDPI);
}

} // namespace DocumentLimits

// ------------------------------------------------------------ coded forms

void to_json(Json& j, const PixelSize& v) { j = Json{{"width", v.width}, {"height", v.height}}; }
void from_json(const Json& j, PixelSize& v) { v = {json::int64(j, "width"), json::int64(j, "height")}; }

void to_json(Json& j, const PixelRect& v)
{
    j = Json{{"x", v.x}, {"y", v.y}, {"width", v.width}, {"height", v.height}};
}
void from_json(const Json& j, PixelRect& v)
{
    v = {json::int64(j, "x"), json::int64(j, "y"), json::int64(j, "width"), json::int64(j, "height")};
}

void to_json(Json& j, const TileCoord& v) { j = Json{{"x", v.x}, {"y", v.y}}; }
void from_json(const Json& j, TileCoord& v) { v = {json::int32(j, "x"), json::int32(j, "y")}; }

namespace {
template <typename Tag>
void idToJson(Json& j, const Identifier<Tag>& v) { j = Json{{"raw", uuidString(v.raw)}}; }
template <typename Tag>
void idFromJson(const Json& j, Identifier<Tag>& v)
{
    auto text = json::string(j, "raw");
    auto uuid = Uuid::parse(text);
    if (!uuid) throw DecodingError::dataCorrupted("Attempted to decode UUID from invalid UUID string.");
    v = Identifier<Tag>(*uuid);
}
} // namespace

void to_json(Json& j, const LayerID& v) { idToJson(j, v); }
void from_json(const Json& j, LayerID& v) { idFromJson(j, v); }
void to_json(Json& j, const TileID& v) { idToJson(j, v); }
void from_json(const Json& j, TileID& v) { idFromJson(j, v); }

} // namespace tavrin::core
