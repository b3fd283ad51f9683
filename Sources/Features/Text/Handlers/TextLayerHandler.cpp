#include "Features/Text/Handlers/TextLayerHandler.h"

#include "Features/Text/Engine/FontCatalog.h"
#include "Features/Text/Handlers/ContentHandlerSupport.h"
#include "Features/Text/Model/TextLayerModel.h"
#include "Features/Text/TextStrings.h"

#include "Core/Support/CoreErrors.h"
#include "Core/Support/Diagnostics.h"

#include <QLocale>

#include <cmath>

namespace tavrin::text {

std::shared_ptr<const TextLayerHandler> TextLayerHandler::shared()
{
    static const auto handler = std::make_shared<const TextLayerHandler>();
    return handler;
}

core::OpaqueContent TextLayerHandler::migrate(const core::OpaqueContent& stored) const
{
    if (stored.version > TextLayerModel::currentVersion) throw core::ContentError::unsupportedVersion(stored.version);
    return content(decode<TextLayerModel>(stored));
}

core::Task<core::TileGrid> TextLayerHandler::rasterize(core::OpaqueContent stored, core::CanvasInfo canvas,
                                                       core::EditContext& context) const
{
    const TextLayerModel model = decode<TextLayerModel>(stored).sanitized();
    if (TextLayerStatus::missingFont(model))
        core::CoreDiagnostics::log(TextLog::logger(), core::LogLevel::error,
                                   "Textebene mit fehlender Schrift " + model.font.postScriptName +
                                       " wird mit Ersatzschrift neu gesetzt");
    core::TileGrid grid = co_await ContentHandlerSupport::rasterize(model, std::move(canvas), context);
    co_return grid;
}

std::optional<core::OpaqueContent> TextLayerHandler::transformed(const core::OpaqueContent& stored,
                                                                 const core::AffineTransform& transform) const
{
    try {
        const std::optional<TextLayerModel> moved = decode<TextLayerModel>(stored).transformed(transform);
        if (!moved) return std::nullopt;
        return content(*moved);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace {

std::string effectiveSizeText(double size)
{
    const double rounded = std::round(size * 10) / 10;
    return QLocale().toString(rounded, 'f', rounded == std::round(rounded) ? 0 : 1).toStdString();
}

std::string missingFontShort(const TextLayerModel& model)
{
    return TextStrings::s("text.a11y.missingFont", "Font “%@” is missing", {model.font.postScriptName});
}

} // namespace

std::string TextLayerHandler::accessibilitySummary(const core::OpaqueContent& stored) const
{
    TextLayerModel model;
    try {
        model = decode<TextLayerModel>(stored);
    } catch (const std::exception&) {
        return TextStrings::s("text.a11y.unreadable", "Text layer (unreadable)");
    }
    std::string summary =
        TextStrings::s("text.a11y.summary", "Text layer “%@”, %@, %@ px",
                       {TextLayerModel::autoName(model.text), model.font.family,
                        effectiveSizeText(model.size * model.transform.uniformScale())});
    if (!FontCatalog::exactFont(model.font.postScriptName, 12)) summary += ", " + missingFontShort(model);
    return summary;
}

bool TextLayerHandler::canRender(const core::OpaqueContent& stored) const
{
    try {
        return !TextLayerStatus::missingFont(decode<TextLayerModel>(stored));
    } catch (const std::exception&) {
        return true;
    }
}

std::optional<core::LayerContentStatus> TextLayerHandler::status(const core::OpaqueContent& stored) const
{
    TextLayerModel model;
    try {
        model = decode<TextLayerModel>(stored);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!TextLayerStatus::missingFont(model)) return std::nullopt;
    return core::LayerContentStatus{"exclamationmark.triangle.fill", missingFontShort(model)};
}

bool TextLayerStatus::missingFont(const TextLayerModel& model)
{
    return !FontCatalog::exactFont(model.font.postScriptName, 12);
}

core::LocalizedString TextLayerStatus::missingFontNotice(const TextLayerModel& model)
{
    const PlatformFont replacement = FontCatalog::substitute(model.font, 12);
    return core::LocalizedString(std::string(TextStrings::table), "text.warning.missingFont",
                                 "The font “%@” is not installed. The layer keeps its current look until you edit the "
                                 "text; then “%@” is used instead. Transforming (including image size, canvas size, "
                                 "crop) only changes the existing pixels.",
                                 {model.font.postScriptName, FontCatalog::displayName(replacement)});
}

std::string TextLayerStatus::missingFontMessage(const TextLayerModel& model)
{
    return missingFontNotice(model).resolved();
}

const QLoggingCategory& TextLog::logger()
{
    return core::CoreDiagnostics::category("text");
}

} // namespace tavrin::text
