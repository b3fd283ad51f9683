#pragma once
// A template bundle carried as one file ("<name>.qvtemplatepaket"): a compact
// JSON object {"files": {name: Base64 of the bytes, …}, "formatVersion": 1}
// holding each flat file of the bundle folder.
//
// A package is untrusted input. `unpack` bounds its size and its number of
// files, admits only plain names with a known extension, checks everything
// before writing anything, builds the folder beside the destination and swaps
// it in at the end, so a refused or failed unpack leaves the destination as it
// was.
//
// Thread safety: free functions without shared state; any thread.
#include "Core/Support/Error.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::core::TemplatePackage {

inline constexpr std::int64_t formatVersion = 1;
inline constexpr std::string_view fileExtension = "qvtemplatepaket";
inline constexpr std::int64_t maxFiles = 8;
inline constexpr std::int64_t maxTotalBytes = 20971520;
inline constexpr std::array<std::string_view, 5> allowedExtensions = {"json", "png", "jpg", "jpeg", "tavdoc"};

/// What is wrong with a package. Its message is localized (table "Core").
class PackageError : public Error {
public:
    enum class Kind : std::uint8_t { newerVersion, badName, unreadable, tooLarge, missingManifest };

    static PackageError newerVersion(std::int64_t version);
    static PackageError badName(std::string name);
    static PackageError unreadable();
    static PackageError tooLarge();
    static PackageError missingManifest();

    Kind kind() const { return kind_; }
    /// The version of `newerVersion`; 0 otherwise.
    std::int64_t version() const { return version_; }
    /// The name of `badName`; empty otherwise.
    const std::string& name() const { return name_; }

    bool operator==(const PackageError& o) const
    {
        return kind_ == o.kind_ && version_ == o.version_ && name_ == o.name_;
    }

private:
    PackageError(Kind kind, std::string message, std::int64_t version, std::string name);
    Kind kind_;
    std::int64_t version_ = 0;
    std::string name_;
};

/// The bytes of a package of the folder's flat files. Throws PackageError
/// (badName for the first unacceptable name, missingManifest without a
/// "template.json"); sub-folders and unreadable entries are left out.
std::vector<std::uint8_t> pack(const std::filesystem::path& folder);

/// Checks `bytes` as a package and, when everything is in order, makes the
/// folder `destination` hold exactly its files, replacing what was there.
/// Throws PackageError for anything wrong with the package (the destination
/// untouched) and FileOps::FileError when a file-system step fails (the
/// destination untouched as well).
void unpack(std::string_view bytes, const std::filesystem::path& destination);

/// Throws PackageError::badName unless `name` is a plain file name (at most 64
/// characters of letters, marks, digits, ".", "_", "-" and space; no "/", "\"
/// or ".."; not beginning with ".") with one of the allowed extensions.
void check(std::string_view name);

} // namespace tavrin::core::TemplatePackage
