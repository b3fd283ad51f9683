#include "Core/Extensibility/BrushStyle.h"

#include <QUuid>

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
    j = Json::object();
    j["sizeJitter"] = json::number(v.sizeJitter);
    j["minSizeFactor"] = json::number(v.minSizeFactor);
    j["angleJitter"] = json::number(v.angleJitter);
    j["angleFollowsDirection"] = v.angleFollowsDirection;
    j["roundnessJitter"] = json::number(v.roundnessJitter);
    j["minRoundnessFactor"] = json::number(v.minRoundnessFactor);
    j["scatter"] = json::number(v.scatter);
    j["scatterBothAxes"] = v.scatterBothAxes;
    j["count"] = v.count;
    j["countJitter"] = json::number(v.countJitter);
    j["flowJitter"] = json::number(v.flowJitter);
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
    j = Json::object();
    j["diameter"] = json::number(v.diameter);
    j["hardness"] = json::number(v.hardness);
    j["roundness"] = json::number(v.roundness);
    j["angle"] = json::number(v.angle);
    j["spacing"] = json::number(v.spacing);
    if (v.mask) j["mask"] = *v.mask;
    j["dynamics"] = v.dynamics;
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
