// mklayer: cuts a picture into a grid of frames, encodes each frame as JPEG
// and writes a layer file (header with bounds and transforms, frame table,
// bodies).
//
//   mklayer (-i PICTURE | --pattern WxH) [--frame WxH] [--grid CxR] [--grey]
//           [--quality Q] [--bbox MINLON,MINLAT,MAXLON,MAXLAT] [--markers SET]
//           [--write-source OUT.png] -o OUT.layer
//
// The picture is any format the platform decodes; --pattern draws a
// test picture instead (--grid CxR with --frame gives its size). A picture
// that is not a whole number of frames is padded with white on the right and
// at the bottom. The transforms map the picture onto the box: longitude
// across, latitude down from the top edge, and back.
//
// --markers SET paints a solid square of side min(32, frame width, frame
// height) into the top-left corner of every frame, in a colour that tells
// the frame (and the set) apart, so a picture of the layer shows which frame
// landed where. Frame i of set S has k = 32 S + i and the colour
// (L[k mod 4], L[(k / 4) mod 4], L[(k / 16) mod 4]) with L = 20, 90, 160, 230:
// distinct for the first 32 frames of each of the sets 0 and 1.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codec/picture.h"
#include "platform/codec/png.h"
#include "platform/gdi/gdi.h"
#include "slategfx/file.h"
#include "slategfx/jpg_image.h"
#include "slategfx/write_layer.h"
#include "tools/arg_parser.h"

namespace sg = telka_tech::slategfx;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: mklayer (-i PICTURE | --pattern WxH) [--frame WxH] [--grid CxR] [--grey]\n"
                 "               [--quality Q] [--bbox MINLON,MINLAT,MAXLON,MAXLAT] [--markers 0|1]\n"
                 "               [--write-source OUT.png] -o OUT.layer\n");
    return 2;
}

bool parse_pair(const char* text, char sep, int& a, int& b) {
    char tail = 0;
    char format[16];
    std::snprintf(format, sizeof format, "%%d%c%%d%%c", sep);
    return std::sscanf(text, format, &a, &b, &tail) == 2 && a > 0 && b > 0;
}

// An image whose pixels the tool fills itself.
class frame_picture : public sg::jpg_image {
public:
    bool make(int w, int h, bool grey) {
        if (!create(static_cast<unsigned long>(w), static_cast<unsigned long>(h), grey ? 8 : 24, jpg)) return false;
        if (grey) get_palette().make_gray();
        return true;
    }
    unsigned char* row(int picture_line) { return row_of(static_cast<unsigned>(height() - 1 - picture_line)); }
};

// The test picture: colour ramps and waves, different everywhere, under a
// grid of darker lines every 16 pixels (so a picture shifted by a pixel
// shows it).
uint32_t pattern_pixel(int x, int y, int w, int h) {
    unsigned r = static_cast<unsigned>(x * 255 / (w > 1 ? w - 1 : 1));
    unsigned g = static_cast<unsigned>(y * 255 / (h > 1 ? h - 1 : 1));
    const double wave = std::sin(x / 37.0) * std::cos(y / 23.0);
    unsigned b = static_cast<unsigned>(128 + std::lround(100 * wave));
    if (x % 16 == 0 || y % 16 == 0) {
        r /= 2;
        g /= 2;
        b /= 2;
    }
    return plat::rgb(r, g, b);
}

// The corner marker of frame `index` of marker set `set`.
uint32_t marker_colour(int set, int index) {
    static const unsigned levels[4] = {20, 90, 160, 230};
    const unsigned k = static_cast<unsigned>(32 * set + index);
    return plat::rgb(levels[k % 4], levels[(k / 4) % 4], levels[(k / 16) % 4]);
}

}  // namespace

int main(int argc, char** argv) {
    std::string input, output, source_png;
    int pattern_w = 0, pattern_h = 0, frame_w = 256, frame_h = 200, grid_c = 0, grid_r = 0, quality = 75;
    bool grey = false;
    int marker_set = -1;
    double box[4] = {37.60, 55.74, 37.63, 55.76};
    const bool read =
        wrtool::ArgParser()
            .text("-i", input)
            .text("-o", output)
            .value("--pattern", [&](const char* v) { return parse_pair(v, 'x', pattern_w, pattern_h); })
            .value("--frame", [&](const char* v) { return parse_pair(v, 'x', frame_w, frame_h); })
            .value("--grid", [&](const char* v) { return parse_pair(v, 'x', grid_c, grid_r); })
            .value("--quality",
                   [&](const char* v) {
                       quality = std::atoi(v);
                       return quality >= 1 && quality <= 100;
                   })
            .value("--bbox",
                   [&](const char* v) {
                       return std::sscanf(v, "%lf,%lf,%lf,%lf", &box[0], &box[1], &box[2], &box[3]) == 4;
                   })
            .value("--markers",
                   [&](const char* v) {
                       char tail = 0;
                       return std::sscanf(v, "%d%c", &marker_set, &tail) == 1 && marker_set >= 0 && marker_set <= 1;
                   })
            .text("--write-source", source_png)
            .flag("--grey", grey)
            .parse(argc, argv);
    if (!read) return usage();
    if (output.empty() || input.empty() == (pattern_w == 0 && grid_c == 0)) return usage();
    if (frame_w > sg::layer::max_frame_side || frame_h > sg::layer::max_frame_side) {
        std::fprintf(stderr, "mklayer: frames larger than %d x %d cannot be decoded\n", sg::layer::max_frame_side,
                     sg::layer::max_frame_side);
        return 2;
    }
    if (!(box[0] < box[2]) || !(box[1] < box[3])) {
        std::fprintf(stderr, "mklayer: the box needs MINLON < MAXLON and MINLAT < MAXLAT\n");
        return 2;
    }

    // The picture, padded to whole frames.
    plat::Bitmap* picture = nullptr;
    if (!input.empty()) {
        std::string error;
        plat::DecodeOptions options;
        options.max_width = options.max_height = plat::kMaxBitmapSide;
        picture = plat::load_picture_file(input, &error, options);
        if (!picture) {
            std::fprintf(stderr, "mklayer: %s: %s\n", input.c_str(), error.c_str());
            return 2;
        }
    } else {
        if (pattern_w == 0) {
            pattern_w = grid_c * frame_w;
            pattern_h = grid_r * frame_h;
        }
        picture = plat::create_bitmap(pattern_w, pattern_h);
        if (!picture) {
            std::fprintf(stderr, "mklayer: a pattern of %d x %d is too large\n", pattern_w, pattern_h);
            return 2;
        }
        const plat::PixelBuffer px = picture->pixels();
        for (int y = 0; y < px.height; ++y)
            for (int x = 0; x < px.width; ++x) px.row(y)[x] = pattern_pixel(x, y, px.width, px.height);
    }
    const plat::PixelBuffer source = picture->pixels();
    const int columns = (source.width + frame_w - 1) / frame_w, rows = (source.height + frame_h - 1) / frame_h;
    if (grid_c && (grid_c != columns || grid_r != rows)) {
        std::fprintf(stderr, "mklayer: the picture makes %d x %d frames, not %d x %d\n", columns, rows, grid_c, grid_r);
        plat::delete_object(picture);
        return 2;
    }
    const long long width = static_cast<long long>(columns) * frame_w, height = static_cast<long long>(rows) * frame_h;
    if (width > INT32_MAX || height > INT32_MAX) {
        plat::delete_object(picture);
        return 2;
    }
    const int marker_side = std::min(32, std::min(frame_w, frame_h));
    auto pixel = [&](int x, int y) -> uint32_t {
        if (marker_set >= 0 && x % frame_w < marker_side && y % frame_h < marker_side)
            return marker_colour(marker_set, (y / frame_h) * columns + x / frame_w);
        return x < source.width && y < source.height ? source.row(y)[x] : plat::rgb(255, 255, 255);
    };

    sg::write_layer layer;
    sg::layer::header* h = layer.get_header();
    h->set_min_longitude(box[0]);
    h->set_min_latitude(box[1]);
    h->set_max_longitude(box[2]);
    h->set_max_latitude(box[3]);
    h->set_width_layer_image(static_cast<int32_t>(width));
    h->set_height_layer_image(static_cast<int32_t>(height));
    h->set_count_latitude_frames(columns);
    h->set_count_longitude_frames(rows);
    h->set_size_latitude_frame(frame_w);
    h->set_size_longitude_frame(frame_h);
    // Pixel (x, y) -> longitude B = t0 x + t1 y + t2, latitude A = t3 x + t4 y + t5, and back.
    double* t = layer.get_transform();
    const double lon_step = (box[2] - box[0]) / static_cast<double>(width);
    const double lat_step = -(box[3] - box[1]) / static_cast<double>(height);
    const double direct_and_inverse[12] = {lon_step,           0,      box[0],       0,
                                           lat_step,           box[3], 1 / lon_step, 0,
                                           -box[0] / lon_step, 0,      1 / lat_step, -box[3] / lat_step};
    for (int i = 0; i < 12; ++i) t[i] = direct_and_inverse[i];

    long long bodies = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            frame_picture frame;
            if (!frame.make(frame_w, frame_h, grey)) {
                std::fprintf(stderr, "mklayer: out of memory\n");
                plat::delete_object(picture);
                return 1;
            }
            frame.get_exinfo().quality = static_cast<uint8_t>(quality);
            for (int y = 0; y < frame_h; ++y) {
                unsigned char* out = frame.row(y);
                for (int x = 0; x < frame_w; ++x) {
                    const uint32_t p = pixel(c * frame_w + x, r * frame_h + y);
                    if (grey) {
                        out[x] = static_cast<unsigned char>(
                            (30 * plat::red_of(p) + 59 * plat::green_of(p) + 11 * plat::blue_of(p)) / 100);
                    } else {
                        out[3 * x] = static_cast<unsigned char>(plat::blue_of(p));
                        out[3 * x + 1] = static_cast<unsigned char>(plat::green_of(p));
                        out[3 * x + 2] = static_cast<unsigned char>(plat::red_of(p));
                    }
                }
            }
            sg::mem_file jpeg;
            const char* failure = nullptr;
            if (!frame.encode(&jpeg))
                failure = sg::jpg_image::last_failure();
            else if (!layer.put_frame(jpeg.data(), static_cast<unsigned>(jpeg.get_length())))
                failure = "the layer outgrows the 2 GiB the format can address";
            if (failure) {
                std::fprintf(stderr, "mklayer: frame %d: %s\n", r * columns + c, failure);
                plat::delete_object(picture);
                return 1;
            }
            bodies += jpeg.get_length();
        }
    }
    if (!source_png.empty()) {
        // The picture as the layer holds it (padded).
        plat::Bitmap* padded = plat::create_bitmap(static_cast<int>(width), static_cast<int>(height));
        bool written = false;
        if (padded) {
            const plat::PixelBuffer px = padded->pixels();
            for (int y = 0; y < px.height; ++y)
                for (int x = 0; x < px.width; ++x) px.row(y)[x] = pixel(x, y);
            written = plat::write_png(source_png, px);
            plat::delete_object(padded);
        }
        if (!written) {
            std::fprintf(stderr, "mklayer: cannot write %s\n", source_png.c_str());
            plat::delete_object(picture);
            return 1;
        }
    }
    plat::delete_object(picture);
    if (!layer.save(output)) {
        std::fprintf(stderr, "mklayer: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s: %d x %d frames of %d x %d, picture %lld x %lld, %lld bytes of frames\n", output.c_str(), columns,
                rows, frame_w, frame_h, width, height, bodies);
    return 0;
}
