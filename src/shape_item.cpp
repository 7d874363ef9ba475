#include "shape_item.h"
