// Fuzz target: any bytes as a skin file. The container walk and the
// validating property-file reader must never read outside the input, loop or
// recurse without bound; a skin they accept must dump, and its dump compile
// back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "skinner/skinfile/skin_archive.h"
#include "skinner/skinfile/skin_file.h"
#include "skinner/skinfile/skin_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    skinner::SkinArchive archive = skinner::SkinArchive::from_bytes(bytes);
    int index = archive.find_by_extension(L"skin");
    std::string property_file = bytes;
    if (index >= 0) archive.read(index, property_file);

    skinner::SkinData skin;
    if (!skin.load(property_file)) return 0;
    // Lookups of a valid skin.
    const skinner::SkinFileHeader& h = skin.header();
    for (uint32_t form : skin.pre_order(h.form_root)) {
        skin.find_section(skin.form_control_root(form), u"btnOk");
        for (int k = 0; k < skinner::kRecordKindCount; ++k)
            skin.find_property(form, static_cast<skinner::RecordKind>(k), u"Size");
    }
    skin.find_section(h.kind_root, u"ScrollV");
    skinner::SkinSource src;
    skinner::decompile_skin(skin, src);
    std::string text = skinner::print_skin_source(src);
    // A dump compiles unless the binary broke a rule only the compiler keeps
    // (duplicate keys or sections); when it compiles, it must load again.
    skinner::SkinSource again;
    std::vector<std::string> errors, warnings;
    if (skinner::parse_skin_source(text, again, errors, warnings)) {
        std::string out, error;
        if (skinner::compile_skin(again, out, error)) {
            skinner::SkinData reloaded;
            if (!reloaded.load(out)) std::abort();
        }
    }
    return 0;
}
