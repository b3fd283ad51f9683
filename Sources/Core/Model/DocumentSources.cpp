#include "Core/Model/DocumentSources.h"

#include "Core/Support/CoreStrings.h"
#include "Core/Support/Json.h"

#include <QList>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace tavrin::core {

// ------------------------------------------------------------ SourceID

void to_json(Json& j, const SourceID& v) { j = Json{{"raw", uuidString(v.raw)}}; }

void from_json(const Json& j, SourceID& v)
{
    const std::string text = json::string(j, "raw");
    const std::optional<Uuid> uuid = Uuid::parse(text);
    if (!uuid)
        throw DecodingError::dataCorrupted("Attempted to decode UUID from invalid UUID string.");
    v = SourceID(*uuid);
}

// ------------------------------------------------------------ DocumentSource

DocumentSource::DocumentSource(SourceID id, std::string_view fileName, std::string utType, PixelSize pixelSize,
                               SourceBytes data, std::optional<std::filesystem::path> originalURL)
    : id(id), fileName(sanitizedName(fileName)), utType(std::move(utType)), pixelSize(pixelSize),
      data(data ? std::move(data) : std::make_shared<const std::vector<std::uint8_t>>()),
      originalURL(std::move(originalURL))
{
}

std::span<const std::uint8_t> DocumentSource::bytes() const
{
    if (!data)
        return {};
    return {data->data(), data->size()};
}

std::string DocumentSource::sanitizedName(std::string_view name)
{
    constexpr qsizetype maxCharacters = 255;
    const QString input = QString::fromUtf8(name.data(), qsizetype(name.size()));
    std::u32string kept;
    kept.reserve(std::size_t(input.size()));
    for (const uint code : input.toUcs4()) {
        const auto c = char32_t(code);
        const QChar::Category category = QChar::category(c);
        // Control and format characters (bidirectional overrides among them)
        // would make a name display differently from what it is.
        if (category == QChar::Other_Control || category == QChar::Other_Format || c == U'/' || c == U':')
            continue;
        kept.push_back(c);
    }
    QString cleaned = QString::fromUcs4(kept.data(), qsizetype(kept.size())).trimmed();
    if (cleaned.isEmpty())
        return CoreStrings::s("source.unnamed", "Image");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, cleaned);
    qsizetype count = 0;
    while (count < maxCharacters && graphemes.toNextBoundary() != -1)
        ++count;
    if (count == maxCharacters && graphemes.position() < cleaned.size())
        cleaned.truncate(graphemes.position());
    return cleaned.toStdString();
}

bool DocumentSource::isPlainExtension(std::string_view extension)
{
    const QList<uint> characters = QString::fromUtf8(extension.data(), qsizetype(extension.size())).toUcs4();
    return !characters.isEmpty() && characters.size() <= 16
           && std::all_of(characters.begin(), characters.end(),
                          [](uint c) { return QChar::isLetterOrNumber(char32_t(c)); });
}

} // namespace tavrin::core
