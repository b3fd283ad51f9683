#pragma once
// How the effects library carries Photoshop adjustments over: the readers of
// adjustment descriptors (tone, colour, colour-driven and colour lookup), the
// conversion of Photoshop colours, and the bridge table from Photoshop
// adjustment class IDs to encoded adjustment content, all in the namespace
// `EffectsActionMappings`.
#include "Features/Effects/Import/AdjustmentBridge.h"
#include "Features/Effects/Import/ColorLookupTranslation.h"
#include "Features/Effects/Import/ColorReaders.h"
#include "Features/Effects/Import/ForeignColors.h"
#include "Features/Effects/Import/ForeignReading.h"
#include "Features/Effects/Import/ToneReaders.h"
