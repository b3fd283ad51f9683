#pragma once
// The bridge from a Photoshop adjustment class ID ("Lvls", "Crvs", …) to the
// editor adjustment it becomes: the adjustment's type identifier, a function
// that turns the adjustment's descriptor into its encoded content with the
// reasons of the translation, and a test whether a descriptor names any of
// the adjustment's values. Adjustment-layer steps of Photoshop actions and
// adjustment layers of Photoshop documents both go through the one table.
//
// Thread safety: the table is built once, on first use, safely under
// concurrent first use, and never changed; its functions capture only
// immutable values and may run on any thread.
#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/Model/OpaqueContent.h"
#include "Features/Effects/Import/ForeignReading.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavrin::effects::EffectsActionMappings {

/// Encoded adjustment content and the reasons of its translation.
struct BridgeContent {
    core::OpaqueContent content;
    std::vector<std::string> reasons;
};

struct AdjustmentBridge {
    using Content = std::function<BridgeContent(const core::ForeignObject* values,
                                                const core::ForeignTranslationContext& context)>;

    /// The descriptor ID of the editor adjustment; the content carries the same.
    std::string typeID;
    /// With values: the reader's parameters encoded, with its reasons (its
    /// refusal passes through). Without: a refusal when the entry refuses a
    /// bare class, else the adjustment's default parameters and no reasons.
    Content content;
    /// Whether any entry of the object has one of the entry's value keys.
    std::function<bool(const core::ForeignObject&)> namesAValue;
    /// The adjustment takes no values at all.
    bool namesNoValues = false;
};

/// The entry for adjustment type `A` whose values are `values`; `refusesBareClass`
/// is the refusal for an adjustment named without values (none: the defaults).
/// `reader` gives `ForeignReading<A::Parameters>` for (values, context).
template <typename A, typename Reader>
AdjustmentBridge bridge(std::set<std::string> values, std::optional<std::string> refusesBareClass, Reader reader)
{
    using Parameters = typename A::Parameters;
    const auto adjustment = std::make_shared<const A>();
    AdjustmentBridge entry;
    entry.typeID = adjustment->descriptor().id;
    entry.namesNoValues = values.empty();
    entry.namesAValue = [values](const core::ForeignObject& object) {
        return std::any_of(object.entries.begin(), object.entries.end(),
                           [&](const core::ForeignObject::Entry& e) { return values.count(e.key) > 0; });
    };
    entry.content = [adjustment, refusal = std::move(refusesBareClass), reader = std::move(reader)](
                        const core::ForeignObject* object, const core::ForeignTranslationContext& context) {
        if (object) {
            ForeignReading<Parameters> read = reader(*object, context);
            return BridgeContent{adjustment->content(read.parameters), std::move(read.reasons)};
        }
        if (refusal) throw ForeignRefusal(*refusal);
        return BridgeContent{adjustment->content(Parameters()), {}};
    };
    return entry;
}

/// The sixteen Photoshop adjustment classes the editor reproduces, by class ID.
const std::unordered_map<std::string, AdjustmentBridge>& photoshopAdjustments();

} // namespace tavrin::effects::EffectsActionMappings
