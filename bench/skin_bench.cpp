// Skin reading and rotated drawing: validating a property file once at load,
// the in-place section and key searches that every property lookup makes,
// and one rotated, blended needle.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "skinner/core/rotate.h"
#include "skinner/skinfile/skin_file.h"
#include "skinner/skinfile/skin_source.h"

namespace {

// 40 forms of 25 controls with 12 keys each, written as text and compiled.
const std::string& big_skin() {
    // Built on the first call and kept for the process, so both skin benchmarks read the same
    // compiled bytes and neither times the text generation or compilation.
    static const std::string bytes = [] {
        std::string text = "skin Bench devices PS\nvariant 240 320\n";
        for (int f = 0; f < 40; ++f) {
            text += "form Form" + std::to_string(f) + "\n  Size point 240 268\n";
            for (int c = 0; c < 25; ++c) {
                text += "  control ctl" + std::to_string(c) + "\n";
                for (int k = 0; k < 12; ++k) text += "    Key" + std::to_string(k) + " int " + std::to_string(k) + "\n";
                text += "  end\n";
            }
            text += "end\n";
        }
        skinner::SkinSource src;
        std::vector<std::string> errors, warnings;
        skinner::parse_skin_source(text, src, errors, warnings);
        std::string out, error;
        skinner::compile_skin(src, out, error);
        return out;
    }();
    return bytes;
}

// Each pass loads the whole compiled skin into a fresh SkinData, so every pass pays the full
// validation.
void BM_SkinValidate(benchmark::State& state) {
    const std::string& bytes = big_skin();
    for (auto _ : state) {
        skinner::SkinData data;
        benchmark::DoNotOptimize(data.load(bytes));
    }
    // Counting the compiled size once per pass makes the report a throughput in bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_SkinValidate);

void BM_SkinLookup(benchmark::State& state) {
    skinner::SkinData data;
    data.load(big_skin());
    // Form17, ctl13 and Key7 all exist in the generated skin (forms 0-39, controls 0-24, keys
    // 0-11) and sit well past the first entry of each list.
    const std::u16string form = u"Form17", control = u"ctl13", key = u"Key7";
    for (auto _ : state) {
        // The lookup chains: the form under the header's form root, then the control under that
        // form's control root, then the integer key in that control.
        uint32_t f = data.find_section(data.header().form_root, form);
        uint32_t c = data.find_section(data.form_control_root(f), control);
        benchmark::DoNotOptimize(data.find_property(c, skinner::RecordKind::Integer, key));
    }
}
BENCHMARK(BM_SkinLookup);

void BM_BlitRotatedNeedle(benchmark::State& state) {
    std::vector<uint32_t> src(64 * 64, 0x80FF4020), dst(128 * 128, 0xFF204060);
    plat::PixelBuffer s{src.data(), 64, 64, 64}, d{dst.data(), 128, 128, 128};
    for (auto _ : state) {
        skinner::blit_rotated(d, s, {64, 64}, {0, 0}, {64, 64}, {32, 32}, 0.7, true, true);
        // Without this barrier the writes into dst could be dropped as unused.
        benchmark::ClobberMemory();
    }
    // Items are the 64 x 64 source pixels per pass, so the rate reads as source pixels per second.
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_BlitRotatedNeedle);

}  // namespace
