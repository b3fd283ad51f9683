#pragma once
// A document template on disk: a folder "<name>.qvtemplate" holding
// "template.json" (TemplateDescriptor), optionally "vorschau.png" (a preview of
// at most 512 pixels), an example photo named by the description and a whole
// native package "dokument.tavdoc".
//
// `read` loads a folder, refusing newer template formats; `makeDocumentState`
// turns a bundle into a new document (the embedded one when there is one,
// otherwise one built from the description); `write` saves an open document
// as a template folder. A document made from a template carries a
// `TemplateOrigin` in its metadata under "template.origin".
//
// Thread safety: plain values and synchronous functions without shared state;
// any thread.
#include "Core/IO/TemplateDescriptor.h"
#include "Core/Model/DocumentSources.h"
#include "Core/Model/DocumentState.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QImage;

namespace tavrin::core {

/// The template a document was made from: its identifier and its title as
/// shown when the document was made. Coded as {"id", "title"}, both required.
struct TemplateOrigin {
    inline static const std::string metadataKey = "template.origin";
    inline static const std::string typeID = "template.origin";
    static constexpr std::int64_t version = 1;

    std::string id;
    std::string title;

    bool operator==(const TemplateOrigin&) const = default;
};

void to_json(Json& j, const TemplateOrigin& v);
void from_json(const Json& j, TemplateOrigin& v);

/// What `TemplateBundle::write` takes over from the document.
struct TemplateSaveOptions {
    bool canvasAndResolution = true;
    bool guides = true;
    bool frames = true;
    bool allLayersAsDocument = false;
    bool currentImageAsExample = false;
    bool checks = true;
    bool operator==(const TemplateSaveOptions&) const = default;
};

struct TemplateBundle {
    static constexpr std::string_view fileExtension = "qvtemplate";
    static constexpr std::int64_t formatVersion = 1;
    inline static const std::string descriptorFileName = "template.json";
    inline static const std::string previewFileName = "vorschau.png";
    inline static const std::string exampleFileName = "beispiel.jpg";
    inline static const std::string documentFileName = "dokument.tavdoc";
    /// Metadata key and type of the checks copied into a new document.
    inline static const std::string checksKey = "template.checks";

    using TemplateError = core::TemplateError;

    using SaveOptions = TemplateSaveOptions;

    /// The folder the bundle was read from.
    std::optional<std::filesystem::path> url;
    TemplateDescriptor descriptor;
    /// The decoded "vorschau.png".
    std::shared_ptr<const QImage> preview;
    /// The example asset as an embeddable source image.
    std::optional<DocumentSource> exampleImage;
    /// The decoded "dokument.tavdoc".
    std::optional<DocumentState> document;

    explicit TemplateBundle(TemplateDescriptor descriptor) : descriptor(std::move(descriptor)) {}

    const std::string& id() const { return descriptor.id; }

    /// Loads the folder at `from` (also a Qt resource path ":/…"). Throws only
    /// TemplateError, naming the folder without its extension.
    static TemplateBundle read(const std::filesystem::path& from);

    /// A new document of this template at `dpi` (the description's own
    /// resolution when absent): the stored document unchanged when there is
    /// one, otherwise canvas, background, guides, frame layers and the
    /// "template.checks" and "template.origin" records. Throws EncodingError
    /// when a payload has no JSON form.
    DocumentState makeDocumentState(std::optional<double> dpi = std::nullopt) const;

    /// Saves `document` as a template folder at `to`, described by
    /// `descriptor` as changed by `options`. The folder is built beside the
    /// destination and replaces it only once complete, so a failure leaves an
    /// existing template as it was. Throws FileOps::FileError, the package
    /// writer's errors and EncodingError.
    static void write(const DocumentState& document, const std::filesystem::path& to,
                      const TemplateDescriptor& descriptor, const SaveOptions& options = {},
                      const QImage* preview = nullptr);

    /// The user template folder: "local.tavrin/Vorlagen" in the user's data
    /// folder. Not created here.
    static std::filesystem::path userDirectory();

    /// Whether an example asset name may be opened inside the folder: not
    /// empty, at most 255 characters, no "/" or "\", not beginning with ".".
    static bool isPlainFileNameForAsset(std::string_view name);
    /// `image` reduced so that its longer side is at most `maxEdge` (8 bits per
    /// channel, premultiplied, its own colour space); unchanged when it fits.
    static QImage scaled(const QImage& image, int maxEdge);
    /// The bytes of `image` as one file of `format` ("PNG", "JPEG"); `quality`
    /// 0…100 or −1 for the encoder's default. Nothing when encoding fails.
    static std::optional<std::vector<std::uint8_t>> encoded(const QImage& image, const char* format, int quality = -1);
};

} // namespace tavrin::core
