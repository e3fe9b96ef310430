// The skin-file operations that ask the device profile which kind of device
// this is (kept apart so the skin compiler needs no platform layer).
#include "platform/core/device.h"
#include "skinner/skinfile/skin_file.h"

namespace skinner {

bool devices_match(const std::wstring& devices) { return devices_match(devices, plat::is_smartphone()); }

bool choose_screen_variant(const SkinFileHeader* header, const std::wstring& skin_name, liba::Point screen, int& scale,
                           liba::Point& variant) {
    return choose_screen_variant(header, skin_name, screen, scale, variant, plat::is_smartphone());
}

bool skin_file_fits(const std::wstring& path, const std::wstring& skin_name, liba::Point screen) {
    SkinFileHeader h;
    if (!read_skin_header(path, h)) return false;
    int scale;
    liba::Point variant;
    return choose_screen_variant(&h, skin_name, screen, scale, variant);
}

liba::Point device_work_area_size() {
    plat::Rect r = plat::work_area();
    return liba::Point{r.width(), r.height()};
}

int device_dpi() { return plat::screen_dpi(); }

}  // namespace skinner
