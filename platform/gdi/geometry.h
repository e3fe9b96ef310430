#pragma once
// Geometry of the drawing layer: the platform's points and rectangles
// (platform/core/geometry.h) plus a size.
#include "platform/core/geometry.h"

namespace plat {

struct Size {
    int cx = 0;
    int cy = 0;
};
inline bool operator==(Size a, Size b) { return a.cx == b.cx && a.cy == b.cy; }
inline bool operator!=(Size a, Size b) { return !(a == b); }

}  // namespace plat
