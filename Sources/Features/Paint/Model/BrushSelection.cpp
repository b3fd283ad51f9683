#include "Features/Paint/Model/BrushSelection.h"

#include "Core/Support/Json.h"
#include "Core/Support/MainThread.h"
#include "Features/Paint/Model/TemplateImage.h"
#include "Features/Paint/PaintStrings.h"

#include <algorithm>
#include <cmath>

namespace tavrin::paint {

std::size_t BrushTipSelectionHash::operator()(const BrushTipSelection& s) const noexcept
{
    const core::UuidHash hash;
    return hash(s.group) * 31u ^ hash(s.tip);
}

namespace {

core::Uuid selectionUuid(const core::Json& j, const std::string& key)
{
    const std::optional<core::Uuid> id = core::Uuid::parse(core::json::string(j, key));
    if (!id) throw core::DecodingError::dataCorrupted("Attempted to decode UUID from invalid UUID string.");
    return *id;
}

} // namespace

void to_json(core::Json& j, const BrushTipSelection& v)
{
    j = core::Json{{"group", core::uuidString(v.group)}, {"tip", core::uuidString(v.tip)}};
}

void from_json(const core::Json& j, BrushTipSelection& v)
{
    v = BrushTipSelection{selectionUuid(j, "group"), selectionUuid(j, "tip")};
}

// ------------------------------------------------------------ catalogue

BrushCatalog::BrushCatalog(std::optional<std::filesystem::path> directory) : directory_(std::move(directory)) {}

BrushCatalog& BrushCatalog::shared()
{
    core::assertMainThread();
    static BrushCatalog catalog;
    return catalog;
}

void BrushCatalog::reload()
{
    core::assertMainThread();
    core::BrushLibrary::Listing listing = core::BrushLibrary::list(directory_.peek());
    groups_.set(std::move(listing.groups));
    skipped_.set(std::move(listing.skipped));
    isLoaded_.set(true);
}

std::optional<core::BrushGroup> BrushCatalog::group(const core::Uuid& id) const
{
    for (const core::BrushGroup& g : groups_.get())
        if (g.id == id) return g;
    return std::nullopt;
}

std::optional<std::pair<core::BrushGroup, core::BrushTipResource>> BrushCatalog::resolve(
    const std::optional<BrushTipSelection>& selection) const
{
    if (!selection) return std::nullopt;
    std::optional<core::BrushGroup> found = group(selection->group);
    if (!found) return std::nullopt;
    for (const core::BrushTipResource& tip : found->tips)
        if (tip.id == selection->tip) return std::pair(*found, tip);
    return std::nullopt;
}

std::shared_ptr<const core::BrushTipMask> BrushCatalog::mask(const std::optional<BrushTipSelection>& selection) const
{
    const auto resolved = resolve(selection);
    if (!resolved) return nullptr;
    return core::BrushLibrary::mask(resolved->second, resolved->first, directory_.peek());
}

std::shared_ptr<const core::BrushTipMask> BrushCatalog::mask(const core::Uuid& tip) const
{
    for (const core::BrushGroup& g : groups_.get())
        for (const core::BrushTipResource& t : g.tips)
            if (t.id == tip) return core::BrushLibrary::mask(t, g, directory_.peek());
    return nullptr;
}

void BrushCatalog::setExpanded(bool expanded, const core::BrushGroup& group)
{
    core::BrushGroup changed = group;
    changed.isExpanded = expanded;
    core::BrushLibrary::write(changed, {}, directory_.peek());
    reload();
}

QImage BrushCatalog::thumbnail(const core::BrushTipResource& tip, const core::BrushGroup& group, std::int64_t size)
{
    if (const auto hit = thumbnails_.peek().find(tip.id); hit != thumbnails_.peek().end()) {
        thumbnails_.observers().reportRead();
        return hit->second;
    }
    const std::shared_ptr<const core::BrushTipMask> mask = core::BrushLibrary::mask(tip, group, directory_.peek());
    if (!mask) return {};
    QImage image = core::BrushLibrary::thumbnail(*mask, size);
    if (image.isNull()) return {};
    image = markedAsTemplate(std::move(image));
    thumbnails_.mutate([&](auto& cache) { cache.insert_or_assign(tip.id, image); });
    thumbnailOrder_.mutate([&](std::vector<core::Uuid>& order) { order.push_back(tip.id); });
    while (thumbnailOrder_.peek().size() > thumbnailLimit) {
        const core::Uuid oldest = thumbnailOrder_.peek().front();
        thumbnailOrder_.mutate([](std::vector<core::Uuid>& order) { order.erase(order.begin()); });
        thumbnails_.mutate([&](auto& cache) { cache.erase(oldest); });
    }
    return image;
}

void BrushCatalog::clearThumbnails()
{
    thumbnails_.mutate([](auto& cache) { cache.clear(); });
    thumbnailOrder_.mutate([](std::vector<core::Uuid>& order) { order.clear(); });
}

// ------------------------------------------------------------ texts

namespace BrushPresentation {

std::vector<std::string> approximationDetails(const core::BrushTipResource& tip)
{
    std::vector<std::string> details;
    details.reserve(tip.notes.size());
    for (const core::BrushImportNote note : tip.notes) details.push_back(core::text(note).resolved());
    return details;
}

std::optional<std::string> approximationLabel(const core::BrushTipResource& tip)
{
    if (tip.isFaithful()) return std::nullopt;
    return PaintStrings::s("paint.brush.approximated", "Approximated — not everything could be taken over");
}

std::string tooltip(const core::BrushTipResource& tip)
{
    const double diameter = std::isfinite(tip.diameter) ? std::round(double(tip.diameter)) : 0.0;
    std::string text = tip.name + " · " + std::to_string(static_cast<long long>(diameter)) + " px";
    if (const std::optional<std::string> label = approximationLabel(tip)) text += " · " + *label;
    return text;
}

} // namespace BrushPresentation
} // namespace tavrin::paint
