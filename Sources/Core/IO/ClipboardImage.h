#pragma once
// Pictures that other programs put on the clipboard or drag in: the encoded
// bytes of the first image type offered, read into an embedded source.
//
// Thread safety: main thread only (clipboard contents are).
#include "Core/Model/DocumentSources.h"

#include <optional>
#include <string>

class QMimeData;

namespace tavrin::core::ClipboardImage {

/// Whether the data offers a picture in a type that can be read.
bool hasImage(const QMimeData* data);
/// The first offered picture as a source; none without one. Damaged or
/// oversized data throws the import error that says so
/// (ImportError::unreadable, ImportError::tooLarge); nothing is decoded
/// beyond the header.
std::optional<DocumentSource> source(const QMimeData* data);

} // namespace tavrin::core::ClipboardImage
