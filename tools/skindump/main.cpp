// skindump: prints a skin file (stored zip or bare property file) as the
// canonical text form, after the same validation the program applies. An
// invalid skin prints "invalid: REASON" and exits with status 1.
//
//   skindump IN.skin
//   skindump --fit WxH[,smartphone] IN.skin
//
// With --fit it prints instead whether a screen variant of the skin fits that
// screen: "valid name=NAME scale=S variant=WxH", or "no fit" (status 1).
#include <iostream>
#include <string>

#include "skinner/skinfile/skin_source.h"
#include "util/utf.h"
#include "tools/arg_parser.h"

namespace {

int usage() {
    std::cerr << "usage: skindump [--fit WxH[,smartphone]] IN.skin\n";
    return 2;
}

bool parse_screen(const std::string& text, liba::Point& screen, bool& smartphone) {
    std::string size = text;
    smartphone = false;
    std::size_t comma = text.find(',');
    if (comma != std::string::npos) {
        if (text.substr(comma + 1) != "smartphone") return false;
        smartphone = true;
        size = text.substr(0, comma);
    }
    std::size_t x = size.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= size.size() || size.size() > 12) return false;
    for (std::size_t i = 0; i < size.size(); ++i)
        if (i != x && (size[i] < '0' || size[i] > '9')) return false;
    screen = liba::Point{std::stoi(size.substr(0, x)), std::stoi(size.substr(x + 1))};
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string file, fit;
    const bool read = wrtool::ArgParser().text("--fit", fit).one_word(file).parse(argc, argv);
    if (!read) return usage();
    if (file.empty()) return usage();
    liba::Point screen;
    bool smartphone = false;
    if (!fit.empty() && !parse_screen(fit, screen, smartphone)) return usage();

    std::u16string units;
    if (!util::utf16_from_utf8(file, units)) {
        std::cerr << "skindump: the path is not UTF-8\n";
        return 2;
    }
    std::string bytes;
    if (!skinner::read_property_file(util::wide_from_utf16(units), bytes)) {
        std::cerr << file << ": cannot read\n";
        return 1;
    }
    skinner::SkinData data;
    if (!data.load(bytes)) {
        std::cout << "invalid: " << data.reason() << "\n";
        return 1;
    }
    skinner::SkinSource src;
    skinner::decompile_skin(data, src);
    if (!fit.empty()) {
        int scale = 1;
        liba::Point variant;
        if (!skinner::choose_screen_variant(&data.header(), L"", screen, scale, variant, smartphone)) {
            std::cout << "no fit\n";
            return 1;
        }
        std::cout << "valid name=" << util::utf8_from_utf16(src.name) << " scale=" << scale << " variant=" << variant.x
                  << "x" << variant.y << "\n";
        return 0;
    }
    std::cout << skinner::print_skin_source(src);
    return 0;
}
