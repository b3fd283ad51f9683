#include "Core/Model/OpaqueContent.h"
#include "Core/Support/Json.h"

#include <QByteArray>

#include <cmath>

namespace tavrin::core {

namespace {

// Whole-number doubles become integers so that a writer's choice of
// `13.0` or `13` never changes the bytes; a non-finite number has no JSON
// form (nlohmann would silently write null).
void canonicalize(Json& j)
{
    switch (j.type()) {
    case Json::value_t::object:
    case Json::value_t::array:
        for (auto& member : j) canonicalize(member);
        break;
    case Json::value_t::number_float:
        j = json::number(j.get<double>());
        break;
    default:
        break;
    }
}

} // namespace

void OpaqueContent::parsePayload(const std::string& text, Json& out) { out = json::parse(text); }

std::string OpaqueContent::canonicalPayload(Json j)
{
    canonicalize(j);
    try {
        return j.dump();
    } catch (const Json::type_error& e) {
        throw EncodingError(std::string("The value cannot be encoded as JSON: ") + e.what());
    }
}

void to_json(Json& j, const OpaqueContent& v)
{
    j = Json{{"typeID", v.typeID}, {"version", v.version}, {"payload", base64Encoded(v.payload)}};
}

void from_json(const Json& j, OpaqueContent& v)
{
    OpaqueContent result;
    result.typeID = json::string(j, "typeID");
    result.version = json::int64(j, "version");
    result.payload = base64Decoded(json::string(j, "payload"), "payload");
    v = std::move(result);
}

std::string base64Encoded(const std::string& bytes)
{
    return QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())).toBase64().toStdString();
}

std::string base64Decoded(const std::string& text, const std::string& key)
{
    auto result = QByteArray::fromBase64Encoding(QByteArray::fromRawData(text.data(), qsizetype(text.size())),
                                                 QByteArray::AbortOnBase64DecodingErrors);
    // Padding is required, as the stored format's own decoder requires it.
    if (!result || text.size() % 4 != 0)
        throw DecodingError::dataCorrupted("Encountered Data is not valid Base64" +
                                           (key.empty() ? std::string() : " for \"" + key + "\"") + ".");
    return result.decoded.toStdString();
}

} // namespace tavrin::core

std::size_t std::hash<tavrin::core::OpaqueContent>::operator()(const tavrin::core::OpaqueContent& c) const noexcept
{
    std::size_t h = std::hash<std::string>{}(c.typeID);
    h = h * 1000003u ^ std::hash<std::int64_t>{}(c.version);
    return h * 1000003u ^ std::hash<std::string>{}(c.payload);
}
