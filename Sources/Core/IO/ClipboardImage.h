#pragma once
// Pictures on the clipboard: reading the encoded bytes of the first image type
// another program offers, and the item a copy of ours puts there.
//
// Thread safety: main thread only (clipboard contents are); `copiedItem` may
// be made on any thread, but handed to the clipboard on the main thread.
#include "Core/Model/DocumentSources.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QImage;
class QMimeData;

namespace tavrin::core::ClipboardImage {

/// Whether the data offers a picture in a type that can be read.
bool hasImage(const QMimeData* data);
/// The bytes of the first offered picture, lossless and richer types first; a
/// picture handed over within the process unencoded comes back as PNG. None
/// without a picture or when an unencoded one cannot be encoded.
std::optional<QByteArray> imageData(const QMimeData* data);
/// The first offered picture as a source; none without one. Damaged or
/// oversized data throws the import error that says so
/// (ImportError::unreadable, ImportError::tooLarge); nothing is decoded
/// beyond the header.
std::optional<DocumentSource> source(const QMimeData* data);

/// The clipboard item of a copied picture: the PNG bytes as given ("image/png"),
/// the `extra` entries under their types, and "image/tiff" made from `image`
/// only when somebody asks for it, then kept.
std::unique_ptr<QMimeData> copiedItem(QImage image, QByteArray png,
                                      std::vector<std::pair<QString, QByteArray>> extra);
/// Whether a copied item has made its TIFF bytes yet; false for other data.
bool hasMadeTIFF(const QMimeData* item);

} // namespace tavrin::core::ClipboardImage
