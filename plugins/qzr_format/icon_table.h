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
    // none has it. The entry's width x height pixels are all there. One walk
    // of the entries: for the icons of many layers, an IconLookup.
    const uint16_t* icon_pixels(int32_t id, const Entry** entry = nullptr) const;

    std::vector<Entry> entries;
    std::vector<uint16_t> pixels;
};

// The icons of a set of ids, found in one walk of a table: each entry's id
// is looked up among the ids asked for by a binary search. Made once for the
// point layers of a map, it finds all their icons in time in proportion to
// the table and their number, however the ids are laid out.
class IconLookup {
public:
    IconLookup(const IconTable& table, std::vector<int32_t> ids);
    // As IconTable::icon_pixels, for an id asked for (null for any other).
    const uint16_t* find(int32_t id, const IconEntry** entry = nullptr) const;

private:
    struct Found {
        const uint16_t* pixels = nullptr;
        const IconEntry* entry = nullptr;
    };
    std::vector<int32_t> ids_;  // sorted, each once
    std::vector<Found> found_;  // by the place of the id in ids_
};

}  // namespace qzr::format
