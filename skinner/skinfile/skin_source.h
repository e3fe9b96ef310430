#pragma once
// The text form of a skin (".sks") and its translation to and from the binary
// property file. Used by the skin compiler (skinc), the dumper (skindump) and
// the tests, which write their skins as text. Each job has a file of its own:
// skin_tokens.cpp (the tokens of a line), skin_parse.cpp, skin_print.cpp,
// skin_compile.cpp and skin_decompile.cpp; skin_text.h holds what they share.
// The stored-zip writer that packs a skin with its pictures is
// util/stored_zip_writer.h.
//
// Texts are kept as UTF-16 code units, exactly as the property file stores
// them, so a dump of any valid skin compiles back to the same bytes.
// The format itself is described in tools/skinc/README.md.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "skinner/skinfile/skin_file.h"

namespace skinner {

struct SkinProperty {
    std::u16string key;
    RecordKind kind = RecordKind::Integer;
    int32_t value = 0;                  // int; font index
    int16_t x = 0, y = 0;               // point
    std::u16string text;                // string
    std::array<uint8_t, 4> color{};     // red, green, blue, fourth byte
    std::array<uint16_t, 8> corners{};  // picture: p0.x p0.y p1.x p1.y p2.x p2.y p3.x p3.y
    uint32_t picture = 0;               // picture index
    uint8_t flag = 0;                   // picture: non-zero stretches, 0 tiles
    int line = 0;                       // source line, for messages
};

struct SkinSection {
    std::u16string name;
    std::vector<SkinProperty> properties;
    std::vector<std::pair<std::u16string, std::u16string>> autos;  // (name, kind), creation order
    std::vector<SkinSection> controls;                             // forms only
    int line = 0;
};

// An "image" statement, kept as its tokens for the compiler tool.
struct SkinImageStatement {
    std::vector<std::string> tokens;  // after the word "image"
    int line = 0;
};

struct SkinSource {
    std::u16string name;
    std::u16string devices;
    std::vector<ScreenVariant> variants;
    std::vector<std::u16string> pictures;
    std::vector<std::u16string> fonts;
    std::vector<SkinSection> forms;
    std::vector<SkinSection> kinds;
    std::vector<SkinImageStatement> images;
};

// Parses the text form. Errors and warnings are "line N: message". Returns
// false when there is any error.
bool parse_skin_source(const std::string& text, SkinSource& out, std::vector<std::string>& errors,
                       std::vector<std::string>& warnings);

// The canonical text: sections and properties sorted, explicit types, the
// stored (unscaled) values. image statements are not part of it.
std::string print_skin_source(const SkinSource& source);

// Builds the property file. False with a message when a limit is broken.
bool compile_skin(const SkinSource& source, std::string& bytes, std::string& error);

// Reads a valid property file back into the model.
bool decompile_skin(const SkinData& data, SkinSource& out);

}  // namespace skinner
