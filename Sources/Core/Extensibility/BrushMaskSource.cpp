#include "Core/Extensibility/BrushMaskSource.h"

#include "Core/Support/MainThread.h"

namespace tavrin::core {

namespace {

// Main thread only, so no lock: set once at registration and read by the
// action player, both on the main thread.
BrushMaskSource::Provider& installed()
{
    static BrushMaskSource::Provider value;
    return value;
}

} // namespace

const BrushMaskSource::Provider& BrushMaskSource::provider()
{
    return installed();
}

void BrushMaskSource::setProvider(Provider provider)
{
    assertMainThread();
    installed() = std::move(provider);
}

BrushMaskSource::Provider BrushMaskSource::lookup()
{
    if (!installed()) return {};
    return [](const std::string& id) -> std::shared_ptr<const BrushTipMask> {
        assertMainThread();
        const Provider& now = installed();
        return now ? now(id) : nullptr;
    };
}

} // namespace tavrin::core
