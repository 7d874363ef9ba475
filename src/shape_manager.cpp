#include "shape_manager.h"
