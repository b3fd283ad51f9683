#pragma once
#include "Core/Model/Layers.h"
#include "Features/Text/Fonts/Fonts.h"
