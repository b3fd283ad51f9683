#pragma once
// A photo's metadata as property dictionaries, read from and written into
// image files through exiv2. The dictionaries carry the names an image's
// property dictionaries have in stored records: "{Exif}", "{ExifAux}",
// "{GPS}", "{IPTC}" and "{TIFF}"; their keys are the tags' names (the GPS ones
// without their "GPS" prefix, the IPTC ones as listed in PhotoMetadata.cpp).
// Values keep the tag's own form: text as text, integers as integers,
// rationals as reals, several values as an array, undefined bytes as data.
//
// Thread safety: free functions; exiv2 is initialised once, thread-safely.
#include "Features/FileIO/Metadata/PropertyList.h"

#include <filesystem>

namespace tavrin::fileio::PhotoMetadata {

/// The property dictionaries of the file at `path`, only those that are not
/// empty; an empty dictionary when exiv2 cannot read the file.
PlistDictionary read(const std::filesystem::path& path);

/// Whether `write` can put metadata into files of `utType` (JPEG, PNG, TIFF,
/// WebP, JPEG 2000).
bool canWrite(const std::string& utType);

/// Puts `properties` (dictionaries named as above, plus the top-level
/// "Orientation" integer) into the file at `path`, beside what the file's
/// writer put there; entries that do not describe a tag are skipped. Throws
/// ExportError::writeFailed with the file name when exiv2 fails.
void write(const std::filesystem::path& path, const PlistDictionary& properties);

} // namespace tavrin::fileio::PhotoMetadata
