// Feeds arbitrary bytes to the qzr map reader. A map that loads is painted
// with its labels into a 64 x 48 view at a street scale centred on its box,
// so that hostile counts, sizes and coordinates reach the rasteriser too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/gdi/gdi.h"
#include "plugins/qzr/canvas.h"
#include "plugins/qzr/map.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("XDG_CACHE_HOME", "/nonexistent/qzr-fuzz", 1);  // no trace file per input
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static plat::Dc* target = plat::create_compatible_dc();
    static qzr::CVCanvas* canvas = [] {
        auto* c = new qzr::CVCanvas;
        c->create(target, 64, 48);
        return c;
    }();
    qzr::format::Reader reader(data, size);
    qzr::CVMap map;
    if (!map.Read(reader)) return 0;
    double x1, y1, x2, y2;
    map.GetBoundingBox(&x1, &y1, &x2, &y2);
    map.SetView(64, 48);
    map.SetPosition((x1 + x2) / 2, (y1 + y2) / 2, 0.3);
    map.SetScale(5);
    canvas->clear(0x00FFFFFF);
    map.Paint(*canvas);
    map.PaintLabels(*canvas);
    return 0;
}
