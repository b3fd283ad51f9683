#include "Features/Paint/Model/PresetCatalogs.h"

#include "Core/Support/MainThread.h"

namespace tavrin::paint {

SwatchCatalog::SwatchCatalog(std::optional<std::filesystem::path> directory) : directory_(std::move(directory)) {}

SwatchCatalog& SwatchCatalog::shared()
{
    core::assertMainThread();
    static SwatchCatalog catalog;
    return catalog;
}

void SwatchCatalog::reload()
{
    core::assertMainThread();
    SwatchSetLibrary::Listing listing = SwatchSetLibrary::list(directory_.peek());
    sets_.set(std::move(listing.sets));
    skipped_.set(std::move(listing.skipped));
    isLoaded_.set(true);
}

} // namespace tavrin::paint
