#pragma once
// Holdpoints: snapshots of the whole document that the user takes by
// command and returns to later (the interface calls them snapshots). They
// live in the document value's `holdpoints` list, outside the undo
// timeline, with `currentHoldpointID` naming the one last taken, restored or
// renamed.
//
// The operations here work on that list and id; the document value offers
// them as its own members and supplies the snapshot (a copy of itself with an
// empty holdpoint list) when a holdpoint is added.
//
// Thread safety: plain values and an immutable, shared snapshot; any thread.
// The document value that holds them is changed on the main thread only.
#include "Core/Support/JsonFwd.h"

#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::core {

/// The snapshot of a holdpoint: immutable, shared by every copy of the
/// holdpoint in the live document and in every stored history state.
/// Defined with the document value it holds.
struct HoldpointContent;
struct CanvasInfo;

namespace HoldpointLimits {
/// Most holdpoints one document may hold.
inline constexpr std::size_t maxHoldpoints = 100;
} // namespace HoldpointLimits

/// One holdpoint, identified by `id` (not compared as a whole).
struct DocumentHoldpoint {
    QUuid id;
    /// The user's name; never empty (an empty name is stored as none).
    std::optional<std::string> name;
    /// Sequence number, 1 or more; shown when there is no name.
    std::int64_t number = 1;
    std::shared_ptr<const HoldpointContent> content;

    /// `name` when present and not empty, else "Snapshot <number>" localized.
    std::string displayName() const { return displayName(name, number); }
    static std::string displayName(const std::optional<std::string>& name, std::int64_t number);

    /// The snapshot's canvas.
    const CanvasInfo& canvas() const;
    /// The number of nodes in the snapshot's layer tree, groups and their contents counted.
    std::size_t layerCount() const;

    /// The decimal run of numeric characters that ends `text`, when it has 1
    /// to 9 characters and parses (numeric characters other than 0 … 9 do not).
    static std::optional<std::int64_t> trailingNumber(std::string_view text);
};

/// The greatest number among the holdpoints plus 1; 1 when there are none.
std::int64_t nextHoldpointNumber(const std::vector<DocumentHoldpoint>& holdpoints);

/// Appends a new holdpoint with a random id, the name (none when empty), the
/// next number and the snapshot, and makes it current. Throws
/// EditError::tooLarge, changing nothing, when the list already holds
/// HoldpointLimits::maxHoldpoints.
DocumentHoldpoint appendHoldpoint(std::vector<DocumentHoldpoint>& holdpoints, std::optional<QUuid>& currentID,
                                  const std::optional<std::string>& name,
                                  std::shared_ptr<const HoldpointContent> snapshot);

/// Throws EditError::tooLarge when no further holdpoint may be added.
void checkRoomForHoldpoint(const std::vector<DocumentHoldpoint>& holdpoints);

/// The first holdpoint with the id.
std::optional<DocumentHoldpoint> findHoldpoint(const std::vector<DocumentHoldpoint>& holdpoints, const QUuid& id);

/// The holdpoint a recorded step means by a name: the last one bearing that
/// name; otherwise the last unnamed one whose number ends the text (so an
/// automatic name finds it in any language).
std::optional<DocumentHoldpoint> findHoldpoint(const std::vector<DocumentHoldpoint>& holdpoints,
                                               std::string_view named);

/// Renames the first holdpoint with the id (an empty name makes it unnamed);
/// false when there is none. The current id is not changed.
bool renameHoldpoint(std::vector<DocumentHoldpoint>& holdpoints, const QUuid& id,
                     const std::optional<std::string>& name);

/// Removes the first holdpoint with the id, clearing `currentID` when it
/// named it; false when there is none.
bool removeHoldpoint(std::vector<DocumentHoldpoint>& holdpoints, std::optional<QUuid>& currentID, const QUuid& id);

// ------------------------------------------------------------ recorded parameters

/// Parameters of recording "add holdpoint": the key "name" is left out for none.
struct RecordedHoldpoint {
    std::optional<std::string> name;
    bool operator==(const RecordedHoldpoint&) const = default;
};

/// Parameters naming a holdpoint to restore or delete; "name" is required.
struct RecordedHoldpointReference {
    std::string name;
    bool operator==(const RecordedHoldpointReference&) const = default;
};

/// Parameters of a rename: the new name; "name" is required.
struct RecordedHoldpointRename {
    std::string name;
    bool operator==(const RecordedHoldpointRename&) const = default;
};

void to_json(Json& j, const RecordedHoldpoint& v);
void from_json(const Json& j, RecordedHoldpoint& v);
void to_json(Json& j, const RecordedHoldpointReference& v);
void from_json(const Json& j, RecordedHoldpointReference& v);
void to_json(Json& j, const RecordedHoldpointRename& v);
void from_json(const Json& j, RecordedHoldpointRename& v);

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::RecordedHoldpoint> {
    std::size_t operator()(const tavrin::core::RecordedHoldpoint& v) const noexcept
    {
        return v.name ? std::hash<std::string>{}(*v.name) : 0x9e3779b9u;
    }
};
template <>
struct std::hash<tavrin::core::RecordedHoldpointReference> {
    std::size_t operator()(const tavrin::core::RecordedHoldpointReference& v) const noexcept
    {
        return std::hash<std::string>{}(v.name);
    }
};
template <>
struct std::hash<tavrin::core::RecordedHoldpointRename> {
    std::size_t operator()(const tavrin::core::RecordedHoldpointRename& v) const noexcept
    {
        return std::hash<std::string>{}(v.name);
    }
};
