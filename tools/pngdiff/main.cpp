// pngdiff A B [--diff OUT.png]
// Compares two pictures (PNG, or any format the platform decodes) pixel by
// pixel, all four bytes of each pixel. Exit status 0 when identical; 1 when
// they differ, after printing the number of differing pixels and their
// bounding box (or the two sizes); 2 when a file cannot be read. With --diff
// a picture of the differences is written: differing pixels red over a
// dimmed copy of A.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/codec/picture.h"
#include "platform/codec/png.h"
#include "platform/gdi/gdi.h"
#include "tools/arg_parser.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: pngdiff A B [--diff OUT.png]\n");
    return 2;
}

plat::Bitmap* load(const char* path) {
    std::string error;
    plat::DecodeOptions options;
    options.max_width = plat::kMaxBitmapSide;
    options.max_height = plat::kMaxBitmapSide;
    plat::Bitmap* b = plat::load_picture_file(path, &error, options);
    if (!b) std::fprintf(stderr, "pngdiff: %s\n", error.c_str());
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    const char* a_path = nullptr;
    const char* b_path = nullptr;
    const char* diff_path = nullptr;
    const bool read = wrtool::ArgParser()
                          .value("--diff",
                                 [&](const char* v) {
                                     diff_path = v;
                                     return true;
                                 })
                          .words([&](const char* v) {
                              if (!a_path)
                                  a_path = v;
                              else if (!b_path)
                                  b_path = v;
                              else
                                  return false;
                              return true;
                          })
                          .parse(argc, argv);
    if (!read) return usage();
    if (!a_path || !b_path) return usage();
    plat::Bitmap* a = load(a_path);
    plat::Bitmap* b = load(b_path);
    if (!a || !b) {
        if (a) plat::delete_object(a);
        if (b) plat::delete_object(b);
        return 2;
    }
    int status = 0;
    if (a->width() != b->width() || a->height() != b->height()) {
        std::printf("sizes differ: %dx%d vs %dx%d\n", a->width(), a->height(), b->width(), b->height());
        status = 1;
    } else {
        const plat::PixelBuffer pa = a->pixels(), pb = b->pixels();
        long long count = 0;
        plat::Rect box{pa.width, pa.height, 0, 0};
        for (int y = 0; y < pa.height; ++y) {
            for (int x = 0; x < pa.width; ++x) {
                if (pa.row(y)[x] == pb.row(y)[x]) continue;
                ++count;
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
        if (count > 0) {
            std::printf("%lld pixels differ, box %d,%d-%d,%d (%dx%d)\n", count, box.left, box.top, box.right,
                        box.bottom, box.width(), box.height());
            status = 1;
            if (diff_path) {
                for (int y = 0; y < pa.height; ++y) {
                    for (int x = 0; x < pa.width; ++x) {
                        uint32_t& p = pa.row(y)[x];
                        p = p == pb.row(y)[x] ? ((p >> 2) & 0x3F3F3Fu) : plat::rgb(255, 0, 0);
                    }
                }
                if (!plat::write_png(diff_path, pa)) {
                    std::fprintf(stderr, "pngdiff: cannot write %s\n", diff_path);
                    status = 2;
                }
            }
        }
    }
    plat::delete_object(a);
    plat::delete_object(b);
    return status;
}
