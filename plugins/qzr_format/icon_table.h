#pragma once
// The icon table of a map (the last icon layer read): entries of id, width
// and height, and the RGB565 pixels of every icon in entry order, rows top to
// bottom.
#include <cstdint>
#include <utility>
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
    // of the entries: for many look-ups, an IconIndex.
    const uint16_t* icon_pixels(int32_t id, const Entry** entry = nullptr) const;

    std::vector<Entry> entries;
    std::vector<uint16_t> pixels;
};

// The icons of a table by id, made once (one walk of the entries and a sort)
// for the look-ups of every point layer of a map: each look-up then costs a
// binary search, whatever the table's size. Valid while the table is unchanged.
class IconIndex {
public:
    explicit IconIndex(const IconTable& table);
    // As IconTable::icon_pixels.
    const uint16_t* find(int32_t id, const IconEntry** entry = nullptr) const;

private:
    const IconTable& table_;
    std::vector<std::pair<int32_t, uint32_t>> by_id_;  // (id, entry index), sorted; the first entry of an id first
    std::vector<int64_t> offsets_;                     // where each entry's pixels start
};

}  // namespace qzr::format
