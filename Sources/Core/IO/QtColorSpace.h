#pragma once
// A document's colour profile as Qt's colour space, for drawing with QPainter
// and for images handed to other programs.
//
// Thread safety: pure function; any thread.
#include "Core/Color/Color.h"

#include <QColorSpace>

namespace tavrin::core {

/// sRGB, Display P3, or the space made from the embedded ICC data (sRGB when
/// that data makes no usable space).
QColorSpace qtColorSpace(const ColorProfile& profile);

} // namespace tavrin::core
