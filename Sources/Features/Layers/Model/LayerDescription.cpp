#include "Features/Layers/Model/LayerDescription.h"

#include "Features/Layers/LayersStrings.h"

#include "Core/IO/FeatureRegistry.h"

#include <QString>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <array>
#include <cmath>
#include <vector>

namespace tavrin::layers::LayerDescription {

namespace {

constexpr std::array<char16_t, 16> kindNameCutCharacters{
    u'\u201E', u'\u201C', u'\u201D', u'"', u'\u00AB', u'\u00BB', u'\u201A', u'\u2018',
    u'\u2019', u'\'',     u':',      u'(', u',',      u'.',      u';',      u'\n'};

constexpr std::array<std::string_view, 26> titleCaseMinorWords{
    "a",  "an", "the", "and", "but", "or", "nor", "for", "so",   "yet",  "as",   "at",   "by",
    "in", "of", "off", "on",  "per", "to", "up",  "via", "with", "from", "into", "onto", "over"};

constexpr int kindNameMaximumLength = 40;

QString qText(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

bool isKindNameBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

/// The length of the first user-perceived character of a non-empty text.
qsizetype firstGraphemeLength(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? end : text.size();
}

/// The registry's handler for the content, when the content is of the summary's type.
core::LayerContentHandlerType handlerFor(const core::LayerKindSummary& kind, const core::FeatureRegistry* registry,
                                         const core::OpaqueContent* content)
{
    if (!registry || !content || content->typeID != kind.typeID()) return nullptr;
    return registry->contentHandler(kind.typeID());
}

std::optional<std::string> handlerShortName(const core::LayerKindSummary& kind, const core::FeatureRegistry* registry,
                                            const core::OpaqueContent* content)
{
    const core::LayerContentHandlerType handler = handlerFor(kind, registry, content);
    if (!handler) return std::nullopt;
    return kindName(handler->accessibilitySummary(*content));
}

std::string percentText(float fraction, const QLocale& locale)
{
    const double percent = std::round(double(fraction) * 100.0);
    return (locale.toString(percent, 'f', 0) + locale.percent()).toStdString();
}

} // namespace

std::optional<std::string> kindName(std::string_view summary)
{
    QString text = qText(summary);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (std::find(kindNameCutCharacters.begin(), kindNameCutCharacters.end(), c) != kindNameCutCharacters.end()) {
            text.truncate(i);
            break;
        }
    }
    qsizetype begin = 0, end = text.size();
    while (begin < end && isKindNameBlank(text.at(begin))) ++begin;
    while (end > begin && isKindNameBlank(text.at(end - 1))) --end;
    text = text.mid(begin, end - begin);
    if (text.isEmpty() || graphemeCount(text) > kindNameMaximumLength) return std::nullopt;
    return text.toStdString();
}

std::optional<std::string> kindDescription(const core::LayerKindSummary& kind, const core::FeatureRegistry* registry,
                                           const core::OpaqueContent* content)
{
    using Case = core::LayerKindSummary::Case;
    switch (kind.kind()) {
    case Case::content:
        if (auto name = handlerShortName(kind, registry, content)) return name;
        return LayersStrings::s("layers.kind.content", "content layer");
    case Case::adjustment:
        if (registry)
            if (const core::AdjustmentType adjustment = registry->adjustment(kind.typeID()))
                return LayersStrings::s("layers.kind.adjustmentNamed", "adjustment layer %@",
                                        {adjustment->descriptor().title.resolved()});
        return LayersStrings::s("layers.kind.adjustment", "adjustment layer");
    case Case::group:
        return LayersStrings::s("layers.kind.group", "group");
    case Case::pixel:
        break;
    }
    return std::nullopt;
}

std::string accessibilityLabel(const core::LayerViewModel& layer, bool isSelected, const core::FeatureRegistry* registry,
                               const core::OpaqueContent* content, const QLocale& locale)
{
    std::vector<std::string> parts;
    parts.push_back(layer.name());
    parts.push_back(layer.isVisible() ? LayersStrings::s("layers.a11y.visible", "visible")
                                      : LayersStrings::s("layers.a11y.hidden", "hidden"));
    parts.push_back(LayersStrings::s("layers.a11y.opacity", "Opacity %@", {percentText(layer.opacity(), locale)}));
    if (layer.blendMode() != core::LayerBlendMode::normal && layer.blendMode() != core::LayerBlendMode::passThrough)
        parts.push_back(core::title(layer.blendMode()).resolved());
    if (auto kind = kindDescription(layer.kind(), registry, content)) parts.push_back(*kind);
    if (layer.extensionKeys().contains("ai.generation")) parts.push_back(LayersStrings::s("layers.a11y.ai", "AI layer"));
    if (layer.isClipped()) parts.push_back(LayersStrings::s("layers.a11y.clipped", "clipping mask"));
    if (layer.mask())
        parts.push_back(layer.mask()->isEnabled ? LayersStrings::s("layers.a11y.mask", "with mask")
                                                : LayersStrings::s("layers.a11y.maskDisabled", "mask disabled"));
    if (!layer.locks().isEmpty()) parts.push_back(LayersStrings::s("layers.a11y.locked", "locked"));
    if (layer.isMissingHandler()) parts.push_back(LayersStrings::s("layers.a11y.missingHandler", "module missing"));
    if (layer.contentStatus()) parts.push_back(layer.contentStatus()->message);
    if (isSelected) parts.push_back(LayersStrings::s("layers.a11y.selected", "selected"));

    std::string label;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) label += ", ";
        label += parts[i];
    }
    return label;
}

std::string uiLanguageCode()
{
    // The library's table is written in English only; once it has
    // translations, this answers the first of them the user prefers.
    return "en";
}

std::string headerCase(std::string_view text, std::string_view languageCode)
{
    if (!qText(languageCode).toLower().startsWith(u"en")) return std::string(text);
    const QStringList pieces = qText(text).split(u' ');
    QStringList result;
    result.reserve(pieces.size());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        if (piece.isEmpty()) {
            result.push_back(piece);
            continue;
        }
        const QString lower = piece.toLower();
        const std::string lowerText = lower.toStdString();
        const bool inner = i > 0 && i < pieces.size() - 1;
        if (inner && std::find(titleCaseMinorWords.begin(), titleCaseMinorWords.end(), lowerText) !=
                         titleCaseMinorWords.end()) {
            result.push_back(lower);
            continue;
        }
        const qsizetype first = firstGraphemeLength(piece);
        result.push_back(piece.left(first).toUpper() + piece.mid(first));
    }
    return result.join(u' ').toStdString();
}

std::string kindTitle(const core::LayerKindSummary& kind, const core::FeatureRegistry* registry,
                      const core::OpaqueContent* content, std::string_view languageCode)
{
    using Case = core::LayerKindSummary::Case;
    switch (kind.kind()) {
    case Case::content:
        if (auto name = handlerShortName(kind, registry, content)) return headerCase(*name, languageCode);
        return LayersStrings::s("layers.kindTitle.content", "Content Layer");
    case Case::adjustment:
        if (registry)
            if (const core::AdjustmentType adjustment = registry->adjustment(kind.typeID()))
                return adjustment->descriptor().title.resolved();
        return LayersStrings::s("layers.kindTitle.adjustment", "Adjustment Layer");
    case Case::group:
        return LayersStrings::s("layers.kindTitle.group", "Group");
    case Case::pixel:
        break;
    }
    return LayersStrings::s("layers.kindTitle.pixel", "Pixel Layer");
}

std::string symbol(const core::LayerKindSummary& kind, const core::FeatureRegistry* registry)
{
    using Case = core::LayerKindSummary::Case;
    switch (kind.kind()) {
    case Case::content:
        if (registry)
            if (const core::LayerContentHandlerType handler = registry->contentHandler(kind.typeID()))
                return handler->symbol();
        return "square.on.square";
    case Case::adjustment:
        if (registry)
            if (const core::AdjustmentType adjustment = registry->adjustment(kind.typeID()))
                return adjustment->descriptor().symbol;
        return "circle.lefthalf.filled";
    case Case::group:
        return "folder";
    case Case::pixel:
        break;
    }
    return "photo";
}

} // namespace tavrin::layers::LayerDescription
