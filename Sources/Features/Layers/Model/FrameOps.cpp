#include "Features/Layers/Model/FrameOps.h"

#include "Core/Extensibility/FrameLayerHandler.h"
#include "Core/Support/MainThread.h"

#include <QCryptographicHash>

namespace tavrin::layers::FrameOps {

namespace {

void frameOpsWalk(const std::vector<core::LayerNode>& list,
                  std::vector<std::pair<core::LayerID, core::FrameContent>>& into)
{
    for (const core::LayerNode& node : list) {
        if (auto content = core::FrameLayerHandler::content(&node)) into.emplace_back(node.id, std::move(*content));
        if (node.kind.isGroup()) frameOpsWalk(node.children(), into);
    }
}

void frameOpsFeed(QCryptographicHash& hasher, const void* data, std::size_t size)
{
    hasher.addData(QByteArrayView(static_cast<const char*>(data), qsizetype(size)));
}

} // namespace

std::vector<std::pair<core::LayerID, core::FrameContent>> frames(const core::DocumentState& state)
{
    core::assertMainThread();
    std::vector<std::pair<core::LayerID, core::FrameContent>> result;
    frameOpsWalk(state.layers, result);
    return result;
}

std::vector<core::LayerID> sharingSource(const core::LayerID& layer, const core::DocumentState& state)
{
    const auto content = core::FrameLayerHandler::content(state.findNode(layer));
    if (!content || !content->sourceID) return {layer};
    std::vector<core::LayerID> result;
    for (const auto& [id, frame] : frames(state))
        if (frame.sourceID == content->sourceID) result.push_back(id);
    return result;
}

bool isMissingSource(const core::FrameContent& content, const core::DocumentState& state)
{
    return content.sourceID && !state.sources.contains(*content.sourceID);
}

std::optional<RowState> rowState(const core::LayerID& layer, const core::DocumentState& state)
{
    core::assertMainThread();
    const auto content = core::FrameLayerHandler::content(state.findNode(layer));
    if (!content) return std::nullopt;
    RowState row;
    row.isFilled = content->isFilled();
    row.isGrouped = content->placementGroup.has_value();
    row.isMissingSource = isMissingSource(*content, state);
    row.sharedCount = row.isFilled ? std::int64_t(sharingSource(layer, state).size()) : 1;
    return row;
}

std::uint64_t stamp(const core::DocumentState& state)
{
    core::assertMainThread();
    QCryptographicHash hasher(QCryptographicHash::Sha256);
    for (const auto& [id, frame] : frames(state)) {
        frameOpsFeed(hasher, id.raw.bytes.data(), id.raw.bytes.size());
        const char flags[3] = {char(frame.isFilled()), char(frame.placementGroup.has_value()),
                               char(isMissingSource(frame, state))};
        frameOpsFeed(hasher, flags, sizeof flags);
        if (frame.placementGroup) {
            const QByteArray group = frame.placementGroup->toRfc4122();
            frameOpsFeed(hasher, group.data(), std::size_t(group.size()));
        }
    }
    const QByteArray digest = hasher.result();
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | std::uint8_t(digest[i]);
    return value;
}

} // namespace tavrin::layers::FrameOps
