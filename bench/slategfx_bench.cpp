// Graphics library: JPEG frame decoding against a direct libjpeg loop on the
// same bytes, and a scripted pan over a 1920 x 1080 view of a 16 x 12 layer
// of 256 x 200 frames, the tile list reusing decoded frames against a
// baseline that decodes every visible frame at every step. The pan counts
// decodes per step; bench/slategfx_ratios.sh prints the ratios.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

#include <set>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "slategfx/bitmap_list.h"
#include "slategfx/file.h"
#include "slategfx/jpg_image.h"
#include "slategfx/read_layer.h"
#include "slategfx/write_layer.h"

namespace {

namespace sg = telka_tech::slategfx;

class FramePicture : public sg::jpg_image {
public:
    bool make(int w, int h, bool grey) {
        if (!create(static_cast<unsigned long>(w), static_cast<unsigned long>(h), grey ? 8 : 24, jpg)) return false;
        if (grey) get_palette().make_gray();
        for (int y = 0; y < h; ++y) {
            unsigned char* row = row_of(static_cast<unsigned>(y));
            const int n = grey ? w : 3 * w;
            for (int i = 0; i < n; ++i)
                row[i] = static_cast<unsigned char>(128 + 100 * std::sin(i / 17.0) * std::cos(y / 11.0) + (i * y) % 7);
        }
        return true;
    }
};

// One 256 x 200 frame as JPEG bytes.
std::vector<unsigned char> frame_jpeg(bool grey, int seed = 0) {
    FramePicture p;
    p.make(256, 200, grey);
    if (seed) p.get_exinfo().quality = static_cast<uint8_t>(70 + seed % 20);
    sg::mem_file out;
    p.encode(&out);
    return std::vector<unsigned char>(out.data(), out.data() + out.get_length());
}

void BM_Slategfx_JpegDecodeLibrary(benchmark::State& state) {
    const std::vector<unsigned char> bytes = frame_jpeg(state.range(0) == 1);
    for (auto _ : state) {
        sg::jpg_image img;
        if (!img.decode(bytes.data(), bytes.size())) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(img.begin());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) == 1 ? "grey" : "colour");
}
BENCHMARK(BM_Slategfx_JpegDecodeLibrary)->Arg(0)->Arg(1);

// The peer: the shortest libjpeg loop that gives the same blue-green-red rows.
void BM_Slategfx_JpegDecodeDirect(benchmark::State& state) {
    const bool grey = state.range(0) == 1;
    const std::vector<unsigned char> bytes = frame_jpeg(grey);
    std::vector<unsigned char> pixels(256 * 200 * 3);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
        jpeg_start_decompress(&cinfo);
        const size_t stride = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels.data() + cinfo.output_scanline * stride;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(grey ? "grey" : "colour");
}
BENCHMARK(BM_Slategfx_JpegDecodeDirect)->Arg(0)->Arg(1);

// A 16 x 12 layer of 256 x 200 frames in a scratch file, bodies read by path.
class PanLayer {
public:
    PanLayer() {
        char name[] = "/tmp/wr_bench_layer_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path_ = name;
        sg::write_layer w;
        sg::layer::header* h = w.get_header();
        h->set_count_latitude_frames(16);
        h->set_count_longitude_frames(12);
        h->set_size_latitude_frame(256);
        h->set_size_longitude_frame(200);
        h->set_width_layer_image(16 * 256);
        h->set_height_layer_image(12 * 200);
        for (int i = 0; i < 16 * 12; ++i) {
            const std::vector<unsigned char> body = frame_jpeg(false, i);
            w.put_frame(body.data(), static_cast<unsigned>(body.size()));
        }
        ok_ = w.save(path_) && layer.load(path_);
    }
    ~PanLayer() { unlink(path_.c_str()); }
    bool ok() const { return ok_; }
    sg::read_layer layer;

private:
    std::string path_;
    bool ok_ = false;
};

// The pan: 100 steps of 16 pixels to the right and down, a frame width in
// one step, then a zoom to 0.8 and back.
struct Step {
    plat::Point origin;
    double scale;
};
std::vector<Step> pan_script() {
    std::vector<Step> steps;
    for (int i = 0; i < 100; ++i) steps.push_back({{100 + 16 * i, 50 + 8 * i}, 1.0});
    steps.push_back({{100 + 16 * 100 + 256, 850}, 1.0});
    steps.push_back({{1700, 850}, 0.8});
    steps.push_back({{1700, 850}, 1.0});
    return steps;
}

void run_pan(benchmark::State& state, bool reuse, bool draw) {
    static PanLayer* pan = new PanLayer;  // built once for all pan benchmarks
    if (!pan->ok()) {
        state.SkipWithError("no layer");
        return;
    }
    const std::vector<Step> steps = pan_script();
    const plat::Size view{1920, 1080};
    const plat::Point pos{0, 0};
    plat::Bitmap* screen = plat::create_bitmap(view.cx, view.cy);
    plat::Dc* dc = plat::create_compatible_dc();
    plat::select_bitmap(dc, screen);
    long long decodes = 0;
    for (auto _ : state) {
        sg::ce_paint::bitmap_list tiles;
        for (const Step& s : steps) {
            std::set<const void*> before;
            for (unsigned i = 0; i < tiles.size(); ++i) before.insert(tiles.at(i));
            double k = s.scale;
            const bool ok = reuse && !tiles.empty() ? tiles.update(&pan->layer, &s.origin, &pos, &view, &k)
                                                    : tiles.create(&pan->layer, s.origin, &pos, view, k);
            if (!ok) state.SkipWithError("update failed");
            // Bitmaps not held before were decoded now (the old ones live until
            // update ends, so no new one can take an old one's address). create
            // starts empty: everything it holds was decoded.
            if (reuse) {
                for (unsigned i = 0; i < tiles.size(); ++i) decodes += before.count(tiles.at(i)) == 0;
            } else {
                decodes += tiles.size();
            }
            if (draw) {
                sg::ce_paint painter(dc, plat::Rect{0, 0, view.cx, view.cy}, sg::paint::fill_background);
                painter.draw(&tiles);
            }
        }
    }
    const double total_steps = static_cast<double>(state.iterations()) * steps.size();
    state.counters["decodes_per_step"] = decodes / total_steps;
    state.counters["seconds_per_step"] =
        benchmark::Counter(total_steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<int64_t>(total_steps));
    plat::delete_dc(dc);
    plat::delete_object(screen);
}

void BM_Slategfx_PanReuse(benchmark::State& state) { run_pan(state, true, false); }
void BM_Slategfx_PanDecodeAll(benchmark::State& state) { run_pan(state, false, false); }
void BM_Slategfx_PanReuseDrawn(benchmark::State& state) { run_pan(state, true, true); }
void BM_Slategfx_PanDecodeAllDrawn(benchmark::State& state) { run_pan(state, false, true); }
BENCHMARK(BM_Slategfx_PanReuse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Slategfx_PanDecodeAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Slategfx_PanReuseDrawn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Slategfx_PanDecodeAllDrawn)->Unit(benchmark::kMillisecond);

}  // namespace
