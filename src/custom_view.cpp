#include "custom_view.h"
