#include "image_processor.h"
