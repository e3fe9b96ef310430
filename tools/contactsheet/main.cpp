// contactsheet: lays pictures out on one sheet with a caption under each, so a
// person can look at many screens at once.
//
//   contactsheet OUT.png [--title TEXT] [--columns N] [--zoom N] [--ground #rrggbb]
//                CAPTION=FILE ...
//
// Pictures are read in any format the platform decodes (PNG, BMP, GIF, JPEG).
// A picture NAME.bmp with an alpha picture NAME_8.bmp beside it is shown over
// a checkerboard, as it would blend over any background. --zoom magnifies
// every picture by a whole factor (pixels stay sharp). Captions and the title
// are drawn in DejaVu Sans.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/codec/picture.h"
#include "platform/codec/png.h"
#include "util/utf.h"
#include "platform/gdi/gdi.h"
#include "tools/arg_parser.h"

namespace fs = std::filesystem;

namespace {

// Exit code 2 marks bad arguments, while 1 is kept for unreadable pictures and write failures.
int usage() {
    std::fprintf(stderr,
                 "usage: contactsheet OUT.png [--title TEXT] [--columns N] [--zoom N] [--ground #rrggbb] "
                 "CAPTION=FILE...\n");
    return 2;
}

// The picture is owned by the item and deleted at the end of main.
struct Item {
    std::string caption;
    plat::Bitmap* picture = nullptr;
};

// Decoding is capped at kMaxBitmapSide on each side, and on failure the decoder's error is printed
// and null returned. The alpha companion keeps the directory and extension with "_8" added to the
// stem, so shots/menu.bmp pairs with shots/menu_8.bmp. It is used only when the extension compares
// equal to ".bmp".
plat::Bitmap* load(const std::string& path) {
    std::string error;
    plat::DecodeOptions options;
    options.max_width = plat::kMaxBitmapSide;
    options.max_height = plat::kMaxBitmapSide;
    plat::Bitmap* b = plat::load_picture_file(path, &error, options);
    if (!b) {
        std::fprintf(stderr, "contactsheet: %s: %s\n", path.c_str(), error.c_str());
        return nullptr;
    }
    // NAME.bmp with NAME_8.bmp: blend over a checkerboard.
    fs::path p(path);
    fs::path alpha = p.parent_path() / (p.stem().string() + "_8" + p.extension().string());
    if (p.extension() == ".bmp" && fs::exists(alpha)) {
        plat::Bitmap* a = plat::load_picture_file(alpha.string(), &error, options);
        // The alpha picture must match the picture's size, or the picture is kept unblended. Its
        // red channel serves as the coverage k, from 0 to 255.
        if (a && a->width() == b->width() && a->height() == b->height()) {
            const plat::PixelBuffer pb = b->pixels(), pa = a->pixels();
            for (int y = 0; y < pb.height; ++y)
                for (int x = 0; x < pb.width; ++x) {
                    const uint32_t c = pb.row(y)[x], k = plat::red_of(pa.row(y)[x]);
                    // Squares of 6 by 6 pixels alternate between grey 200 and grey 240.
                    const uint32_t g = ((x / 6 + y / 6) % 2) ? 200 : 240;
                    // Blends linearly with the checkerboard grey. For example v=100, k=128, g=240
                    // gives (12800+30480)/255 = 169.
                    auto mix = [&](uint32_t v) { return (v * k + g * (255 - k)) / 255; };
                    pb.row(y)[x] = plat::rgb(mix(plat::red_of(c)), mix(plat::green_of(c)), mix(plat::blue_of(c)));
                }
        }
        // The alpha bitmap is deleted whether or not its size matched.
        if (a) plat::delete_object(a);
    }
    return b;
}

// Only '#' followed by six characters is tried, and any character after the number that is not hex
// rejects it. The number is cast straight to Color.
bool parse_colour(const char* t, plat::Color& out) {
    if (std::strlen(t) != 7 || t[0] != '#') return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(t + 1, &end, 16);
    if (*end) return false;
    out = static_cast<plat::Color>(v);
    return true;
}

// A font is made per call with a negative height, so em is the character height. The old font is
// selected back before the new one is deleted.
void text(plat::Dc* dc, const std::string& s, int em, bool bold, plat::Rect r, unsigned align) {
    plat::LogFont lf;
    lf.height = -em;
    lf.weight = bold ? plat::FW_BOLD : plat::FW_NORMAL;
    lf.face = L"DejaVu Sans";
    plat::Font* f = plat::create_font(lf);
    plat::Font* old = plat::select_font(dc, f);
    plat::draw_text(dc, util::wide_from_utf8(s), &r, align | plat::DT_SINGLELINE | plat::DT_TOP);
    plat::select_font(dc, old);
    plat::delete_object(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string out = argv[1];
    std::string title;
    int columns = 4, zoom = 1;
    plat::Color ground = plat::rgb(255, 255, 255);
    std::vector<Item> items;
    bool unreadable = false;  // a picture that does not load ends the run with 1
    // Parsing starts after OUT.png. A word the callback rejects makes parse return false.
    const bool read = wrtool::ArgParser()
                          .text("--title", title)
                          .integer("--columns", columns)
                          .integer("--zoom", zoom)
                          .value("--ground", [&](const char* v) { return parse_colour(v, ground); })
                          .words([&](const char* word) {
                              const std::string a = word;
                              const size_t eq = a.find('=');
                              // Words without '=' or starting with "--" are rejected, so unknown
                              // options end in usage. The caption runs up to the first '=', so
                              // "a=b=c" loads file "b=c".
                              if (eq == std::string::npos || a.rfind("--", 0) == 0) return false;
                              Item item;
                              item.caption = a.substr(0, eq);
                              item.picture = load(a.substr(eq + 1));
                              if (!item.picture) {
                                  unreadable = true;
                                  return false;
                              }
                              items.push_back(item);
                              return true;
                          })
                          .parse(argc, argv, 2);
    // An unreadable picture exits 1, and any other parse failure prints usage.
    if (!read) return unreadable ? 1 : usage();
    if (items.empty() || columns < 1 || columns > 64 || zoom < 1 || zoom > 8) return usage();
    plat::set_text_engine(plat::TextEngine::system);

    const int gap = 16, caption_h = 20, title_h = title.empty() ? 0 : 34;
    // Cells are as large as the biggest zoomed picture, and never narrower than 120 so captions
    // fit.
    int cell_w = 120, cell_h = 0;
    for (const Item& it : items) {
        cell_w = std::max(cell_w, it.picture->width() * zoom);
        cell_h = std::max(cell_h, it.picture->height() * zoom);
    }
    // For example 5 items with 4 columns gives cols 4 and rows 2, while 3 items give cols 3 and
    // rows 1.
    const int cols = std::min<int>(columns, static_cast<int>(items.size()));
    const int rows = (static_cast<int>(items.size()) + cols - 1) / cols;
    // For example 3 columns of 120 gives 16 + 3*136 = 424 pixels.
    const int width = gap + cols * (cell_w + gap);
    const int height = title_h + gap + rows * (cell_h + caption_h + gap);
    // The size is checked before any bitmap is allocated.
    if (width > plat::kMaxBitmapSide || height > plat::kMaxBitmapSide) {
        std::fprintf(stderr, "contactsheet: the sheet would be %dx%d pixels\n", width, height);
        return 1;
    }
    plat::Bitmap* sheet = plat::create_bitmap(width, height);
    plat::Dc* dc = plat::create_compatible_dc();
    plat::select_bitmap(dc, sheet);
    plat::fill_rect(dc, plat::Rect{0, 0, width, height}, ground);
    plat::set_bk_mode(dc, plat::TRANSPARENT);
    plat::set_text_color(dc, plat::rgb(30, 30, 30));
    if (!title.empty()) text(dc, title, 18, true, plat::Rect{gap, 10, width - gap, title_h + 10}, plat::DT_LEFT);
    // One source DC is reused, with each picture selected into it in turn.
    plat::Dc* src = plat::create_compatible_dc();
    for (size_t i = 0; i < items.size(); ++i) {
        const int c = static_cast<int>(i) % cols, r = static_cast<int>(i) / cols;
        const int x = gap + c * (cell_w + gap), y = title_h + gap + r * (cell_h + caption_h + gap);
        plat::Bitmap* p = items[i].picture;
        const int w = p->width() * zoom, h = p->height() * zoom;
        // Pictures are centred across the cell and aligned to its top.
        const int px = x + (cell_w - w) / 2;
        // A one-pixel grey frame comes from filling a rectangle one pixel larger, which the
        // picture then covers inside.
        plat::fill_rect(dc, plat::Rect{px - 1, y - 1, px + w + 1, y + h + 1}, plat::rgb(120, 120, 120));
        plat::select_bitmap(src, p);
        plat::stretch_blt(dc, px, y, w, h, src, 0, 0, p->width(), p->height(), plat::SRCCOPY);
        // The caption sits 4 pixels below the tallest picture's cell, so captions line up across a
        // row.
        text(dc, items[i].caption, 12, false, plat::Rect{x, y + cell_h + 4, x + cell_w, y + cell_h + caption_h + 4},
             plat::DT_CENTER);
    }
    plat::delete_dc(src);
    // Pixels are read after all drawing is done and before the DC is deleted.
    const plat::PixelBuffer pb = sheet->pixels();
    const bool ok = plat::write_png(out, pb);
    plat::delete_dc(dc);
    plat::delete_object(sheet);
    for (Item& it : items) plat::delete_object(it.picture);
    if (!ok) {
        std::fprintf(stderr, "contactsheet: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
