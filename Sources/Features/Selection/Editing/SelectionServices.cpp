#include "Features/Selection/Editing/SelectionServices.h"

#include "Core/Imaging/Image.h"
#include "Features/Selection/SelectionStrings.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace tavrin::selection {

std::string_view ModifyDialogSpec::rawValue() const
{
    switch (kind) {
    case Kind::expand: return "expand";
    case Kind::contract: return "contract";
    case Kind::feather: return "feather";
    case Kind::border: return "border";
    case Kind::smooth: return "smooth";
    }
    return "expand";
}

double ModifyDialogSpec::defaultValue() const
{
    switch (kind) {
    case Kind::feather: return 10;
    case Kind::border: return 4;
    default: return 5;
    }
}

double ModifyDialogSpec::minimumValue() const { return kind == Kind::feather ? 0.1 : 1; }

double ModifyDialogSpec::maximumValue() const
{
    switch (kind) {
    case Kind::feather: return 1000;
    case Kind::border: return 200;
    default: return 500;
    }
}

bool ModifyDialogSpec::accepts(double value) const
{
    return std::isfinite(value) && value >= minimumValue() && value <= maximumValue();
}

SelectionModification ModifyDialogSpec::modification(double value) const
{
    if (kind == Kind::feather) return SelectionModification::feather(value);
    // Whole pixels, halves away from zero; a value that is not finite or far
    // beyond any canvas stays a defined conversion.
    const double whole = std::isfinite(value) ? std::round(std::clamp(value, -1.0e9, 1.0e9)) : 0.0;
    const auto n = std::int64_t(whole);
    switch (kind) {
    case Kind::expand: return SelectionModification::expand(n);
    case Kind::contract: return SelectionModification::contract(n);
    case Kind::border: return SelectionModification::border(n);
    case Kind::smooth: return SelectionModification::smooth(n);
    case Kind::feather: break;
    }
    return SelectionModification::expand(n);
}

std::string_view rawValue(ChannelOperation operation)
{
    switch (operation) {
    case ChannelOperation::replace: return "replace";
    case ChannelOperation::add: return "add";
    case ChannelOperation::subtract: return "subtract";
    case ChannelOperation::intersect: return "intersect";
    }
    return "replace";
}

std::optional<ChannelOperation> channelOperation(std::string_view raw)
{
    for (const ChannelOperation operation : allChannelOperations)
        if (rawValue(operation) == raw) return operation;
    return std::nullopt;
}

core::LocalizedString title(ChannelOperation operation)
{
    switch (operation) {
    case ChannelOperation::replace: return SelectionStrings::r("selection.channel.op.replace", "Replace Channel");
    case ChannelOperation::add: return SelectionStrings::r("selection.channel.op.add", "Add to Channel");
    case ChannelOperation::subtract:
        return SelectionStrings::r("selection.channel.op.subtract", "Subtract from Channel");
    case ChannelOperation::intersect:
        return SelectionStrings::r("selection.channel.op.intersect", "Intersect with Channel");
    }
    return SelectionStrings::r("selection.channel.op.replace", "Replace Channel");
}

decltype(SelectionDialogs::askValue) SelectionDialogs::askValue;
decltype(SavedSelectionDialogs::askSave) SavedSelectionDialogs::askSave;
decltype(SavedSelectionDialogs::askLoad) SavedSelectionDialogs::askLoad;
decltype(ColorRangeDialogs::ask) ColorRangeDialogs::ask;
decltype(ColorSelectionEditing::sampleImage) ColorSelectionEditing::sampleImage;
decltype(ColorSelectionEditing::colorRange) ColorSelectionEditing::colorRange;
decltype(ColorSelectionEditing::grow) ColorSelectionEditing::grow;
decltype(ColorSelectionEditing::applyGrow) ColorSelectionEditing::applyGrow;
decltype(ColorMaskBuilder::match) ColorMaskBuilder::match;
decltype(ColorMaskBuilder::grid) ColorMaskBuilder::grid;

} // namespace tavrin::selection
