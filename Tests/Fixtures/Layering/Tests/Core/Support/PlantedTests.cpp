#include "Core/Model/Layers.h"
