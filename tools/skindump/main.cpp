// skindump: prints a skin file (stored zip or bare property file) as the
// canonical text form, after the same validation the program applies. An
// invalid skin prints "invalid: REASON" and exits with status 1.
//
//   skindump IN.skin
#include <iostream>

#include "skinner/skin_source.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: skindump IN.skin\n";
        return 2;
    }
    std::wstring path;
    std::u16string units;
    if (!skinner::utf8_to_units(argv[1], units)) {
        std::cerr << "skindump: the path is not UTF-8\n";
        return 2;
    }
    path = skinner::from_units(units);
    std::string bytes;
    if (!skinner::read_property_file(path, bytes)) {
        std::cerr << argv[1] << ": cannot read\n";
        return 1;
    }
    skinner::SkinData data;
    if (!data.load(bytes)) {
        std::cout << "invalid: " << data.reason() << "\n";
        return 1;
    }
    skinner::SkinSource src;
    skinner::decompile_skin(data, src);
    std::cout << skinner::print_skin_source(src);
    return 0;
}
