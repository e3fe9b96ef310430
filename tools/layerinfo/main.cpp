// layerinfo: prints a layer file's header, its frame table with each frame's
// state, and whether the layer is valid; decodes a frame, or renders a view
// through the tile list, to PNG.
//
//   layerinfo FILE [--offset BYTES] [--frame N --png OUT.png]
//                  [--view X,Y,W,H[,SCALE] --png OUT.png]
//
// A frame is "ok" when its body lies inside the file and decodes to the
// layer's frame size. Exit status: 0 for a valid layer whose frames are all
// ok, 1 otherwise, 2 when the file cannot be read as a layer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/codec/png.h"
#include "platform/gdi/gdi.h"
#include "slategfx/bitmap_list.h"
#include "slategfx/file.h"
#include "slategfx/jpg_image.h"
#include "slategfx/read_layer.h"
#include "tools/arg_parser.h"

namespace sg = telka_tech::slategfx;

namespace {

// Reads a layer, either a whole file or a block that starts at a byte offset in a larger file, and
// prints its header, transforms and grid. It then checks every frame-table entry with frame_state
// and compares the sum of header, table and good bodies with the bytes from the layer start to the
// end of the file. frame_state returns either null or a reason; the reason may point into a string
// owned by the caller. For --frame or --view, render_png gives a painter over a fresh bitmap to a
// drawing callback and writes the bitmap as PNG only when that callback reports success.
int usage() {
    std::fprintf(stderr,
                 "usage: layerinfo FILE [--offset BYTES] [--frame N --png OUT.png]\n"
                 "                      [--view X,Y,W,H[,SCALE] --png OUT.png]\n");
    return 2;
}

// Why the frame cannot be shown, or null.
const char* frame_state(const sg::read_layer& layer, sg::layer::frame& frame, std::string& text) {
    // A reason from body_problem ends the check before the body is fixed or decoded.
    if (const char* problem = layer.body_problem(frame)) return problem;
    // The body pointer is used only between fix(true) and the fix(false) after decoding.
    unsigned char* body = frame.fix(true);
    if (!body) return "body cannot be read";
    const sg::layer::header* h = layer.get_header();
    sg::jpg_image img;
    sg::jpg_image::decode_limits limits;
    // A frame size of zero or less in the header is passed as -1; for example, a frame width of
    // 256 gives a limit of 256, and 0 gives -1.
    limits.width = h->get_size_latitude_frame() > 0 ? h->get_size_latitude_frame() : -1;
    limits.height = h->get_size_longitude_frame() > 0 ? h->get_size_longitude_frame() : -1;
    img.set_decode_limits(limits);
    const bool ok = img.decode(body, static_cast<unsigned long>(frame.size()));
    // Runs whether or not the decode succeeded, before either return.
    frame.fix(false);
    if (ok) return nullptr;
    // The reason is built in the caller's string, so the returned pointer stays valid only while
    // that string lives.
    text = std::string("does not decode: ") + sg::jpg_image::last_failure();
    return text.c_str();
}

// Draws through the library's painter onto a white picture and writes it.
template <typename Draw>
bool render_png(int w, int h, const std::string& path, Draw draw) {
    plat::Bitmap* out = plat::create_bitmap(w, h);
    plat::Dc* dc = plat::create_compatible_dc();
    if (!out || !dc) return false;
    // The painter below draws into the picture only because the bitmap is selected into this DC.
    plat::select_bitmap(dc, out);
    bool drawn;
    {
        // The painter lives only in this block, so it is gone before the pixels are read and
        // written.
        sg::ce_paint painter(dc, plat::Rect{0, 0, w, h}, sg::paint::fill_background);
        drawn = draw(painter);
    }
    // The short circuit means a failed draw writes no file.
    const bool written = drawn && plat::write_png(path, out->pixels());
    plat::delete_dc(dc);
    plat::delete_object(out);
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path, png;
    long long offset = 0;
    // -1 means no frame was asked for.
    int frame_index = -1;
    int view[4] = {0, 0, 0, 0};
    double view_scale = 1.0;
    bool want_view = false;
    const bool read = wrtool::ArgParser()
                          .integer("--offset", offset)
                          .integer("--frame", frame_index)
                          .text("--png", png)
                          .value("--view",
                                 [&](const char* v) {
                                     // The scale is optional: "10,20,256,256" gives n = 4 and
                                     // leaves view_scale at 1.0, while "10,20,256,256,0.5" gives
                                     // 5.
                                     const int n = std::sscanf(v, "%d,%d,%d,%d,%lf", &view[0], &view[1], &view[2],
                                                               &view[3], &view_scale);
                                     if (n < 4 || view[2] <= 0 || view[3] <= 0 || view[2] > plat::kMaxBitmapSide ||
                                         view[3] > plat::kMaxBitmapSide)
                                         return false;
                                     want_view = true;
                                     return true;
                                 })
                          .words([&](const char* a) {
                              // Only one plain word is taken as the path; a second one, or an
                              // unknown dashed word, fails the parse.
                              if (a[0] == '-' || !path.empty()) return false;
                              path = a;
                              return true;
                          })
                          .parse(argc, argv);
    if (!read) return usage();
    // --frame or --view without --png is a usage error. When both are given, --frame wins below.
    if (path.empty() || offset < 0 || ((frame_index >= 0 || want_view) && png.empty())) return usage();

    sg::read_layer layer;
    // Declared at function scope so the opened file lasts as long as the layer loaded from it.
    sg::file source;
    bool loaded;
    if (offset == 0) {
        loaded = layer.load(path);
    } else {
        // A block inside a larger file: the layer reads its bodies by the path.
        loaded = source.open(path, sg::file::mode_read | sg::file::share_deny_none) &&
                 layer.load(&source, static_cast<unsigned long>(offset));
    }
    if (!loaded) {
        std::fprintf(stderr, "layerinfo: %s: cannot be read as a layer (it ends inside the header or frame table)\n",
                     path.c_str());
        return 2;
    }
    sg::file sizer;
    // A separate handle is opened just for the length; if it cannot open, the length is -1 and the
    // length line below reports "differ".
    const long long file_length = sizer.open(path, sg::file::mode_read) ? sizer.get_length() : -1;

    const sg::layer::header* h = layer.get_header();
    // Twelve values: the first six are printed as the direct transform, the last six as the
    // inverse.
    const double* t = layer.get_transform();
    std::printf("file: %s (%lld bytes), layer at %lld\n", path.c_str(), file_length, layer.get_start());
    std::printf("layer_type: %d\n", h->get_layer_type());
    std::printf("latitude: %.10g .. %.10g\n", h->get_min_latitude(), h->get_max_latitude());
    std::printf("longitude: %.10g .. %.10g\n", h->get_min_longitude(), h->get_max_longitude());
    std::printf("direct: %.12g %.12g %.12g %.12g %.12g %.12g\n", t[0], t[1], t[2], t[3], t[4], t[5]);
    std::printf("inverse: %.12g %.12g %.12g %.12g %.12g %.12g\n", t[6], t[7], t[8], t[9], t[10], t[11]);
    std::printf("picture: %d x %d\n", h->get_width_layer_image(), h->get_height_layer_image());
    std::printf("grid: %d columns x %d rows of %d x %d\n", h->get_count_latitude_frames(),
                h->get_count_longitude_frames(), h->get_size_latitude_frame(), h->get_size_longitude_frame());
    const sg::layer::frame_list& frames = layer.get_frames();
    std::printf("table: %d entries\n", frames.size());

    // A column count of zero or less becomes 1 so the divisions below cannot be by zero. With 4
    // columns, frame 9 is column 1, row 2.
    const int columns = h->get_count_latitude_frames() > 0 ? h->get_count_latitude_frames() : 1;
    int good = 0;
    long long bodies = 0;
    for (int i = 0; i < frames.size(); ++i) {
        sg::layer::frame* f = frames.at(i);
        // A fresh string per frame keeps the reason pointer valid through the printf below.
        std::string text;
        const char* problem = frame_state(layer, *f, text);
        if (!problem) {
            ++good;
            // Only good frames add to the body total, so any bad frame usually makes the length
            // check differ.
            bodies += f->size();
        }
        std::printf("frame %d: column %d row %d offset %d size %d %s\n", i, i % columns, i / columns,
                    f->get_entry()->get_data_offset(), f->size(), problem ? problem : "ok");
    }
    const char* invalid = layer.invalid_reason();
    // The temporary string lasts to the end of the statement, so its c_str is valid inside printf.
    std::printf("valid: %s\n", invalid ? (std::string("no, ") + invalid).c_str() : "yes");
    std::printf("valid frames=%d width=%d height=%d\n", good, h->get_width_layer_image(), h->get_height_layer_image());
    const long long table = static_cast<long long>(sg::layer::entry_size) * frames.size();
    // For example, three good frames of 100, 200 and 300 bytes give bodies = 600, added to
    // header_size and entry_size times the entry count.
    const long long expected = sg::layer::header_size + table + bodies;
    // Subtracting the layer start leaves out bytes that come before a layer read at an offset.
    const long long block = file_length - layer.get_start();
    std::printf("length: header %u + table %lld + bodies %lld = %lld, file %lld (%s)\n", sg::layer::header_size, table,
                bodies, expected, block, expected == block ? "equal" : "differ");

    // Parsed as (invalid || good != count) ? 1 : 0. Render failures below return 2 and override
    // this.
    int status = invalid || good != frames.size() ? 1 : 0;
    if (frame_index >= 0) {
        sg::layer::frame_iterator it(static_cast<unsigned>(frame_index), &layer);
        // An empty iterator means the index lies past the frame table.
        if (!*it) {
            std::fprintf(stderr, "layerinfo: no frame %d\n", frame_index);
            return 2;
        }
        const plat::Point origin{0, 0};
        // The frame is placed at the origin at scale 1.0; its source rectangle sets the PNG size.
        sg::ce_paint::bitmap tile(it, &origin, nullptr, nullptr, 1.0);
        const plat::Rect& r = tile.get_source_rect();
        if (!tile.is_valid(nullptr) ||
            !render_png(r.width(), r.height(), png, [&](sg::ce_paint& p) { return p.draw(&tile); })) {
            std::fprintf(stderr, "layerinfo: frame %d cannot be decoded to %s\n", frame_index, png.c_str());
            return 2;
        }
    } else if (want_view) {
        // The view's X,Y is the origin passed to the tile list, and the result is drawn at 0,0 of
        // the output picture.
        const plat::Point origin{view[0], view[1]}, pos{0, 0};
        sg::ce_paint::bitmap_list tiles;
        const bool drawn = render_png(view[2], view[3], png, [&](sg::ce_paint& p) {
            // The tiles are created inside the callback, after the painter exists. If creating or
            // drawing fails, no PNG is written.
            return tiles.create(&layer, origin, &pos, plat::Size{view[2], view[3]}, view_scale) && p.draw(&tiles);
        });
        if (!drawn) {
            std::fprintf(stderr, "layerinfo: the view cannot be drawn to %s\n", png.c_str());
            return 2;
        }
    }
    return status;
}
