#pragma once
// The Gradient Map editor's operations on the record, apart from its
// widgets: adding a stop where the gradient already has its colour, removing
// the last stop of the list, and the bindings of one stop by list index.
//
// Thread safety: values and pure functions; any thread.
#include "Features/Effects/Adjustments/GradientMapAdjustment.h"

#include <cstddef>
#include <optional>

namespace tavrin::effects::GradientMapEditor {

inline constexpr std::size_t maximumStops = 32;
inline constexpr std::size_t minimumStops = 2;

/// The record with one more stop appended: halfway between the two middle
/// stops by position, in the colour the gradient has there, midpoint 0.5;
/// none at `maximumStops`.
std::optional<GradientMapParameters> adding(const GradientMapParameters& parameters);
/// The record without the stop at `index`; none at `minimumStops` or for an
/// index outside the list.
std::optional<GradientMapParameters> removing(const GradientMapParameters& parameters, std::size_t index);
/// The stop at `index`, or a black placeholder at 0 for an index outside the list.
GradientMapStop stop(const GradientMapParameters& parameters, std::size_t index);
/// The record with the stop at `index` replaced; none outside the list.
std::optional<GradientMapParameters> replacing(const GradientMapParameters& parameters, std::size_t index,
                                               const GradientMapStop& stop);
/// The gradient position a bar column shows: k columns (2 when the width
/// has fewer than 3 whole points) from 0 to 1, or 1 to 0 when reversed.
std::size_t barColumns(double width);
double barPosition(std::size_t column, std::size_t columns, bool reversed);

} // namespace tavrin::effects::GradientMapEditor
