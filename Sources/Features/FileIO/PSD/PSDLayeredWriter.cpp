#include "Features/FileIO/PSD/PSDLayeredWriter.h"

#include "Core/Color/Color.h"
#include "Core/Model/DocumentState.h"
#include "Features/FileIO/PSD/MacRoman.h"
#include "Features/FileIO/PSD/PSDAdjustmentSource.h"
#include "Features/FileIO/PSD/PSDByteWriter.h"
#include "Features/FileIO/PSD/PSDLayerBuilder.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace tavrin::fileio::PSDLayeredWriter {

using core::LayerBlendMode;
using core::LayerLocks;
using core::LayerNode;
using core::PixelRect;

namespace {

std::uint8_t layeredWriterByte(float value)
{
    return static_cast<std::uint8_t>(core::PixelValue::byte(core::PixelValue::unit(value)));
}

PSDRect layeredWriterPSDRect(const PixelRect& rect)
{
    return {rect.y, rect.x, rect.maxY(), rect.maxX()};
}

std::int32_t layeredWriterInt32(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

void layeredWriterRect(PSDByteWriter& writer, const PSDRect& rect)
{
    for (std::int64_t value : {rect.top, rect.left, rect.bottom, rect.right})
        writer.u32(static_cast<std::uint32_t>(layeredWriterInt32(value)));
}

void layeredWriterText(PSDByteWriter& writer, std::string_view text)
{
    writer.bytes.insert(writer.bytes.end(), text.begin(), text.end());
}

/// "8BIM", key, length and payload, the payload padded to a multiple of 4 first.
void layeredWriterPaddedBlock(PSDByteWriter& writer, std::string_view key, std::vector<std::uint8_t> payload)
{
    while (payload.size() % 4 != 0)
        payload.push_back(0);
    layeredWriterText(writer, "8BIM");
    layeredWriterText(writer, key);
    writer.u32(static_cast<std::uint32_t>(payload.size()));
    writer.bytes.insert(writer.bytes.end(), payload.begin(), payload.end());
}

std::optional<std::uint32_t> layeredWriterProtection(LayerLocks locks)
{
    std::uint32_t bits = 0;
    if (locks.contains(LayerLocks::transparency)) bits |= 0x01;
    if (locks.contains(LayerLocks::pixels)) bits |= 0x02;
    if (locks.contains(LayerLocks::position)) bits |= 0x04;
    if (locks.contains(LayerLocks::all)) bits |= 0x80000000u;
    if (bits == 0) return std::nullopt;
    return bits;
}

/// Opacity, fill opacity, clipping, flags and locks: the same for groups and layers.
void layeredWriterCommonFields(const LayerNode& node, Plan& plan)
{
    plan.opacity = layeredWriterByte(node.opacity);
    if (node.fillOpacity < 1)
        plan.fillOpacity = layeredWriterByte(node.fillOpacity);
    plan.clipping = node.isClipped ? 1 : 0;
    plan.flags = 0x08;
    if (!node.isVisible) plan.flags |= 0x02;
    if (node.locks.contains(LayerLocks::transparency)) plan.flags |= 0x01;
    plan.protection = layeredWriterProtection(node.locks);
}

std::optional<MaskPlan> layeredWriterMaskPlan(const core::DocumentState& state, const LayerNode& node, bool psb)
{
    if (!node.mask) return std::nullopt;
    const core::LayerPixels* pixels = state.pixels.get(node.id);
    if (!pixels || !pixels->mask) return std::nullopt;
    MaskPlan mask;
    if (node.mask->density < 1) {
        mask.density = layeredWriterByte(node.mask->density);
        mask.flags = node.mask->isEnabled ? 0x10 : 0x12;
    } else {
        mask.flags = node.mask->isEnabled ? 0x00 : 0x02;
    }
    if (const auto bounds = pixels->mask->occupiedBounds()) {
        const PixelRect cut = clamped(*bounds, state.canvas.size, psb);
        if (!cut.isEmpty()) mask.rect = layeredWriterPSDRect(cut);
    }
    mask.defaultColor = layeredWriterByte(pixels->mask->fill()[0]);
    return mask;
}

/// The blocks of an imported adjustment layer whose settings are unchanged.
std::optional<std::pair<std::vector<std::pair<std::string, std::vector<std::uint8_t>>>, std::uint8_t>>
layeredWriterPreservedAdjustment(const LayerNode& node)
{
    const core::OpaqueContent* payload = node.kind.payload();
    if (node.kind.kind() != core::LayerKind::Case::adjustment || !payload) return std::nullopt;
    const auto source = PSDAdjustmentSource::find(node);
    if (!source || PSDAdjustmentSource::fingerprint(*payload) != source->contentFingerprint) return std::nullopt;
    auto blocks = source->orderedBlocks();
    if (!blocks) return std::nullopt;
    return std::make_pair(std::move(*blocks), source->recordFlags);
}

void layeredWriterWalk(const core::DocumentState& state, const std::vector<LayerNode>& nodes, bool psb,
                       std::vector<Plan>& out)
{
    for (const LayerNode& node : nodes) {
        if (node.kind.isGroup()) {
            Plan divider;
            divider.name = "</Layer group>";
            divider.blendKey = "norm";
            divider.flags = 0x0A;
            divider.section = 3;
            out.push_back(std::move(divider));

            layeredWriterWalk(state, node.children(), psb, out);

            Plan group;
            group.id = node.id;
            group.name = node.name;
            group.blendKey = blendKey(node.blendMode);
            group.sectionBlendKey = group.blendKey;
            group.section = node.kind.isExpanded() ? 1 : 2;
            layeredWriterCommonFields(node, group);
            group.mask = layeredWriterMaskPlan(state, node, psb);
            out.push_back(std::move(group));
            continue;
        }
        Plan layer;
        layer.id = node.id;
        layer.name = node.name;
        layer.blendKey =
            blendKey(node.blendMode == LayerBlendMode::passThrough ? LayerBlendMode::normal : node.blendMode);
        layeredWriterCommonFields(node, layer);
        layer.rect = colorRect(state, node, psb);
        layer.mask = layeredWriterMaskPlan(state, node, psb);
        if (auto preserved = layeredWriterPreservedAdjustment(node)) {
            layer.adjustmentBlocks = std::move(preserved->first);
            layer.rect = {};
            layer.flags |= preserved->second & 0x10;
        }
        out.push_back(std::move(layer));
    }
}

} // namespace

bool Plan::hasPixels() const
{
    return id.has_value() && !section.has_value() && rect.width() >= 1 && rect.height() >= 1;
}

const std::vector<std::uint8_t>& emptyChannel()
{
    static const std::vector<std::uint8_t> bytes{0, 0};
    return bytes;
}

std::vector<std::int16_t> channelIDs(const Plan& plan)
{
    std::vector<std::int16_t> ids{-1, 0, 1, 2};
    if (plan.mask) ids.push_back(-2);
    return ids;
}

const std::string& blendKey(LayerBlendMode mode)
{
    // Built once as the inverse of the import table, keeping the first key met per mode.
    static const std::map<LayerBlendMode, std::string> keys = [] {
        std::map<LayerBlendMode, std::string> table;
        for (const auto& [key, m] : PSDLayerBuilder::blendModes())
            table.emplace(m, key);
        return table;
    }();
    static const std::string fallback = "norm";
    const auto it = keys.find(mode);
    return it == keys.end() ? fallback : it->second;
}

std::vector<Plan> plan(const core::DocumentState& state, bool psb)
{
    std::vector<Plan> plans;
    layeredWriterWalk(state, state.layers, psb, plans);
    return plans;
}

RecordBytes recordBytes(const Plan& plan, bool psb)
{
    RecordBytes result;
    PSDByteWriter writer;
    writer.bytes.reserve(256);
    layeredWriterRect(writer, plan.rect);
    const auto ids = channelIDs(plan);
    writer.u16(static_cast<std::uint16_t>(ids.size()));
    for (std::int16_t id : ids) {
        writer.u16(static_cast<std::uint16_t>(id));
        result.lengthOffsets.push_back(static_cast<std::int64_t>(writer.bytes.size()));
        writer.length(0, psb);
    }
    layeredWriterText(writer, "8BIM");
    layeredWriterText(writer, plan.blendKey);
    writer.bytes.push_back(plan.opacity);
    writer.bytes.push_back(plan.clipping);
    writer.bytes.push_back(plan.flags);
    writer.bytes.push_back(0);

    PSDByteWriter extra;
    extra.bytes.reserve(160);
    if (plan.mask) {
        extra.u32(20);
        layeredWriterRect(extra, plan.mask->rect);
        extra.bytes.push_back(plan.mask->defaultColor);
        extra.bytes.push_back(plan.mask->flags);
        if (plan.mask->density) {
            extra.bytes.push_back(0x01);
            extra.bytes.push_back(*plan.mask->density);
        } else {
            extra.u16(0);
        }
    } else {
        extra.u32(0);
    }
    extra.u32(0); // no blending ranges

    const std::string pascal = pascalName(plan.name);
    extra.bytes.push_back(static_cast<std::uint8_t>(pascal.size()));
    layeredWriterText(extra, pascal);
    for (std::size_t used = 1 + pascal.size(); used % 4 != 0; ++used)
        extra.bytes.push_back(0);

    PSDByteWriter unicode;
    const QString text = QString::fromStdString(plan.name);
    unicode.u32(static_cast<std::uint32_t>(text.size()));
    for (QChar unit : text)
        unicode.u16(unit.unicode());
    layeredWriterPaddedBlock(extra, "luni", std::move(unicode.bytes));

    if (plan.section) {
        PSDByteWriter section;
        section.u32(static_cast<std::uint32_t>(*plan.section));
        layeredWriterText(section, "8BIM");
        layeredWriterText(section, plan.sectionBlendKey.value_or("pass"));
        layeredWriterPaddedBlock(extra, "lsct", std::move(section.bytes));
    }
    if (plan.fillOpacity) {
        layeredWriterText(extra, "8BIM");
        layeredWriterText(extra, "iOpa");
        extra.u32(4);
        extra.bytes.insert(extra.bytes.end(), {*plan.fillOpacity, 0, 0, 0});
    }
    if (plan.protection) {
        PSDByteWriter protection;
        protection.u32(*plan.protection);
        layeredWriterPaddedBlock(extra, "lspf", std::move(protection.bytes));
    }
    for (const auto& [key, bytes] : plan.adjustmentBlocks) {
        layeredWriterText(extra, "8BIM");
        layeredWriterText(extra, key);
        extra.u32(static_cast<std::uint32_t>(bytes.size()));
        extra.bytes.insert(extra.bytes.end(), bytes.begin(), bytes.end());
        if (bytes.size() % 2 != 0) extra.bytes.push_back(0);
    }

    writer.u32(static_cast<std::uint32_t>(extra.bytes.size()));
    writer.bytes.insert(writer.bytes.end(), extra.bytes.begin(), extra.bytes.end());
    result.bytes = std::move(writer.bytes);
    return result;
}

std::vector<std::uint8_t> channelBytes(const std::vector<std::int64_t>& rowLengths,
                                       const std::vector<std::uint8_t>& rowData, bool psb)
{
    PSDByteWriter writer;
    writer.bytes.reserve(2 + rowLengths.size() * (psb ? 4 : 2) + rowData.size());
    writer.u16(1);
    for (std::int64_t length : rowLengths) {
        if (psb)
            writer.u32(static_cast<std::uint32_t>(length));
        else
            writer.u16(static_cast<std::uint16_t>(length));
    }
    writer.bytes.insert(writer.bytes.end(), rowData.begin(), rowData.end());
    return std::move(writer.bytes);
}

std::vector<std::uint8_t> resolutionResource(double dpi)
{
    std::uint32_t fixed = 0;
    if (!std::isfinite(dpi))
        fixed = 72u * 65536u;
    else if (dpi <= 1)
        fixed = 65536u;
    else
        fixed = static_cast<std::uint32_t>(std::llround(std::min(dpi, 65535.0) * 65536.0));
    PSDByteWriter writer;
    for (int axis = 0; axis < 2; ++axis) {
        writer.u32(fixed);
        writer.u16(1); // pixels per inch
        writer.u16(1); // inches
    }
    return std::move(writer.bytes);
}

std::string pascalName(const std::string& name)
{
    std::string bytes = MacRoman::encodeLossy(name);
    if (bytes.size() > 255) bytes.resize(255);
    return bytes;
}

PixelRect clamped(const PixelRect& rect, core::PixelSize canvas, bool psb)
{
    if (rect.isEmpty()) return {};
    const std::int64_t limit = psb ? 300'000 : 30'000;
    const PixelRect writable(-limit, -limit, canvas.width + 2 * limit, canvas.height + 2 * limit);
    return rect.intersection(writable).value_or(PixelRect{});
}

PSDRect colorRect(const core::DocumentState& state, const LayerNode& node, bool psb)
{
    const core::LayerPixels* pixels = state.pixels.get(node.id);
    if (!pixels || !pixels->color) return {};
    PixelRect bounds = pixels->color->occupiedBounds().value_or(PixelRect{});
    const auto& fill = pixels->color->fill();
    if (fill[0] != 0 || fill[1] != 0 || fill[2] != 0 || fill[3] != 0)
        bounds = bounds.united(state.canvas.rect());
    const PixelRect cut = clamped(bounds, state.canvas.size, psb);
    if (cut.width < 1 || cut.height < 1) return {};
    return layeredWriterPSDRect(cut);
}

} // namespace tavrin::fileio::PSDLayeredWriter
