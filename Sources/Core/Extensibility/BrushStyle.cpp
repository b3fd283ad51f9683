#include "Core/Extensibility/BrushStyle.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

namespace tavrin::core {

namespace {

float clampedFloat(float v, float fallback, float upper)
{
    if (!std::isfinite(v)) return fallback;
    if (v <= 0) return 0;
    return v > upper ? upper : v;
}

} // namespace

BrushDynamics::BrushDynamics(float sizeJitter, float minSizeFactor, float angleJitter, bool angleFollowsDirection,
                             float roundnessJitter, float minRoundnessFactor, float scatter, bool scatterBothAxes,
                             std::int64_t count, float countJitter, float flowJitter)
    : sizeJitter(clampedFloat(sizeJitter, 0, 1)), minSizeFactor(clampedFloat(minSizeFactor, 0.1f, 1)),
      angleJitter(clampedFloat(angleJitter, 0, 1)), angleFollowsDirection(angleFollowsDirection),
      roundnessJitter(clampedFloat(roundnessJitter, 0, 1)),
      minRoundnessFactor(clampedFloat(minRoundnessFactor, 0.25f, 1)), scatter(clampedFloat(scatter, 0, 16)),
      scatterBothAxes(scatterBothAxes), count(count < 2 ? 1 : (count > 16 ? 16 : count)),
      countJitter(clampedFloat(countJitter, 0, 1)), flowJitter(clampedFloat(flowJitter, 0, 1))
{
}

bool BrushDynamics::isIdentity() const
{
    return sizeJitter == 0 && angleJitter == 0 && roundnessJitter == 0 && scatter == 0 && countJitter == 0 &&
           flowJitter == 0 && !angleFollowsDirection && count == 1;
}

void to_json(Json& j, const BrushDynamics& v)
{
    Json out = Json::object();
    out["sizeJitter"] = json::number(v.sizeJitter);
    out["minSizeFactor"] = json::number(v.minSizeFactor);
    out["angleJitter"] = json::number(v.angleJitter);
    out["angleFollowsDirection"] = v.angleFollowsDirection;
    out["roundnessJitter"] = json::number(v.roundnessJitter);
    out["minRoundnessFactor"] = json::number(v.minRoundnessFactor);
    out["scatter"] = json::number(v.scatter);
    out["scatterBothAxes"] = v.scatterBothAxes;
    out["count"] = v.count;
    out["countJitter"] = json::number(v.countJitter);
    out["flowJitter"] = json::number(v.flowJitter);
    // Assigned only when whole: a throw above, inside the JSON value the
    // caller is still constructing, would otherwise leak what was built.
    j = std::move(out);
}

void from_json(const Json& j, BrushDynamics& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch("dynamics", "object");
    const BrushDynamics d;
    // Each key on its own: a missing or unreadable key keeps its default, so
    // brushes written by older versions still read.
    auto number = [&](const char* key, float fallback) {
        const Json* value = json::optional(j, key);
        if (!value) return fallback;
        try {
            return json::toFloat(*value, key);
        } catch (const DecodingError&) {
            return fallback;
        }
    };
    auto flag = [&](const char* key, bool fallback) {
        const Json* value = json::optional(j, key);
        return value && value->is_boolean() ? value->get<bool>() : fallback;
    };
    std::int64_t count = d.count;
    if (const Json* value = json::optional(j, "count")) {
        try {
            count = json::toInt64(*value, "count");
        } catch (const DecodingError&) {
        }
    }
    v = BrushDynamics(number("sizeJitter", d.sizeJitter), number("minSizeFactor", d.minSizeFactor),
                      number("angleJitter", d.angleJitter), flag("angleFollowsDirection", d.angleFollowsDirection),
                      number("roundnessJitter", d.roundnessJitter),
                      number("minRoundnessFactor", d.minRoundnessFactor), number("scatter", d.scatter),
                      flag("scatterBothAxes", d.scatterBothAxes), count, number("countJitter", d.countJitter),
                      number("flowJitter", d.flowJitter));
}

std::shared_ptr<const BrushTipMask> BrushTipMask::make(std::string id, std::int64_t width, std::int64_t height,
                                                       std::vector<std::uint8_t> coverage,
                                                       std::optional<std::int64_t> originalWidth,
                                                       std::optional<std::int64_t> originalHeight)
{
    if (width < 1 || width > maxSide || height < 1 || height > maxSide) return nullptr;
    if (std::int64_t(coverage.size()) != width * height) return nullptr;
    const QUuid uuid = QUuid::fromString(QString::fromStdString(id));
    if (uuid.isNull() && !id.empty()) return nullptr;
    std::shared_ptr<BrushTipMask> mask(new BrushTipMask());
    mask->id_ = (uuid.isNull() ? QUuid::createUuid() : uuid).toString(QUuid::WithoutBraces).toUpper().toStdString();
    mask->width_ = width;
    mask->height_ = height;
    mask->coverage_ = std::move(coverage);
    mask->originalWidth_ = originalWidth && *originalWidth >= width ? *originalWidth : width;
    mask->originalHeight_ = originalHeight && *originalHeight >= height ? *originalHeight : height;
    return mask;
}

std::shared_ptr<const BrushTipMask> BrushTipMask::make(std::int64_t width, std::int64_t height,
                                                       const std::vector<std::uint8_t>& coverage, std::string id)
{
    if (width < 1 || height < 1) return nullptr;
    // Checked before multiplying: absurd sides must not overflow into a match.
    if (width > std::int64_t(coverage.size()) || height > std::int64_t(coverage.size())) return nullptr;
    if (std::int64_t(coverage.size()) != width * height) return nullptr;
    if (width <= maxSide && height <= maxSide) return make(std::move(id), width, height, coverage, width, height);
    const double scale = double(maxSide) / double(std::max(width, height));
    const auto side = [](double v) { return std::clamp<std::int64_t>(std::int64_t(std::round(v)), 1, maxSide); };
    const std::int64_t W = side(scale * double(width));
    const std::int64_t H = side(scale * double(height));
    const std::vector<float> values = BrushCoverage::resampled(coverage.data(), width, height, W, H);
    std::vector<std::uint8_t> bytes(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        bytes[i] = std::uint8_t(std::clamp(std::round(double(values[i]) * 255.0), 0.0, 255.0));
    return make(std::move(id), W, H, std::move(bytes), std::max(width, W), std::max(height, H));
}

std::shared_ptr<const BrushTipMask> BrushTipMask::flipped(bool x, bool y) const
{
    if (!x && !y) return shared_from_this();
    std::vector<std::uint8_t> out(coverage_.size());
    for (std::int64_t i = 0; i < height_; ++i) {
        const std::int64_t row = y ? height_ - 1 - i : i;
        for (std::int64_t j = 0; j < width_; ++j)
            out[std::size_t(i * width_ + j)] = coverage_[std::size_t(row * width_ + (x ? width_ - 1 - j : j))];
    }
    return make(std::string(), width_, height_, std::move(out), originalWidth_, originalHeight_);
}

double BrushTipMask::inkRatio() const
{
    if (coverage_.empty()) return 0;
    std::size_t inked = 0;
    for (const std::uint8_t c : coverage_) inked += c != 0;
    return double(inked) / double(coverage_.size());
}

std::vector<float> BrushCoverage::resampled(const std::uint8_t* source, std::int64_t w, std::int64_t h,
                                            std::int64_t W, std::int64_t H)
{
    std::vector<float> out(std::size_t(W * H));
    const double sx = double(w) / double(W);
    const double sy = double(h) / double(H);
    if (sx >= 1 || sy >= 1) {
        for (std::int64_t i = 0; i < H; ++i) {
            const std::int64_t y0 = std::int64_t(std::floor(sy * double(i)));
            const std::int64_t y1 = std::max(std::min(h, std::int64_t(std::floor(sy * double(i + 1)))), y0 + 1);
            for (std::int64_t j = 0; j < W; ++j) {
                const std::int64_t x0 = std::int64_t(std::floor(sx * double(j)));
                const std::int64_t x1 = std::max(std::min(w, std::int64_t(std::floor(sx * double(j + 1)))), x0 + 1);
                std::uint64_t sum = 0;
                for (std::int64_t y = y0; y < y1; ++y)
                    for (std::int64_t x = x0; x < x1; ++x) sum += source[std::size_t(y * w + x)];
                out[std::size_t(i * W + j)] = float(sum) / (float((y1 - y0) * (x1 - x0)) * 255.0f);
            }
        }
        return out;
    }
    const auto axis = [](double s, std::int64_t n, std::int64_t i, std::int64_t& a, std::int64_t& b, float& t) {
        const double f = s * (double(i) + 0.5) - 0.5;
        a = std::clamp<std::int64_t>(std::int64_t(std::floor(f)), 0, n - 1);
        b = std::min(a + 1, n - 1);
        t = std::clamp(float(f - double(a)), 0.0f, 1.0f);
    };
    for (std::int64_t i = 0; i < H; ++i) {
        std::int64_t y0, y1;
        float ty;
        axis(sy, h, i, y0, y1, ty);
        for (std::int64_t j = 0; j < W; ++j) {
            std::int64_t x0, x1;
            float tx;
            axis(sx, w, j, x0, x1, tx);
            const auto p = [&](std::int64_t y, std::int64_t x) { return float(source[std::size_t(y * w + x)]); };
            const float top = p(y0, x0) + (p(y0, x1) - p(y0, x0)) * tx;
            const float bottom = p(y1, x0) + (p(y1, x1) - p(y1, x0)) * tx;
            out[std::size_t(i * W + j)] = (top + ty * (bottom - top)) / 255.0f;
        }
    }
    return out;
}

void to_json(Json& j, const BrushTipMask& v)
{
    j = Json{{"id", v.id()},
             {"width", v.width()},
             {"height", v.height()},
             {"coverage", v.coverage()},
             {"originalWidth", v.originalWidth()},
             {"originalHeight", v.originalHeight()}};
}

std::shared_ptr<const BrushTipMask> brushTipMaskFromJson(const Json& j)
{
    const std::string id = json::string(j, "id");
    const std::int64_t width = json::int64(j, "width");
    const std::int64_t height = json::int64(j, "height");
    const Json& values = json::require(j, "coverage");
    if (!values.is_array()) throw DecodingError::typeMismatch("coverage", "array");
    // Check the count before converting, so a huge array claims no memory twice.
    if (width < 1 || width > BrushTipMask::maxSide || height < 1 || height > BrushTipMask::maxSide ||
        std::int64_t(values.size()) != width * height)
        throw DecodingError::dataCorrupted("The brush tip mask does not hold width × height values.");
    std::vector<std::uint8_t> coverage;
    coverage.reserve(values.size());
    for (const auto& value : values) {
        const std::int64_t c = json::toInt64(value, "coverage");
        if (c < 0 || c > 255) throw DecodingError::dataCorrupted("A brush tip coverage value lies outside 0 … 255.");
        coverage.push_back(std::uint8_t(c));
    }
    auto mask = BrushTipMask::make(id, width, height, std::move(coverage), json::int64(j, "originalWidth"),
                                   json::int64(j, "originalHeight"));
    if (!mask || QUuid::fromString(QString::fromStdString(id)).isNull())
        throw DecodingError::dataCorrupted("The brush tip mask is invalid.");
    return mask;
}

float BrushTip::clampedDiameter(float value)
{
    if (!std::isfinite(value)) return 1;
    return value < 1 ? 1 : (value > maxDiameter ? maxDiameter : value);
}

bool BrushTip::operator==(const BrushTip& o) const
{
    const bool masksEqual = (!mask && !o.mask) || (mask && o.mask && mask->id() == o.mask->id());
    return diameter == o.diameter && hardness == o.hardness && roundness == o.roundness && angle == o.angle &&
           spacing == o.spacing && masksEqual && dynamics == o.dynamics;
}

void to_json(Json& j, const BrushTip& v)
{
    Json out = Json::object();
    out["diameter"] = json::number(v.diameter);
    out["hardness"] = json::number(v.hardness);
    out["roundness"] = json::number(v.roundness);
    out["angle"] = json::number(v.angle);
    out["spacing"] = json::number(v.spacing);
    if (v.mask) out["mask"] = *v.mask;
    out["dynamics"] = v.dynamics;
    // Assigned only when whole: a throw above, inside the JSON value the
    // caller is still constructing, would otherwise leak what was built.
    j = std::move(out);
}

void from_json(const Json& j, BrushTip& v)
{
    BrushTip tip;
    tip.diameter = json::flt(j, "diameter");
    tip.hardness = json::flt(j, "hardness");
    tip.roundness = json::flt(j, "roundness");
    tip.angle = json::flt(j, "angle");
    tip.spacing = json::flt(j, "spacing");
    if (const Json* mask = json::optional(j, "mask")) tip.mask = brushTipMaskFromJson(*mask);
    tip.dynamics = json::require(j, "dynamics").get<BrushDynamics>();
    v = std::move(tip);
}

void to_json(Json& j, StrokeMode v)
{
    switch (v) {
    case StrokeMode::paint: j = "paint"; return;
    case StrokeMode::erase: j = "erase"; return;
    case StrokeMode::behind: j = "behind"; return;
    }
}

void from_json(const Json& j, StrokeMode& v)
{
    const std::string text = json::toString(j, "mode");
    if (text == "paint")
        v = StrokeMode::paint;
    else if (text == "erase")
        v = StrokeMode::erase;
    else if (text == "behind")
        v = StrokeMode::behind;
    else
        throw DecodingError::dataCorrupted("Cannot initialize StrokeMode from invalid String value " + text);
}

} // namespace tavrin::core
