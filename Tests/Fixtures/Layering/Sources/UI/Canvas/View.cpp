#include "Core/Compositing/Internal/Rows.h"
