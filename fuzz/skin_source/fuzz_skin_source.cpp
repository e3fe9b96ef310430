// Fuzz target: any bytes as a skin source file. The shared parts (include,
// define/use) are expanded as skinc expands them, within their bounds; the
// parser must never read outside the text, loop or recurse without bound;
// text it accepts prints to a canonical form that parses again, and a skin it
// compiles loads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/scratch_file.h"
#include "skinner/skinfile/skin_file.h"
#include "skinner/skinfile/skin_source.h"
#include "tools/skinc/preprocess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = fuzz::scratch_file("wr-fuzz-sks");
    std::FILE* f = std::fopen(path, "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    skinc::Expanded expanded;
    std::string error;
    if (!skinc::preprocess(path, expanded, error)) return 0;
    const std::string& text = expanded.text;
    skinner::SkinSource source;
    std::vector<std::string> errors, warnings;
    if (!skinner::parse_skin_source(text, source, errors, warnings)) return 0;
    const std::string printed = skinner::print_skin_source(source);
    skinner::SkinSource again;
    errors.clear();
    warnings.clear();
    if (!skinner::parse_skin_source(printed, again, errors, warnings)) std::abort();
    std::string bytes;
    if (skinner::compile_skin(source, bytes, error)) {
        skinner::SkinData skin;
        if (!skin.load(bytes)) std::abort();
    }
    return 0;
}
