// A core file that reaches up into the menus room.
#include "skinner/core/form_like.h"
#include "skinner/menus/menu_like.h"
