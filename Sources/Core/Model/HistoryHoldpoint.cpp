#include "Core/Model/HistoryHoldpoint.h"

#include "Core/Support/CoreErrors.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Json.h"

#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>

namespace tavrin::core {

namespace {
std::optional<std::string> nonEmpty(const std::optional<std::string>& name)
{
    return name && !name->empty() ? name : std::nullopt;
}
} // namespace

std::string DocumentHoldpoint::displayName(const std::optional<std::string>& name, std::int64_t number)
{
    if (name && !name->empty()) return *name;
    return formatted(CoreStrings::s("history.holdpoint.automaticName", "Snapshot %lld"), {number});
}

std::optional<std::int64_t> DocumentHoldpoint::trailingNumber(std::string_view text)
{
    const auto codePoints = QString::fromUtf8(text.data(), qsizetype(text.size())).toUcs4();
    std::size_t run = 0;
    while (run < std::size_t(codePoints.size()) && QChar::isNumber(codePoints[codePoints.size() - 1 - run])) {
        if (++run > 9) return std::nullopt;
    }
    if (run == 0) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = codePoints.size() - run; i < std::size_t(codePoints.size()); ++i) {
        char32_t c = codePoints[i];
        if (c < U'0' || c > U'9') return std::nullopt;
        value = value * 10 + (c - U'0');
    }
    return value;
}

std::int64_t nextHoldpointNumber(const std::vector<DocumentHoldpoint>& holdpoints)
{
    std::int64_t greatest = 0;
    for (const auto& h : holdpoints) greatest = std::max(greatest, h.number);
    return greatest + 1;
}

void checkRoomForHoldpoint(const std::vector<DocumentHoldpoint>& holdpoints)
{
    if (holdpoints.size() >= HoldpointLimits::maxHoldpoints) throw EditError::tooLarge();
}

DocumentHoldpoint appendHoldpoint(std::vector<DocumentHoldpoint>& holdpoints, std::optional<QUuid>& currentID,
                                  const std::optional<std::string>& name,
                                  std::shared_ptr<const HoldpointContent> snapshot)
{
    checkRoomForHoldpoint(holdpoints);
    DocumentHoldpoint holdpoint{QUuid::createUuid(), nonEmpty(name), nextHoldpointNumber(holdpoints), std::move(snapshot)};
    holdpoints.push_back(holdpoint);
    currentID = holdpoint.id;
    return holdpoint;
}

std::optional<DocumentHoldpoint> findHoldpoint(const std::vector<DocumentHoldpoint>& holdpoints, const QUuid& id)
{
    auto it = std::find_if(holdpoints.begin(), holdpoints.end(), [&](const auto& h) { return h.id == id; });
    if (it == holdpoints.end()) return std::nullopt;
    return *it;
}

std::optional<DocumentHoldpoint> findHoldpoint(const std::vector<DocumentHoldpoint>& holdpoints, std::string_view named)
{
    for (auto it = holdpoints.rbegin(); it != holdpoints.rend(); ++it)
        if (it->name && *it->name == named) return *it;
    if (auto number = DocumentHoldpoint::trailingNumber(named))
        for (auto it = holdpoints.rbegin(); it != holdpoints.rend(); ++it)
            if (!it->name && it->number == *number) return *it;
    return std::nullopt;
}

bool renameHoldpoint(std::vector<DocumentHoldpoint>& holdpoints, const QUuid& id, const std::optional<std::string>& name)
{
    auto it = std::find_if(holdpoints.begin(), holdpoints.end(), [&](const auto& h) { return h.id == id; });
    if (it == holdpoints.end()) return false;
    it->name = nonEmpty(name);
    return true;
}

bool removeHoldpoint(std::vector<DocumentHoldpoint>& holdpoints, std::optional<QUuid>& currentID, const QUuid& id)
{
    auto it = std::find_if(holdpoints.begin(), holdpoints.end(), [&](const auto& h) { return h.id == id; });
    if (it == holdpoints.end()) return false;
    holdpoints.erase(it);
    if (currentID == id) currentID.reset();
    return true;
}

// ------------------------------------------------------------ recorded parameters

void to_json(Json& j, const RecordedHoldpoint& v)
{
    j = Json::object();
    if (v.name) j["name"] = *v.name;
}

void from_json(const Json& j, RecordedHoldpoint& v)
{
    const Json* name = json::optional(j, "name");
    v.name = name ? std::optional(json::toString(*name, "name")) : std::nullopt;
}

void to_json(Json& j, const RecordedHoldpointReference& v) { j = Json{{"name", v.name}}; }
void from_json(const Json& j, RecordedHoldpointReference& v) { v.name = json::string(j, "name"); }
void to_json(Json& j, const RecordedHoldpointRename& v) { j = Json{{"name", v.name}}; }
void from_json(const Json& j, RecordedHoldpointRename& v) { v.name = json::string(j, "name"); }

} // namespace tavrin::core
