#pragma once
// A layer transfer on the clipboard or a drag: the item carries the token of
// a stored transfer under the private type "local.tavrin.layer-transfer"
// (which only windows of this process can resolve) and offers other programs
// the layer as PNG and TIFF, rendered only when one of them asks.
//
// Each item has a provider that holds a copy of the transfer; a process-wide
// keep-alive map holds the provider while the item may still be asked for
// data. The provider goes when the item is dropped by the clipboard or the
// drag, when its transfer ends, or when every transfer ends; after that the
// item offers no image data any more.
//
// Thread safety: items and look-ups on the main thread; the keep-alive map is
// guarded by a lock so that data requests from the platform's clipboard
// thread find it consistent. The lock is never held while rendering.
#include "Core/IO/LayerTransfer.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <string>

class QImage;
class QMimeData;

namespace tavrin::core {

/// The private type of a layer transfer's token.
inline constexpr const char* layerTransferType = "local.tavrin.layer-transfer";
inline constexpr const char* pngType = "image/png";
inline constexpr const char* tiffType = "image/tiff";

/// Renders a held transfer for other programs.
///
/// Thread safety: immutable after construction; render from any thread.
class LayerTransferProvider {
public:
    explicit LayerTransferProvider(LayerTransfer transfer) : transfer_(std::move(transfer)) {}
    LayerTransferProvider() = delete;

    const LayerTransfer& transfer() const { return transfer_; }
    /// The bytes for `type` ("image/png" or "image/tiff"); empty for any other
    /// type or when the transfer gives no image.
    QByteArray provideData(const QString& type) const;
    /// The provider is no longer asked for data: it leaves the keep-alive map.
    void finished() const;

    /// The transfer as an 8-bit premultiplied image of its content bounds,
    /// selection and enabled mask applied, in the source's colour space; none
    /// for a group or empty bounds.
    static std::optional<QImage> image(const LayerTransfer& transfer);

private:
    LayerTransfer transfer_;
};

namespace LayerTransferPasteboard {

/// A new clipboard or drag item for the transfer; its provider is kept alive
/// under the transfer's token (replacing an earlier one).
std::unique_ptr<QMimeData> item(const LayerTransfer& transfer);
/// The token an item carries; none without the type or for bytes that are not UTF-8.
std::optional<std::string> token(const QMimeData* data);
/// The carried token resolved in `store` (main thread).
std::optional<LayerTransfer> transfer(const QMimeData* data, const LayerTransferStore& store);

/// Drops the provider kept for the token, if any.
void releaseProvider(const std::string& token);
/// Whether a provider is kept for the token.
bool hasProvider(const std::string& token);

/// PNG bytes of the image (with its colour space); empty when encoding fails.
QByteArray encodePNG(const QImage& image);
/// Baseline TIFF bytes of an 8-bit RGBA image with associated alpha and its
/// ICC profile; empty when encoding fails.
QByteArray encodeTIFF(const QImage& image);

} // namespace LayerTransferPasteboard

} // namespace tavrin::core
