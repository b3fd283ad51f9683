#include "Core/IO/TemplateBundle.h"

#include "Core/IO/DocumentPackage.h"
#include "Core/IO/FileTypes.h"
#include "Core/IO/SourceImageCache.h"
#include "Core/Model/FrameContent.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/FileOps.h"
#include "Core/Support/Json.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QStandardPaths>
#include <QUuid>

#include <cmath>
#include <system_error>

namespace tavrin::core {

void to_json(Json& j, const TemplateOrigin& v) { j = Json{{"id", v.id}, {"title", v.title}}; }

void from_json(const Json& j, TemplateOrigin& v)
{
    v.id = json::string(j, "id");
    v.title = json::string(j, "title");
}

namespace {

QString qPath(const std::filesystem::path& path) { return QFile::decodeName(QByteArray(path.c_str())); }

/// The folder's last path component without its extension.
std::string bundleName(const std::filesystem::path& folder)
{
    std::filesystem::path p = folder;
    if (!p.has_filename()) p = p.parent_path();
    return p.stem().string();
}

/// The whole file, or nothing when it is missing, a folder or unreadable.
std::optional<QByteArray> readFile(const QString& path)
{
    if (!QFileInfo(path).isFile()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    FileOps::writeAtomically(path, bytes);
}

/// The frame layers of the document that `write` describes, in tree order:
/// content "core.frame" of version 1 or older whose payload decodes.
std::vector<std::pair<LayerNode, FrameContent>> frameLayers(const DocumentState& document)
{
    std::vector<std::pair<LayerNode, FrameContent>> result;
    for (const LayerNode& node : document.allNodes()) {
        const OpaqueContent* payload = node.kind.kind() == LayerKind::Case::content ? node.kind.payload() : nullptr;
        if (!payload || payload->typeID != FrameContent::typeID || payload->version > FrameContent::currentVersion)
            continue;
        try {
            result.emplace_back(node, payload->decode<FrameContent>().sanitized());
        } catch (const std::exception&) {
            // A payload that does not decode is not a frame to describe.
        }
    }
    return result;
}

} // namespace

// ------------------------------------------------------------ reading

TemplateBundle TemplateBundle::read(const std::filesystem::path& from)
{
    const std::string name = bundleName(from);
    const QString folder = qPath(from);

    std::optional<QByteArray> bytes = readFile(folder + u'/' + QString::fromStdString(descriptorFileName));
    if (!bytes) throw TemplateError::unreadable(name);

    std::int64_t version = 0;
    try {
        Json probe = json::parse(bytes->toStdString());
        if (!probe.is_object()) throw TemplateError::unreadable(name);
        version = json::int64(probe, "formatVersion");
    } catch (const DecodingError&) {
        throw TemplateError::unreadable(name);
    }
    if (version > formatVersion) throw TemplateError::newerVersion(name, version);
    if (version < formatVersion) throw TemplateError::unreadable(name);

    std::optional<TemplateDescriptor> descriptor;
    try {
        descriptor = TemplateDescriptor::fromJSON(std::string_view(bytes->constData(), std::size_t(bytes->size())));
    } catch (const std::exception&) {
        throw TemplateError::unreadable(name);
    }

    TemplateBundle bundle(std::move(*descriptor));
    bundle.url = from;

    const QString previewPath = folder + u'/' + QString::fromStdString(previewFileName);
    if (QFileInfo::exists(previewPath)) {
        QImageReader reader(previewPath);
        QImage image = reader.read();
        if (!image.isNull()) bundle.preview = std::make_shared<const QImage>(std::move(image));
    }

    if (const auto& asset = bundle.descriptor.exampleAsset; asset && isPlainFileNameForAsset(*asset)) {
        if (std::optional<QByteArray> data = readFile(folder + u'/' + QString::fromStdString(*asset))) {
            std::optional<std::string> utType;
            const std::string extension = std::filesystem::path(*asset).extension().string();
            if (extension.size() > 1)
                if (const FileType* type = FileTypes::withExtension(extension.substr(1)))
                    utType = std::string(type->identifier);
            try {
                std::vector<std::uint8_t> raw(data->begin(), data->end());
                bundle.exampleImage = DocumentSource::make(std::move(raw), *asset, utType);
            } catch (const std::exception&) {
                // An example that cannot be used is simply left out.
            }
        }
    }

    const QString documentPath = folder + u'/' + QString::fromStdString(documentFileName);
    if (QFileInfo::exists(documentPath)) {
        try {
            bundle.document = TavdocFormat::read(from / documentFileName);
        } catch (const TavdocFormat::FormatError& error) {
            if (error.kind() == TavdocFormat::FormatError::Kind::newerVersion)
                throw TemplateError::newerVersion(name, error.version());
            throw TemplateError::unreadable(name);
        } catch (const std::exception&) {
            throw TemplateError::unreadable(name);
        }
    }
    return bundle;
}

bool TemplateBundle::isPlainFileNameForAsset(std::string_view name)
{
    if (name.empty() || name.size() > 255) {
        // Counted in characters: a long name of multi-byte letters may still fit.
        if (name.empty() || QString::fromUtf8(name.data(), qsizetype(name.size())).size() > 255) return false;
    }
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
    if (name.front() == '.') return false; // also "." and ".."
    return true;
}

// ------------------------------------------------------------ making a document

DocumentState TemplateBundle::makeDocumentState(std::optional<double> dpi) const
{
    if (document) return *document;

    const double r = DocumentLimits::sanitizedDPI(dpi.value_or(descriptor.canvas.dpi));
    const PixelSize size = descriptor.canvasSize(r);
    const double m = descriptor.physical ? r : DocumentLimits::sanitizedDPI(descriptor.canvas.dpi);

    DocumentState state(CanvasInfo(size, descriptor.canvas.colorProfile(), r), {}, {});
    state.activeLayerID.reset();
    state.selectedLayerIDs.clear();

    if (std::optional<RGBAColor> background = descriptor.canvas.backgroundColor()) {
        LayerNode node(LayerID::make(), CoreStrings::s("template.layer.background", "Background"), LayerKind::pixel());
        LayerPixels pixels{TileGrid(TileFormat::rgba16Float, Float4{background->r, background->g, background->b, background->a}),
                           std::nullopt};
        state.insert(node, pixels, LayerTreePosition::top());
    }

    for (const TemplateDescriptor::GuideSpec& spec : descriptor.guides) {
        if (!std::isfinite(spec.mm)) continue;
        const double position = spec.mm / 25.4 * m;
        if (!std::isfinite(position) || std::fabs(position) > double(DocumentLimits::maxCoordinate)) continue;
        state.guides.emplace_back(QUuid::createUuid(),
                                  spec.axis == "vertical" ? GuideAxis::vertical : GuideAxis::horizontal, position);
    }
    state.guidesLocked = descriptor.guidesLocked;

    for (const TemplateDescriptor::LayerSpec& spec : descriptor.layers) {
        if (spec.kind != TemplateDescriptor::LayerKindSpec::frame) continue;
        FrameContent frame;
        frame.rect = spec.rect(m, size);
        frame.cornerRadius = std::isfinite(spec.cornerRadiusMM) ? m * std::max(spec.cornerRadiusMM, 0.0) / 25.4 : 0;
        frame.aspectLocked = spec.aspectLocked;
        frame.fit = spec.fit;
        frame.placement = FrameTransform::identity();
        frame.placementGroup = spec.placementGroup;
        frame.role = spec.role;
        frame.exampleAsset = descriptor.exampleAsset;
        frame = frame.sanitized();
        OpaqueContent payload = OpaqueContent::encoding(FrameContent::typeID, FrameContent::currentVersion, frame);
        LayerNode node(LayerID::make(), spec.localizedName(), LayerKind::content(std::move(payload)));
        state.insert(node, LayerPixels{}, LayerTreePosition::top());
    }

    if (!state.layers.empty()) state.setActiveLayer(state.layers.back().id);

    if (!descriptor.checksJSON.empty())
        state.metadata[checksKey] = OpaqueContent(checksKey, 1, descriptor.checksJSON);
    TemplateOrigin origin{descriptor.id, descriptor.title.resolved()};
    state.metadata[TemplateOrigin::metadataKey] =
        OpaqueContent::encoding(TemplateOrigin::typeID, TemplateOrigin::version, origin);
    return state;
}

// ------------------------------------------------------------ writing

void TemplateBundle::write(const DocumentState& document, const std::filesystem::path& to,
                           const TemplateDescriptor& descriptor, const SaveOptions& options, const QImage* preview)
{
    // Built beside the destination and swapped in at the end, so saving over
    // an existing template never loses it when a step fails half-way.
    std::error_code ec;
    if (!to.parent_path().empty()) std::filesystem::create_directories(to.parent_path(), ec);
    if (ec) throw FileOps::FileError("create folder", to.parent_path(), ec.value());
    const std::filesystem::path folder = FileOps::makeReplacementFolder(to);
    struct Cleanup {
        std::filesystem::path path;
        ~Cleanup()
        {
            std::error_code ignored;
            if (!path.empty()) std::filesystem::remove_all(path, ignored);
        }
    } cleanup{folder};

    TemplateDescriptor d = descriptor;
    d.formatVersion = formatVersion;
    const double resolution = std::max(document.canvas.dpi, 1.0);

    if (options.canvasAndResolution) {
        d.canvas.width = document.canvas.size.width;
        d.canvas.height = document.canvas.size.height;
        d.canvas.dpi = document.canvas.dpi;
        d.canvas.profile = document.canvas.profile == ColorProfile::displayP3() ? "displayP3" : "sRGB";
    }

    d.guides.clear();
    d.guidesLocked = false;
    if (options.guides) {
        for (const Guide& guide : document.guides) {
            if (!guide.isWithinLimits()) continue;
            d.guides.emplace_back(guide.axis == GuideAxis::vertical ? "vertical" : "horizontal",
                                  guide.position / resolution * 25.4);
        }
        d.guidesLocked = document.guidesLocked;
    }

    const std::vector<std::pair<LayerNode, FrameContent>> frames = frameLayers(document);
    d.layers.clear();
    if (options.frames) {
        const double f = 25.4 / resolution;
        for (const auto& [node, c] : frames) {
            TemplateDescriptor::LayerSpec spec(
                TemplateDescriptor::LayerKindSpec::frame, TemplateDescriptor::LocalizedText(node.name, node.name),
                std::vector<double>{double(c.rect.x) * f, double(c.rect.y) * f, double(c.rect.width) * f,
                                    double(c.rect.height) * f},
                std::nullopt, c.fit, c.aspectLocked, f * c.cornerRadius, c.placementGroup, c.role);
            d.layers.push_back(std::move(spec));
        }
    }

    if (!options.checks) d.checksJSON.clear();
    d.exampleAsset.reset();

    if (options.currentImageAsExample) {
        for (const auto& [node, c] : frames) {
            if (!c.sourceID) continue;
            // Only the first filled frame counts, whether or not its picture can be used.
            auto source = document.sources.find(*c.sourceID);
            if (source == document.sources.end()) break;
            std::optional<QImage> image = SourceImageCache::shared().image(source->second);
            if (!image) break;
            std::optional<std::vector<std::uint8_t>> bytes = encoded(scaled(*image, 1600), "JPEG", 85);
            if (!bytes) break;
            writeFile(folder / exampleFileName, *bytes);
            d.exampleAsset = exampleFileName;
            break;
        }
    }

    if (preview && !preview->isNull()) {
        if (std::optional<std::vector<std::uint8_t>> bytes = encoded(scaled(*preview, 512), "PNG"))
            writeFile(folder / previewFileName, *bytes);
    }

    if (options.allLayersAsDocument) {
        DocumentState copy = document;
        const std::unordered_set<SourceID> used = copy.usedSourceIDs();
        if (used.size() != copy.sources.size())
            std::erase_if(copy.sources, [&used](const auto& entry) { return !used.contains(entry.first); });
        TavdocFormat::write(copy, folder / documentFileName);
    }

    const std::string text = d.json();
    writeFile(folder / descriptorFileName, std::vector<std::uint8_t>(text.begin(), text.end()));

    FileOps::replaceItem(to, folder);
    cleanup.path.clear();
}

std::filesystem::path TemplateBundle::userDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return std::filesystem::path(QFile::encodeName(base).toStdString()) / "local.tavrin" / "Vorlagen";
}

// ------------------------------------------------------------ images

QImage TemplateBundle::scaled(const QImage& image, int maxEdge)
{
    const int longer = std::max(image.width(), image.height());
    if (longer == 0 || maxEdge >= longer) return image;
    const double s = double(maxEdge) / double(longer);
    const int width = std::max(1, int(std::round(s * image.width())));
    const int height = std::max(1, int(std::round(s * image.height())));
    QImage source = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QImage result = source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (result.isNull()) return image;
    result.setColorSpace(image.colorSpace().isValid() ? image.colorSpace() : QColorSpace(QColorSpace::SRgb));
    return result;
}

std::optional<std::vector<std::uint8_t>> TemplateBundle::encoded(const QImage& image, const char* format, int quality)
{
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    if (!writer.write(image)) return std::nullopt;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

} // namespace tavrin::core
