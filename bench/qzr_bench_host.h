#pragma once
// The host's side of a qzr benchmark: a 32-bit picture with its device
// context, as the program's map view hands one to MapDraw.
#include "platform/gdi/gdi.h"

namespace qzr_bench {

struct Host {
    plat::Bitmap* bitmap;
    plat::Dc* dc = plat::create_compatible_dc();
    Host(int w, int h) : bitmap(plat::create_bitmap(w, h)) { plat::select_bitmap(dc, bitmap); }
    ~Host() {
        plat::delete_dc(dc);
        plat::delete_object(bitmap);
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
};

}  // namespace qzr_bench
