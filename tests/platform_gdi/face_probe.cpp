// Starts the system text engine as a program would and resolves one family
// (regular, upright); prints "<font file> <1 when fontconfig was asked, else
// 0> <1 when its library is loaded, else 0>".
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/gdi/face_cache.h"
#include "platform/gdi/text_engine.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: face_probe FAMILY\n");
        return 2;
    }
    plat::gdi_detail::start_system_fonts();
    plat::gdi_detail::FaceFile face;
    const bool found = plat::gdi_detail::resolve_system_face(argv[1], false, false, face);
    std::ostringstream maps;
    maps << std::ifstream("/proc/self/maps").rdbuf();
    const bool loaded = maps.str().find("libfontconfig") != std::string::npos;
    std::printf("%s %d %d\n", found ? face.path.c_str() : "-", plat::gdi_detail::fontconfig_was_read() ? 1 : 0,
                loaded ? 1 : 0);
    return found ? 0 : 1;
}
