// Fuzz target: any bytes as the skin text form. The parser must never read
// outside the text, loop or recurse without bound; text it accepts prints to
// a canonical form that parses again, and a skin it compiles loads.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "skinner/skinfile/skin_file.h"
#include "skinner/skinfile/skin_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    skinner::SkinSource source;
    std::vector<std::string> errors, warnings;
    if (!skinner::parse_skin_source(text, source, errors, warnings)) return 0;
    const std::string printed = skinner::print_skin_source(source);
    skinner::SkinSource again;
    errors.clear();
    warnings.clear();
    if (!skinner::parse_skin_source(printed, again, errors, warnings)) std::abort();
    std::string bytes, error;
    if (skinner::compile_skin(source, bytes, error)) {
        skinner::SkinData skin;
        if (!skin.load(bytes)) std::abort();
    }
    return 0;
}
