#pragma once
// Turns the bytes of a Photoshop document (PSD) or large document (PSB) into a
// PSDFile: the header, the resolution and ICC profile resources, and every
// layer record with its channels, mask, names, section divider, fill opacity,
// protection and the byte ranges of its channel data and adjustment blocks.
// No pixel data is copied: ranges index the input, which the caller keeps.
// The merged image after the layer and mask section is not read.
//
// Every failure is a thrown PSDError; the first one ends the parse.
//
// Thread safety: no state; several parses may run at once.
#include "Features/FileIO/PSD/PSDRecords.h"

#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace tavrin::fileio::PSDParser {

/// Tagged-block keys whose length is 8 bytes wide in PSB files.
const std::set<std::string>& wideKeys();

/// The whole file; the records' byte ranges index `bytes`.
PSDFile parse(std::span<const std::uint8_t> bytes);

void parseResources(PSDReader reader, PSDFile& file);
void parseLayerAndMask(PSDReader reader, bool psb, int depth, PSDFile& file);
std::vector<PSDLayerRecord> parseLayerInfo(PSDReader reader, bool psb);
PSDLayerRecord parseLayerRecord(PSDReader& reader, bool psb, int index);
PSDMask parseMask(PSDReader reader, std::int64_t length, bool psb);
/// Walks blocks while 12 bytes or more remain, calling `action` with the key
/// and a reader bounded to the body; resynchronises over up to 3 stray bytes.
void forEachTaggedBlock(PSDReader& reader, bool psb, int alignment,
                        const std::function<void(const std::string&, PSDReader&)>& action);

} // namespace tavrin::fileio::PSDParser
