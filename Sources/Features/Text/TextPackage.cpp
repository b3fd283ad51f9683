#include "Features/Text/TextPackage.h"

#include "Features/Text/Handlers/ShapeLayerHandler.h"
#include "Features/Text/Handlers/TextLayerHandler.h"
#include "Features/Text/TextStrings.h"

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
    // 3–4: the text layer commands and the Photoshop text-step mappings.
    // 5–11: the type tool group and type tool, the shape tool group and the
    //       rectangle, ellipse and line tools over one shared options object.
    // 12–13: the text and shape inspectors.
    // Each joins here, in this order, when the library holds it.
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
