// Feeds arbitrary bytes to the qzr map reader. The bytes are read from a
// file, as the plug-in reads maps, so that raster layers read their frames
// from it when they are painted. A map that loads is painted with its labels
// into a 64 x 48 view centred on its box, at a street scale and at a raster
// zoom, through the graphics library's painter, so that hostile counts,
// sizes, coordinates, frames and pictures reach the rasteriser, the tile list
// and the decoders too.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/shell/msgbox.h"
#include "plugins/qzr/canvas.h"
#include "plugins/qzr/map.h"
#include "slategfx/ce_paint.h"

namespace {

std::string input_path;

bool write_input(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(input_path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("XDG_CACHE_HOME", "/nonexistent/qzr-fuzz", 1);  // no trace file per input
    plat::set_message_box_auto(true);
    const char* tmp = std::getenv("TMPDIR");
    input_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_qzr_" + std::to_string(getpid()) + ".qzr";
    std::atexit([] { std::remove(input_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static plat::Dc* target = [] {
        plat::Dc* dc = plat::create_compatible_dc();
        plat::select_bitmap(dc, plat::create_bitmap(64, 48));
        return dc;
    }();
    static qzr::CVCanvas* canvas = [] {
        auto* c = new qzr::CVCanvas;
        c->create(target, 64, 48);
        return c;
    }();
    if (!write_input(data, size)) return 0;
    qzr::format::Reader reader;
    if (!reader.open_file(input_path)) return 0;
    qzr::CVMap map;
    if (!map.Read(reader)) return 0;
    double x1, y1, x2, y2;
    map.GetBoundingBox(&x1, &y1, &x2, &y2);
    map.SetView(64, 48);
    for (double scale : {5.0, 0.5}) {
        map.SetPosition((x1 + x2) / 2, (y1 + y2) / 2, 0.3);
        map.SetScale(scale);
        telka_tech::slategfx::ce_paint painter(target, plat::Rect{0, 0, 64, 48},
                                               telka_tech::slategfx::paint::fill_background);
        canvas->attach_back_buffer(painter.get_surface(), painter.get_stride(), painter.get_dc());
        canvas->clear(0x00FFFFFF);
        map.Paint(*canvas, &painter);
        map.PaintLabels(*canvas);
        canvas->detach_back_buffer();
    }
    return 0;
}
