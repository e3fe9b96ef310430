// Feeds arbitrary bytes to the layer reader as a layer file: loads it by path
// (bodies are read through the layer's own handle), reads and decodes every
// frame as the tile list would, and draws views through the tile list.
// Nothing may crash, leak or read outside the file, and no frame may take
// memory its bytes cannot fill (scripts/fuzz-smoke runs it under absolute
// memory limits that a few kilobytes claiming a huge frame would cross).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/scratch_file.h"
#include "platform/gdi/gdi.h"
#include "slategfx/bitmap_list.h"
#include "slategfx/file.h"
#include "slategfx/jpg_image.h"
#include "slategfx/read_layer.h"

namespace sg = telka_tech::slategfx;

namespace {

std::string scratch() { return fuzz::scratch_file("fuzz-layer"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(scratch().c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    sg::read_layer layer;
    if (!layer.load(scratch())) {
        if (layer.get_frames().size() != 0) __builtin_trap();  // a failed load keeps no frames
        return 0;
    }
    const sg::layer::header* h = layer.get_header();
    const int frames = layer.get_frames().size();
    for (int i = 0; i < frames && i < 64; ++i) {
        sg::layer::frame* fr = layer.get_frames().at(i);
        unsigned char* body = fr->fix(true);
        if (body && (fr->size() <= 0 || layer.body_problem(*fr))) __builtin_trap();
        if (!body) continue;
        // The limits the tile list decodes a frame with: the layer's frame size exactly.
        sg::jpg_image img;
        sg::jpg_image::decode_limits limits;
        limits.max_width = limits.max_height = sg::layer::max_frame_side;
        limits.width = h->get_size_latitude_frame() > 0 ? h->get_size_latitude_frame() : -1;
        limits.height = h->get_size_longitude_frame() > 0 ? h->get_size_longitude_frame() : -1;
        img.set_decode_limits(limits);
        img.decode(body, static_cast<unsigned long>(fr->size()));
        fr->fix(false);
    }
    // Views, unless the frames are too large to be worth the fuzzer's time.
    if (h->get_size_latitude_frame() <= 1024 && h->get_size_longitude_frame() <= 1024) {
        plat::Bitmap* picture = plat::create_bitmap(64, 48);
        plat::Dc* dc = plat::create_compatible_dc();
        plat::select_bitmap(dc, picture);
        {
            sg::ce_paint painter(dc, plat::Rect{0, 0, 64, 48}, sg::paint::fill_background);
            sg::ce_paint::bitmap_list tiles;
            const plat::Point pos{0, 0};
            tiles.create(&layer, plat::Point{0, 0}, &pos, plat::Size{64, 48}, 1.0);
            painter.draw(&tiles);
            const plat::Point origin{h->get_size_latitude_frame() / 2, -7};
            double k = 0.75;
            tiles.update(&layer, &origin, &pos, nullptr, &k);
            painter.draw(&tiles);
        }
        plat::delete_dc(dc);
        plat::delete_object(picture);
    }
    return 0;
}
