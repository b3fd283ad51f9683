#pragma once
// The templates available to the user: the built-in ones (the core library's
// resource folder ":/Vorlagen" and folders added at run time) and the user's
// own in the user template folder. A listing reads every bundle, keeps one
// entry per template identifier (a user template wins over a built-in one),
// records a readable sentence for every bundle it had to skip and returns the
// entries by sort order and title.
//
// Thread safety: `list` runs on the main thread only; the other functions
// may run anywhere. The list of added built-in folders sits behind a lock.
#include "Core/IO/TemplateBundle.h"
#include "Core/IO/TemplateDescriptor.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::core {

namespace TemplateCatalog {

struct Entry {
    TemplateDescriptor descriptor;
    /// The bundle folder.
    std::filesystem::path url;
    /// Found in the user folder.
    bool isUserTemplate = false;
    /// A user template whose identifier also belongs to a built-in template of the same listing.
    bool hasBuiltInOriginal = false;

    const std::string& id() const { return descriptor.id; }
    /// The whole bundle, read again. Throws TemplateError.
    TemplateBundle load() const { return TemplateBundle::read(url); }

    bool operator==(const Entry&) const = default;
};

struct Listing {
    /// One entry per template identifier, in display order.
    std::vector<Entry> entries;
    /// One localized sentence per bundle that could not be read, in the order found.
    std::vector<std::string> skipped;
};

/// Lists the templates of `builtIn` (absent: builtInDirectories(); empty: none)
/// and then of `userDirectory` (absent: no user templates). Never fails.
/// Main thread only.
Listing list(const std::optional<std::filesystem::path>& userDirectory,
             const std::optional<std::vector<std::filesystem::path>>& builtIn = std::nullopt);

/// The core library's resource folder of templates when it has one, then the
/// folders added with addBuiltInDirectory, in the order added.
std::vector<std::filesystem::path> builtInDirectories();
/// Adds a built-in folder unless an equal one is already there.
void addBuiltInDirectory(const std::filesystem::path& folder);

/// Where the user template `id` is stored inside `folder` (created when
/// missing): the cleaned identifier with the extension "qvtemplate". Throws
/// FileOps::FileError when the folder cannot be created.
std::filesystem::path userURL(const std::string& id, const std::filesystem::path& folder);

/// Removes the user template at `url`. Does nothing for a path whose extension
/// is not exactly "qvtemplate". Refuses (FileOps::FileError, EPERM) anything
/// that is not directly inside `userDirectory`; a symbolic link there is
/// removed itself, never what it points to. Throws FileOps::FileError when
/// removing fails.
void removeUserTemplate(const std::filesystem::path& url,
                        const std::filesystem::path& userDirectory = TemplateBundle::userDirectory());

} // namespace TemplateCatalog

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::TemplateCatalog::Entry> {
    std::size_t operator()(const tavrin::core::TemplateCatalog::Entry& e) const noexcept
    {
        std::size_t seed = std::hash<tavrin::core::TemplateDescriptor>{}(e.descriptor);
        for (std::size_t v : {std::filesystem::hash_value(e.url), std::size_t(e.isUserTemplate),
                              std::size_t(e.hasBuiltInOriginal)})
            seed ^= v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};
