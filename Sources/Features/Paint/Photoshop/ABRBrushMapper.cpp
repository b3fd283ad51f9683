#include "Features/Paint/Photoshop/ABRBrushMapper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace tavrin::paint::ABRBrushMapper {
namespace {

using core::BrushImportNote;

std::optional<double> numberAt(const PSDescriptor& d, std::string_view key)
{
    const PSValue* v = d[key];
    return v ? v->doubleValue() : std::nullopt;
}

bool isOn(const PSDescriptor& d, std::string_view key)
{
    const PSValue* v = d[key];
    if (!v) return false;
    return (v->kind == PSValue::Kind::boolean || v->kind == PSValue::Kind::integer) && v->integerValue != 0;
}

/// A flip: the brush's key when it holds a boolean or an integer, else the preset's.
bool flipOf(const PSDescriptor& brush, const PSDescriptor& preset, std::string_view key)
{
    const auto decides = [&](const PSDescriptor& d) {
        const PSValue* v = d[key];
        return v && (v->kind == PSValue::Kind::boolean || v->kind == PSValue::Kind::integer);
    };
    if (decides(brush)) return isOn(brush, key);
    if (decides(preset)) return isOn(preset, key);
    return false;
}

/// The sample's mask; its coverage is moved in when no scaling is needed.
std::shared_ptr<const core::BrushTipMask> maskOf(ABRSample& sample)
{
    if (sample.width >= 1 && sample.height >= 1 && sample.width <= core::BrushTipMask::maxSide &&
        sample.height <= core::BrushTipMask::maxSide)
        return core::BrushTipMask::make(std::string(), sample.width, sample.height, std::move(sample.coverage));
    return core::BrushTipMask::make(sample.width, sample.height, sample.coverage, std::string());
}

float spacingFromPercent(double percent, std::vector<BrushImportNote>& notes)
{
    if (percent > 100) notes.push_back(BrushImportNote::spacingClamped);
    const double s = percent / 100;
    return float(s <= 0.01 ? 0.01 : (s > 1 ? 1 : s));
}

float minimumFactor(const PSDescriptor& preset, std::string_view key, float fallback)
{
    const auto n = numberAt(preset, key);
    if (!n || !std::isfinite(*n) || *n <= 0) return fallback;
    return float(std::min(*n / 100, 1.0));
}

bool isPenPose(Control c)
{
    return c == Control::c3 || c == Control::c4 || c == Control::c5;
}

const PSDescriptor* descriptorAt(const PSDescriptor& d, std::string_view key)
{
    const PSValue* v = d[key];
    return v ? v->descriptor() : nullptr;
}

} // namespace

Variation::Variation(const PSDescriptor* d)
{
    if (!d) return;
    if (const auto c = numberAt(*d, "bVTy"); c && std::isfinite(*c)) {
        const double clamped = std::trunc(std::clamp(*c, 0.0, 99.0));
        control = clamped <= 7 ? Control(int(clamped)) : Control::off;
    }
    if (const auto j = numberAt(*d, "jitter"); j && std::isfinite(*j)) jitter = float(std::clamp(*j / 100, 0.0, 1.0));
}

std::pair<core::BrushDynamics, bool> makeDynamics(const PSDescriptor& p)
{
    const Variation size(descriptorAt(p, "szVr")), angle(descriptorAt(p, "angleDynamics")),
        roundness(descriptorAt(p, "roundnessDynamics")), scatterV(descriptorAt(p, "scatterDynamics")),
        countV(descriptorAt(p, "countDynamics")), flow(descriptorAt(p, "prVr"));
    const bool tip = isOn(p, "useTipDynamics"), scatterOn = isOn(p, "useScatter"), paint = isOn(p, "usePaintDynamics");

    float scatter = 0;
    if (scatterOn) {
        if (const PSDescriptor* s = descriptorAt(p, "scatterDynamics")) {
            const auto j = numberAt(*s, "jitter");
            // A jitter that is not a number scatters nothing.
            if (j && std::isfinite(*j) && *j > 0) scatter = float(std::min(*j / 100, 16.0));
            else if (j && *j == std::numeric_limits<double>::infinity()) scatter = 16;
        }
    }
    std::int64_t count = 1;
    if (scatterOn) {
        const auto c = numberAt(p, "Cnt ");
        // A count that is not a number paints one dab.
        if (c && !std::isnan(*c) && *c > 1) count = std::int64_t(std::min(*c, 16.0));
    }
    const core::BrushDynamics dynamics(
        tip ? size.jitter : 0, minimumFactor(p, "minimumDiameter", 0.1f), tip ? angle.jitter : 0,
        tip && (angle.control == Control::c6 || angle.control == Control::c7), tip ? roundness.jitter : 0,
        minimumFactor(p, "minimumRoundness", 0.25f), scatter, isOn(p, "bothAxes"), count,
        scatterOn ? countV.jitter : 0, paint ? flow.jitter : 0);
    const bool penPose = (tip && (isPenPose(size.control) || isPenPose(angle.control) || isPenPose(roundness.control))) ||
                         (scatterOn && (isPenPose(scatterV.control) || isPenPose(countV.control))) ||
                         (paint && isPenPose(flow.control));
    return {dynamics, penPose};
}

Result legacyTips(ABRContents contents)
{
    Result result;
    result.tips.reserve(contents.samples.size());
    for (ABRSample& sample : contents.samples) {
        core::BrushLibrary::ImportedTip tip;
        tip.hardness = 0.8f;
        tip.diameter = 30;
        if (sample.isComputed) {
            tip.notes.push_back(BrushImportNote::computedTipApproximated);
        } else {
            tip.mask = maskOf(sample);
            if (!tip.mask) {
                ++result.skipped;
                continue;
            }
            if (sample.wasClipped) tip.notes.push_back(BrushImportNote::rleClipped);
            tip.diameter = float(std::max(tip.mask->originalWidth(), tip.mask->originalHeight()));
        }
        tip.spacing = spacingFromPercent(sample.legacySpacingPercent.value_or(25), tip.notes);
        tip.name = sample.name.value_or(std::string());
        tip.angle = 0;
        tip.roundness = 1;
        tip.dynamics = core::BrushDynamics::none();
        result.tips.push_back(std::move(tip));
    }
    return result;
}

Result modernTips(ABRContents contents)
{
    Result result;
    // Each guid's sample, the later of two equal guids winning.
    std::unordered_map<std::string, std::size_t> byGUID;
    for (std::size_t i = 0; i < contents.samples.size(); ++i)
        if (!contents.samples[i].guid.empty()) byGUID[contents.samples[i].guid] = i;
    // Masks made once per used sample; a later use copies the first under a new id.
    std::unordered_map<std::size_t, std::shared_ptr<const core::BrushTipMask>> made;
    std::unordered_set<std::string> used;

    for (const ABRPreset& preset : contents.presets) {
        const PSDescriptor& B = preset.brush;
        const PSDescriptor& P = preset.preset;
        core::BrushLibrary::ImportedTip tip;
        std::vector<BrushImportNote> notes;

        const double diameter = numberAt(B, "Dmtr").value_or(30);
        tip.diameter = float(diameter <= 1 ? 1 : std::min(diameter, 5000.0));
        const double angle = numberAt(B, "Angl").value_or(0);
        tip.angle = float(std::isfinite(angle) ? angle : 0);
        double roundness = numberAt(B, "Rndn").value_or(100);
        if (!std::isfinite(roundness)) roundness = 0;
        tip.roundness = float(std::max(std::clamp(roundness / 100, 0.0, 1.0), 0.01));
        const double spacing = numberAt(B, "Spcn").value_or(25);
        tip.spacing = std::isfinite(spacing) ? spacingFromPercent(spacing, notes) : 0.25f;

        bool clipped = false;
        if (const PSValue* sd = B["sampledData"]; sd && sd->stringValue() && !byGUID.empty()) {
            const std::string guid = *sd->stringValue();
            if (const auto it = byGUID.find(guid); it != byGUID.end()) {
                used.insert(guid);
                ABRSample& sample = contents.samples[it->second];
                std::shared_ptr<const core::BrushTipMask> base;
                if (const auto m = made.find(it->second); m != made.end()) {
                    if (m->second)
                        base = core::BrushTipMask::make(std::string(), m->second->width(), m->second->height(),
                                                        m->second->coverage(), m->second->originalWidth(),
                                                        m->second->originalHeight());
                } else {
                    base = maskOf(sample);
                    made[it->second] = base;
                }
                if (base) tip.mask = base->flipped(flipOf(B, P, "flipX"), flipOf(B, P, "flipY"));
                clipped = sample.wasClipped;
            }
        }
        if (clipped) notes.push_back(BrushImportNote::rleClipped);
        if (tip.mask) {
            tip.hardness = 0.8f;
        } else {
            double hardness = numberAt(B, "Hrdn").value_or(80);
            if (!std::isfinite(hardness)) hardness = 0;
            tip.hardness = float(std::clamp(hardness / 100, 0.0, 1.0));
            notes.push_back(BrushImportNote::computedTipApproximated);
        }
        auto [dynamics, penPose] = makeDynamics(P);
        tip.dynamics = dynamics;
        if (penPose) notes.push_back(BrushImportNote::tilt);
        if ((isOn(P, "brushProjection") || isOn(P, "useBrushPose")) &&
            std::find(notes.begin(), notes.end(), BrushImportNote::tilt) == notes.end())
            notes.push_back(BrushImportNote::tilt);
        if (const PSDescriptor* dual = descriptorAt(P, "dualBrush"); dual && isOn(*dual, "useDualBrush"))
            notes.push_back(BrushImportNote::dualBrush);
        if (isOn(P, "useTexture")) notes.push_back(BrushImportNote::texture);
        if (isOn(P, "useColorDynamics")) notes.push_back(BrushImportNote::colorDynamics);
        if (isOn(P, "Wtdg") || isOn(P, "Nose") || isOn(P, "Rpt ")) notes.push_back(BrushImportNote::wetEdgesOrBuildUp);
        tip.notes = std::move(notes);

        if (!preset.name.empty()) tip.name = preset.name;
        else if (const PSValue* n = B["Nm  "]; n && n->stringValue()) tip.name = *n->stringValue();
        result.tips.push_back(std::move(tip));
    }

    for (ABRSample& sample : contents.samples) {
        if (sample.guid.empty() || used.contains(sample.guid)) continue;
        core::BrushLibrary::ImportedTip tip;
        tip.mask = maskOf(sample);
        if (!tip.mask) {
            ++result.skipped;
            continue;
        }
        tip.name = sample.name.value_or(std::string());
        tip.hardness = 0.8f;
        tip.diameter = float(std::max(tip.mask->originalWidth(), tip.mask->originalHeight()));
        tip.spacing = 0.25f;
        tip.angle = 0;
        tip.roundness = 1;
        tip.dynamics = core::BrushDynamics::none();
        tip.notes = {BrushImportNote::defaultsAssumed};
        if (sample.wasClipped) tip.notes.push_back(BrushImportNote::rleClipped);
        result.tips.push_back(std::move(tip));
    }
    return result;
}

} // namespace tavrin::paint::ABRBrushMapper
