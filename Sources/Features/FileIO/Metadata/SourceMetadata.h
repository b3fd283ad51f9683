#pragma once
// A photo's captured metadata inside a document: an opaque record of type
// "fileio.sourceMetadata" (version 1) whose payload is a binary property list
// of one dictionary from property dictionary names to dictionaries. Captured
// at import, removed where another file's layers are taken in, found again
// and turned into the exported file's properties at export.
//
// Thread safety: pure functions; call from any thread.
#include "Core/IO/ImportedDocument.h"
#include "Core/Model/DocumentState.h"
#include "Features/FileIO/Metadata/PropertyList.h"

#include <optional>
#include <string>
#include <vector>

namespace tavrin::fileio::SourceMetadata {

inline constexpr const char* key = "fileio.sourceMetadata";
inline constexpr const char* typeID = "fileio.sourceMetadata";
inline constexpr std::int64_t version = 1;

/// "{Exif}", "{ExifAux}", "{GPS}", "{IPTC}", "{TIFF}", in this order.
const std::vector<std::string>& capturedDictionaries();
/// The seven IPTC keys that count as location data.
const std::vector<std::string>& iptcLocationKeys();

/// The payload for the properties of a file: the non-empty captured
/// dictionaries as a binary property list, or nothing.
std::optional<std::string> capture(const PlistDictionary& properties);
/// Removes every "fileio.sourceMetadata" entry from the document's metadata
/// and from the extensions of its layer nodes at any depth.
void strip(core::ImportedDocument& document);
/// The payload of the document's record when its type is right and its
/// version at most 1.
std::optional<std::string> find(const core::DocumentState& state);
/// The dictionaries to write into an exported file: the stored ones without
/// the pixel dimensions, subject area and orientation, and without location
/// data when `removeLocation` is set; empty when there is nothing.
PlistDictionary exportProperties(const std::optional<std::string>& payload, bool removeLocation);

} // namespace tavrin::fileio::SourceMetadata
