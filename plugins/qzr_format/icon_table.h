#pragma once
// The icon table of a map (the last icon layer read): entries of id, width
// and height, and the RGB565 pixels of every icon in entry order, rows top to
// bottom.
#include <cstdint>
#include <vector>

#include "plugins/qzr_format/map_format.h"

namespace qzr::format {

class IconTable {
public:
    using Entry = IconEntry;

    // Pixels of the first n icons together; 0 for n < 1 or an empty table.
    int32_t pixel_count(int32_t n) const;
    // The pixels of the first entry with the id (and that entry); null when
    // none has it. The entry's width x height pixels are all there.
    const uint16_t* icon_pixels(int32_t id, const Entry** entry = nullptr) const;

    std::vector<Entry> entries;
    std::vector<uint16_t> pixels;
};

}  // namespace qzr::format
