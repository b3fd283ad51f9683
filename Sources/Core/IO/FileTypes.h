#pragma once
// The program's one table of file types: each type's identifier (the dotted
// names documents and importers use, such as "public.png"), its preferred
// file-name extension, further extensions, MIME types and the types it
// conforms to ("public.png" conforms to "public.image", which conforms to
// "public.data"). Also finds the type of a file from its content.
//
// Thread safety: the table is immutable; every function may be called from any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::core {

struct FileType {
    std::string_view identifier;
    /// Without the full stop; empty for abstract types such as "public.image".
    std::string_view preferredExtension;
    std::vector<std::string_view> otherExtensions;
    /// The first is the preferred MIME type; empty for types without one.
    std::vector<std::string_view> mimeTypes;
    /// Direct parents; conformance follows them transitively.
    std::vector<std::string_view> conformsTo;
    /// English name for panels and messages.
    std::string_view description;
};

namespace FileTypes {

inline constexpr std::string_view item = "public.item";
inline constexpr std::string_view data = "public.data";
inline constexpr std::string_view content = "public.content";
inline constexpr std::string_view image = "public.image";
inline constexpr std::string_view directory = "public.directory";
inline constexpr std::string_view package = "com.apple.package";
inline constexpr std::string_view png = "public.png";
inline constexpr std::string_view jpeg = "public.jpeg";
inline constexpr std::string_view heic = "public.heic";
inline constexpr std::string_view heif = "public.heif";
inline constexpr std::string_view avif = "public.avif";
inline constexpr std::string_view tiff = "public.tiff";
inline constexpr std::string_view gif = "com.compuserve.gif";
inline constexpr std::string_view bmp = "com.microsoft.bmp";
inline constexpr std::string_view webp = "org.webmproject.webp";
inline constexpr std::string_view jpeg2000 = "public.jpeg-2000";
inline constexpr std::string_view ico = "com.microsoft.ico";
inline constexpr std::string_view icns = "com.apple.icns";
inline constexpr std::string_view photoshop = "com.adobe.photoshop-image";
inline constexpr std::string_view photoshopLarge = "com.adobe.photoshop-large-document";
inline constexpr std::string_view cameraRaw = "public.camera-raw-image";
inline constexpr std::string_view pdf = "com.adobe.pdf";
inline constexpr std::string_view json = "public.json";
inline constexpr std::string_view document = "local.tavrin.document";
inline constexpr std::string_view actionSet = "local.tavrin.action";
inline constexpr std::string_view photoshopAction = "local.tavrin.photoshop-action";

/// Every known type.
std::span<const FileType> all();

/// The type with this identifier (exact text), or null.
const FileType* withIdentifier(std::string_view identifier);

/// The concrete type whose preferred or other extension this is (ASCII letter
/// case ignored, a leading full stop allowed), or null.
const FileType* withExtension(std::string_view extension);

/// The type for a MIME type or one of its aliases, or null.
const FileType* withMimeType(std::string_view mimeType);

/// The preferred extension of a known concrete type.
std::optional<std::string> preferredExtension(std::string_view identifier);

/// Whether `identifier` is `parent` or conforms to it through the table.
/// Unknown identifiers conform only to themselves.
bool conforms(std::string_view identifier, std::string_view parent);

/// The type of `bytes` by their content alone (the platform's MIME database),
/// or null when it matches no type in the table.
const FileType* sniff(std::span<const std::uint8_t> bytes);

/// The type of the file at `path` from its name and, where the name is
/// ambiguous or unknown, its content; null when no type in the table matches.
const FileType* ofFile(const std::filesystem::path& path);

} // namespace FileTypes
} // namespace tavrin::core
