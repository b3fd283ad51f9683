#pragma once
// Model sits above Support: this include goes up.
#include "Core/Model/Layers.h"
