#include "help_dialog.h"
