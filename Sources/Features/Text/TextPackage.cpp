#include "Features/Text/TextPackage.h"

#include "Features/Text/Actions/TextActionMappings.h"
#include "Features/Text/Commands/TextLayerCommands.h"
#include "Features/Text/Handlers/ShapeLayerHandler.h"
#include "Features/Text/Handlers/TextLayerHandler.h"
#include "Features/Text/TextStrings.h"
#include "Features/Text/Tools/ShapeTool.h"
#include "Features/Text/Tools/TextTool.h"
#include "Features/Text/UI/ShapeInspector.h"
#include "Features/Text/UI/TextInspector.h"

#include "Core/Extensibility/LayerViewModel.h"

#include <QCoreApplication>

#include <atomic>

namespace tavrin::text {

core::LocalizedString TextPackage::displayName()
{
    return TextStrings::r("text.package.name", "Text");
}

void TextPackage::registerIn(core::FeatureRegistry& registry)
{
    // 1–2: the content handlers through which text and shape layers exist.
    registry.registerContentHandler(TextLayerHandler::shared());
    registry.registerContentHandler(ShapeLayerHandler::shared());
    // 3: the text layer commands that recorded steps play.
    TextLayerCommands::registerIn(registry);
    // 4: what becomes of Photoshop's text steps.
    TextActionMappings::registerIn(registry);
    // 5–6: the type tool group and the type tool.
    registry.registerToolGroup(
        {core::ToolGroupID(IDs::typeGroup), TextStrings::r("text.tool.type", "Type Tool"), 400, U't'});
    registry.registerTool({IDs::typeTool, TextStrings::r("text.tool.type", "Type Tool"), "textformat",
                           core::ToolGroupID(IDs::typeGroup), 0, [] { return std::make_unique<TextTool>(); }});
    // 7–11: the shape tool group and the rectangle, ellipse and line tools,
    //       which share one options object per registration.
    registry.registerToolGroup({core::ToolGroupID(IDs::shapeGroup), TextStrings::r("text.tool.shapes", "Shapes"), 410,
                                U'u'});
    const SharedShapeOptions shared;
    const auto shapeTool = [&registry, &shared](const char* id, std::string_view key, std::string_view english,
                                                const char* symbol, std::int64_t order, ShapeLayerModel::Kind kind) {
        registry.registerTool({id, TextStrings::r(key, english), symbol, core::ToolGroupID(IDs::shapeGroup), order,
                               [kind, options = shared.value] { return std::make_unique<ShapeTool>(kind, options); }});
    };
    shapeTool(IDs::rectangleTool, "text.tool.rectangle", "Rectangle", "rectangle", 0, ShapeLayerModel::Kind::rectangle);
    shapeTool(IDs::ellipseTool, "text.tool.ellipse", "Ellipse", "circle", 1, ShapeLayerModel::Kind::ellipse);
    shapeTool(IDs::lineTool, "text.tool.line", "Line", "line.diagonal", 2, ShapeLayerModel::Kind::line);
    // 12–13: the text and shape inspectors of the properties panel.
    const auto contentOf = [](std::string_view typeID) {
        return [typeID](const core::LayerViewModel& layer) {
            return layer.kind().kind() == core::LayerKindSummary::Case::content && layer.kind().typeID() == typeID;
        };
    };
    registry.registerInspector({IDs::textInspector, 100, contentOf(TextLayerModel::typeID),
                                [](core::PanelContext& context, const core::LayerID& layer) {
                                    return core::ViewRequest(IDs::textInspector,
                                                             std::function<QWidget*()>([&context, layer] {
                                                                 return TextInspector::forPanel(context, layer);
                                                             }));
                                }});
    registry.registerInspector({IDs::shapeInspector, 100, contentOf(ShapeLayerModel::typeID),
                                [](core::PanelContext& context, const core::LayerID& layer) {
                                    return core::ViewRequest(IDs::shapeInspector,
                                                             std::function<QWidget*()>([&context, layer] {
                                                                 return ShapeInspector::forPanel(context, layer);
                                                             }));
                                }});
    // 14: the diagnostic probes, last.
    TextProbes::startIfRequested();
}

namespace TextProbes {

namespace {
// Set once on the main thread; a second registration starts nothing again.
std::atomic<bool> toolProbeStarted{false};
std::atomic<bool> optionsProbeStarted{false};
} // namespace

int startIfRequested()
{
    static const QStringList arguments = QCoreApplication::arguments();
    return startIfRequested(arguments);
}

int startIfRequested(const QStringList& arguments)
{
    int started = 0;
    // The probes themselves arrive with the type tool; until then a requested
    // probe is only marked started.
    if (arguments.contains("-QVTextToolProbe") && !toolProbeStarted.exchange(true)) ++started;
    if (arguments.contains("-QVTextOptionsProbe") && !optionsProbeStarted.exchange(true)) ++started;
    return started;
}

} // namespace TextProbes

} // namespace tavrin::text
