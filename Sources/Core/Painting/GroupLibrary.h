#pragma once
// The one way the preset libraries keep named groups on disk: brush groups
// and pattern groups as a folder each (an index file plus an item folder),
// gradient sets and swatch sets as one JSON file each. A library is a value
// that says where its groups live and how they are coded; listing (entries in
// name order, unreadable and newer entries set aside, groups by order then
// name), writing (files replaced atomically), renaming, deleting and placing a
// new group after the others are done here, once, for all of them.
//
// Thread safety: the helpers keep no state; the libraries built on them are
// meant for the main thread.
#include "Core/Support/FileOps.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/Json.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace tavrin::core::GroupLibrary {

/// The folder `folderName` below "local.tavrin" in the user's data folder
/// (~/.local/share when the system names none). Nothing is created.
std::filesystem::path userFolder(std::string_view folderName);

/// How a library keeps its groups in its folder.
enum class Layout : std::uint8_t {
    folderPerGroup,  ///< every visible sub-folder is one group
    filePerGroup,    ///< every visible file whose extension is "json" in any letter case is one group
};

/// How the JSON of a group file is laid out; keys are sorted either way.
enum class JsonStyle : std::uint8_t { pretty, compact };

/// The entries a listing reads, ordered by the scalar values of their
/// canonically composed names. Hidden entries and entries of the other kind
/// are left out; a folder that cannot be listed gives none.
std::vector<std::filesystem::path> entries(const std::filesystem::path& root, Layout layout);

/// Ordinal order of the canonically composed texts: by Unicode scalar values,
/// case-sensitive, without locale.
bool nameLess(std::string_view a, std::string_view b);

/// Sorts stably by `order`, then by name (see nameLess).
template <class Group>
void sortByOrderThenName(std::vector<Group>& groups)
{
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        if (a.order != b.order) return a.order < b.order;
        return nameLess(a.name, b.name);
    });
}

/// One greater than the greatest order of the groups, 0 for none; stays at the
/// largest value rather than wrapping round.
std::int64_t nextOrder(std::span<const std::int64_t> orders);
template <class Group>
std::int64_t nextOrder(const std::vector<Group>& groups)
{
    std::vector<std::int64_t> orders;
    orders.reserve(groups.size());
    for (const Group& g : groups) orders.push_back(g.order);
    return nextOrder(std::span<const std::int64_t>(orders));
}

/// The JSON object of a group file; throws for a file that cannot be read,
/// is far too large to be one of ours, or holds no JSON object.
Json readObject(const std::filesystem::path& file);

/// Writes `value` (sorted keys) so that readers see the old or the new file
/// whole, creating the folder first. Throws EncodingError or FileOps::FileError.
void writeJson(const std::filesystem::path& file, const Json& value, JsonStyle style);

/// Removes the file, or the folder with everything in it, when something is
/// there; answers the error of a removal that failed (none when nothing was there).
std::error_code removeIfPresent(const std::filesystem::path& path);

/// Writes `bytes` atomically; false when that failed.
bool writeFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

/// The last path component of a stored file name, or nothing when that is
/// empty, "." or "..", so a stored name never leads out of its folder.
std::optional<std::string> plainFileName(const std::string& file);

/// A stored group as read: the version its file claims and the group, or
/// nothing when the file could not be read or decoded.
template <class Group>
struct Stored {
    std::int64_t version = 0;
    std::optional<Group> group;
};

/// Reads and decodes one group file; `decode(object, version)` fills the
/// version and answers the group, throwing for anything it cannot decode.
template <class Group, class Decode>
Stored<Group> read(const std::filesystem::path& file, Decode&& decode)
{
    Stored<Group> stored;
    try {
        const Json object = readObject(file);
        stored.group = decode(object, stored.version);
    } catch (const std::exception&) {
        stored.group.reset();
    }
    return stored;
}

/// Lists `root`: `readEntry(entry)` answers a group, or nothing and a text for
/// `skipped`, for each entry in name order; the groups sorted by order, then name.
template <class Group>
struct Listing {
    std::vector<Group> groups;
    std::vector<std::string> skipped;
};
template <class Group>
Listing<Group> list(const std::filesystem::path& root, Layout layout,
                    const std::function<std::optional<Group>(const std::filesystem::path&, std::string& skipped)>& readEntry)
{
    Listing<Group> listing;
    for (const std::filesystem::path& entry : entries(root, layout)) {
        std::string skipped;
        if (std::optional<Group> group = readEntry(entry, skipped))
            listing.groups.push_back(std::move(*group));
        else
            listing.skipped.push_back(std::move(skipped));
    }
    sortByOrderThenName(listing.groups);
    return listing;
}

/// The group with the item of id `item` changed by `change`; nothing when the
/// group holds no such item. `items` names the group's list of items.
template <class Group, class Item, class Change>
std::optional<Group> changingItem(const Group& group, std::vector<Item> Group::*items, const Uuid& item, Change&& change)
{
    Group changed = group;
    std::vector<Item>& list = changed.*items;
    const auto found = std::find_if(list.begin(), list.end(), [&](const Item& i) { return i.id == item; });
    if (found == list.end()) return std::nullopt;
    change(*found);
    return changed;
}

/// The group without the item of id `item`, and that item; nothing when the
/// group holds no such item.
template <class Group, class Item>
std::optional<std::pair<Group, Item>> removingItem(const Group& group, std::vector<Item> Group::*items, const Uuid& item)
{
    Group changed = group;
    std::vector<Item>& list = changed.*items;
    const auto found = std::find_if(list.begin(), list.end(), [&](const Item& i) { return i.id == item; });
    if (found == list.end()) return std::nullopt;
    Item removed = std::move(*found);
    list.erase(found);
    return std::pair<Group, Item>(std::move(changed), std::move(removed));
}

/// The library folder: the given one, else the library's default.
inline std::filesystem::path rootOf(const std::optional<std::filesystem::path>& directory,
                                    std::filesystem::path (*userDirectory)())
{
    return directory ? *directory : userDirectory();
}

/// The upper-case UUID text that names a group's folder or file.
inline std::string entryName(const Uuid& id) { return uuidString(id); }

// ------------------------------------------------------------ folder per group

/// A library whose groups are folders (brushes, patterns): each named by the
/// group's id, holding the index file (the group's JSON object with a
/// "version" member, pretty-printed) and a folder of item files. `Error` is
/// the library's error, built from a kind (unreadable, newerVersion,
/// notWritable) and a name.
template <class Group, class Item, class Error>
struct FolderLibrary {
    const char* indexFile;
    const char* itemsFolder;
    std::int64_t formatVersion;
    std::vector<Item> Group::*items;
    std::string (*sanitized)(std::string_view);
    std::filesystem::path (*userDirectory)();

    std::filesystem::path groupFolder(const std::optional<std::filesystem::path>& directory, const Uuid& id) const
    {
        return rootOf(directory, userDirectory) / entryName(id);
    }

    /// One group folder, its stored name cleaned; throws Error unreadable
    /// (naming the folder) or newerVersion (naming the group).
    Group readGroup(const std::filesystem::path& folder) const
    {
        Stored<Group> stored = read<Group>(folder / indexFile, [](const Json& j, std::int64_t& version) {
            version = json::int64(j, "version");
            return j.get<Group>();
        });
        if (!stored.group) throw Error(Error::Kind::unreadable, folder.filename().string());
        if (stored.version > formatVersion) throw Error(Error::Kind::newerVersion, stored.group->name);
        stored.group->name = sanitized(stored.group->name);
        return std::move(*stored.group);
    }

    /// Every readable group, by order and then name, with the error message of
    /// every folder left out; never throws.
    Listing<Group> list(const std::optional<std::filesystem::path>& directory) const
    {
        return GroupLibrary::list<Group>(rootOf(directory, userDirectory), Layout::folderPerGroup,
                                         [this](const std::filesystem::path& folder, std::string& skipped) {
                                             try {
                                                 return std::optional<Group>(readGroup(folder));
                                             } catch (const Error& error) {
                                                 skipped = error.message();
                                                 return std::optional<Group>();
                                             }
                                         });
    }

    /// Writes every item file (`encode(value)` gives its bytes or nothing;
    /// `written(id)` follows each file) and then the index; answers the group
    /// folder. Any failure throws Error notWritable with the group's name.
    template <class Files, class Encode, class Written>
    std::filesystem::path write(const Group& group, const Files& files, Encode&& encode, Written&& written,
                                const std::optional<std::filesystem::path>& directory) const
    {
        const std::filesystem::path folder = writeItems(group, files, encode, written, directory);
        const Error failure(Error::Kind::notWritable, group.name);
        try {
            Json stored = group;
            stored["version"] = formatVersion;
            writeJson(folder / indexFile, stored, JsonStyle::pretty);
        } catch (const std::exception&) {
            throw failure;
        }
        return folder;
    }

    /// Writes the given item files only, leaving the index as it is, so a long
    /// import can add images in batches and rewrite the index now and then;
    /// answers the group folder. Any failure throws Error notWritable.
    template <class Files, class Encode, class Written>
    std::filesystem::path writeItems(const Group& group, const Files& files, Encode&& encode, Written&& written,
                                     const std::optional<std::filesystem::path>& directory) const
    {
        const std::filesystem::path folder = groupFolder(directory, group.id);
        const Error failure(Error::Kind::notWritable, group.name);
        std::error_code error;
        std::filesystem::create_directories(folder / itemsFolder, error);
        if (error) throw failure;
        for (const auto& [id, value] : files) {
            const std::optional<std::vector<std::uint8_t>> bytes = encode(value);
            if (!bytes || !writeFile(folder / itemsFolder / (entryName(id) + ".png"), *bytes)) throw failure;
            written(id);
        }
        return folder;
    }

    /// Rewrites the index alone.
    void writeIndex(const Group& group, const std::optional<std::filesystem::path>& directory) const
    {
        const std::vector<std::pair<Uuid, int>> none;
        write(group, none, [](int) { return std::optional<std::vector<std::uint8_t>>(); }, [](const Uuid&) {},
              directory);
    }

    /// The group under its new, cleaned name, written.
    Group rename(const Group& group, std::string_view newName,
                 const std::optional<std::filesystem::path>& directory) const
    {
        Group renamed = group;
        renamed.name = sanitized(newName);
        writeIndex(renamed, directory);
        return renamed;
    }

    /// The group with that item's name replaced, written; unchanged and
    /// unwritten when the group has no such item.
    Group renameItem(const Uuid& item, const Group& group, std::string_view newName,
                     const std::optional<std::filesystem::path>& directory) const
    {
        std::optional<Group> changed =
            changingItem(group, items, item, [&](Item& i) { i.name = sanitized(newName); });
        if (!changed) return group;
        writeIndex(*changed, directory);
        return std::move(*changed);
    }

    /// Removes the group's folder; answers whether there was one. A failed
    /// removal throws Error notWritable with the group's name.
    bool deleteGroup(const Group& group, const std::optional<std::filesystem::path>& directory) const
    {
        const std::filesystem::path folder = groupFolder(directory, group.id);
        std::error_code probe;
        if (!std::filesystem::exists(std::filesystem::symlink_status(folder, probe)) || probe) return false;
        if (removeIfPresent(folder)) throw Error(Error::Kind::notWritable, group.name);
        return true;
    }

    /// The group without that item, the item's file (named by `file`, whose
    /// last path component only is used) removed, the index written; nothing
    /// when the group holds no such item. A file that cannot be removed is
    /// left; a failed index write throws Error notWritable.
    std::optional<Group> deleteItem(const Uuid& item, const Group& group,
                                    const std::function<std::optional<std::string>(const Item&)>& file,
                                    const std::optional<std::filesystem::path>& directory) const
    {
        std::optional<std::pair<Group, Item>> removed = removingItem(group, items, item);
        if (!removed) return std::nullopt;
        if (const std::optional<std::string> stored = file(removed->second)) {
            if (const std::optional<std::string> name = GroupLibrary::plainFileName(*stored)) {
                std::error_code ignored;
                std::filesystem::remove(groupFolder(directory, group.id) / itemsFolder / *name, ignored);
            }
        }
        writeIndex(removed->first, directory);
        return std::move(removed->first);
    }
};

// ------------------------------------------------------------ file per group

/// A library whose groups are single files (gradient sets, swatch sets): each
/// named by the set's id and ".json", holding the compact envelope
/// {"set": …, "version": 1}. Listing never fails: an unreadable or
/// undecodable file is set aside under its name without extension, a file of
/// a newer version under its set's name. Writing and deleting throw the file
/// system's or the encoder's error.
template <class Set>
struct FileLibrary {
    std::int64_t formatVersion;
    std::filesystem::path (*userDirectory)();

    std::filesystem::path fileOf(const Set& set, const std::optional<std::filesystem::path>& directory) const
    {
        return rootOf(directory, userDirectory) / (entryName(set.id) + ".json");
    }

    Listing<Set> list(const std::optional<std::filesystem::path>& directory) const
    {
        return GroupLibrary::list<Set>(
            rootOf(directory, userDirectory), Layout::filePerGroup,
            [this](const std::filesystem::path& file, std::string& skipped) {
                Stored<Set> stored = read<Set>(file, [](const Json& j, std::int64_t& version) {
                    version = json::int64(j, "version");
                    return json::require(j, "set").get<Set>();
                });
                if (!stored.group) {
                    skipped = file.stem().string();
                    return std::optional<Set>();
                }
                if (stored.version > formatVersion) {
                    skipped = stored.group->name;
                    return std::optional<Set>();
                }
                return std::move(stored.group);
            });
    }

    /// Creates the folder when needed and replaces the set's file atomically;
    /// answers the file.
    std::filesystem::path write(const Set& set, const std::optional<std::filesystem::path>& directory) const
    {
        const std::filesystem::path file = fileOf(set, directory);
        Json envelope = Json::object();
        envelope["set"] = set;
        envelope["version"] = formatVersion;
        writeJson(file, envelope, JsonStyle::compact);
        return file;
    }

    /// Removes the set's file when there is one.
    void remove(const Set& set, const std::optional<std::filesystem::path>& directory) const
    {
        const std::filesystem::path file = fileOf(set, directory);
        if (const std::error_code error = removeIfPresent(file))
            throw FileOps::FileError("remove", file, error.value());
    }
};

} // namespace tavrin::core::GroupLibrary
