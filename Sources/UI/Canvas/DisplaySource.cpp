#include "UI/Canvas/DisplaySource.h"

#include "Core/Editing/DisplaySnapshot.h"
#include "Core/Storage/TilePyramid.h"
#include "Core/Support/Half.h"
#include "UI/Canvas/DisplayRenderer.h"

namespace tavrin::ui {

using core::PixelRect;

namespace {

class CoreSnapshot : public DisplaySnapshot {
public:
    explicit CoreSnapshot(core::DisplaySnapshot snapshot) : snapshot_(std::move(snapshot)) {}

    core::PixelSize canvasSize() const override { return snapshot_.canvas().size; }
    void renderRegionHalf(core::TileCoord tile, int level, const PixelRect& region, std::uint16_t* base) const override
    {
        snapshot_.renderRegionHalf(tile, level, region, base);
    }
    void prewarm(int level, const PixelRect& documentRect) const override { (void)snapshot_.prewarm(level, documentRect); }

private:
    core::DisplaySnapshot snapshot_;
};

} // namespace

std::shared_ptr<const DisplaySnapshot> wrapSnapshot(core::DisplaySnapshot snapshot)
{
    return std::make_shared<CoreSnapshot>(std::move(snapshot));
}

void writeRegionHalf(const float* source, const PixelRect& sourceRect, const PixelRect& region, PixelRect tileRect,
                     std::uint16_t* base)
{
    const auto part = region.intersection(tileRect);
    if (!part) return;
    const auto inSource = part->intersection(sourceRect);
    if (!inSource) return;
    for (std::int64_t y = inSource->y; y < inSource->maxY(); ++y) {
        const float* from = source + ((y - sourceRect.y) * sourceRect.width + (inSource->x - sourceRect.x)) * 4;
        std::uint16_t* to = base + ((y - tileRect.y) * 256 + (inSource->x - tileRect.x)) * 4;
        core::Half::fromFloat(from, to, std::size_t(inSource->width) * 4);
    }
}

// ------------------------------------------------------------------ a document value

DocumentDisplaySource::DocumentDisplaySource(core::DocumentState document)
    : document_(std::move(document)),
      pyramidCache_(std::make_shared<core::TilePyramidCache>(core::TilePyramidCache::defaultBudget()))
{
}

void DocumentDisplaySource::setDocument(core::DocumentState document) { document_ = std::move(document); }

std::shared_ptr<const DisplaySnapshot> DocumentDisplaySource::makeDisplaySnapshot()
{
    pyramidCache_->advancePass();
    core::CompositeInputs inputs(document_);
    inputs.pyramidCache = pyramidCache_;
    inputs.skipsEmptyLayers = true;
    return wrapSnapshot(core::DisplaySnapshot(std::move(inputs)));
}

// ------------------------------------------------------------------ a session

SessionDisplaySource::SessionDisplaySource(core::DocumentSession& session) : session_(session) {}

SessionDisplaySource::~SessionDisplaySource() { detach(); }

void SessionDisplaySource::attach(DisplayRenderer& renderer)
{
    detach();
    DisplayRenderer* r = &renderer;
    observer_ = session_.addObserver([r](const core::SessionEvent& event) {
        switch (event.kind) {
        case core::SessionEvent::Kind::display: r->invalidate(event.tiles, event.region); break;
        case core::SessionEvent::Kind::canvasChanged: r->canvasChanged(); break;
        case core::SessionEvent::Kind::selectionChanged: break;
        }
    });
    probe_ = session_.addDisplayProbe([r] { return r->isBusy(); });
}

void SessionDisplaySource::detach()
{
    if (observer_) session_.removeObserver(*observer_);
    if (probe_) session_.removeDisplayProbe(*probe_);
    observer_.reset();
    probe_.reset();
}

std::shared_ptr<const DisplaySnapshot> SessionDisplaySource::makeDisplaySnapshot()
{
    return wrapSnapshot(session_.makeDisplaySnapshot());
}

core::PixelSize SessionDisplaySource::canvasSize() const { return session_.state().canvas.size; }

void SessionDisplaySource::setDisplayLevel(int level) { session_.setDisplayLevel(level); }

} // namespace tavrin::ui
