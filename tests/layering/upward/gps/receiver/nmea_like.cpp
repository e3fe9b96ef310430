// A receiver file that reaches sideways into track storage.
#include "gps/point_like.h"
#include "gps/storage/track_like.h"
