/*
 * Finds icon pixels in a table where each icon's pixels follow those of the entries before it. An
 * icon's offset is therefore the sum of width x height over the earlier entries.
 * IconTable::icon_pixels walks the entries once per call. IconLookup walks them once for a sorted
 * set of ids and then answers each find by binary search. Both add to the shared icon_steps
 * counter.
 */
#include "plugins/qzr_format/icon_table.h"

#include <algorithm>
#include <utility>

namespace qzr::format {

int32_t IconTable::pixel_count(int32_t n) const {
    int64_t sum = 0;
    // n is clipped to the entry count, and the products are summed in 64 bits.
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(entries.size()); ++i)
        sum += static_cast<int64_t>(entries[static_cast<size_t>(i)].width) * entries[static_cast<size_t>(i)].height;
    return static_cast<int32_t>(sum);
}

namespace {

// The pixels of entry i at offset in the table, when all of them are there.
const uint16_t* pixels_of(const IconTable& table, size_t i, int64_t offset, const IconEntry** entry) {
    const int64_t size = static_cast<int64_t>(table.entries[i].width) * table.entries[i].height;
    // Example: at offset 100, a 4 x 4 icon needs at least 116 pixels in the table, or null is
    // returned.
    if (offset + size > static_cast<int64_t>(table.pixels.size())) return nullptr;
    if (entry) *entry = &table.entries[i];
    return table.pixels.data() + offset;
}

}  // namespace

const uint16_t* IconTable::icon_pixels(int32_t id, const Entry** entry) const {
    int64_t offset = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        ++work_counters().icon_steps;
        // The first entry with the id decides. If its pixels are short, null comes back even when
        // a later entry has the same id.
        if (entries[i].id == id) return pixels_of(*this, i, offset, entry);
        // The offset moves past every entry that does not match, because the pixels lie in entry
        // order.
        offset += static_cast<int64_t>(entries[i].width) * entries[i].height;
    }
    return nullptr;
}

IconLookup::IconLookup(const IconTable& table, std::vector<int32_t> ids) : ids_(std::move(ids)) {
    // Sorting and removing duplicates give each id one slot in found_ and let lower_bound search
    // ids_.
    std::sort(ids_.begin(), ids_.end());
    ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
    found_.resize(ids_.size());
    int64_t offset = 0;
    // With no ids asked for, the table is not walked at all.
    for (size_t i = 0; i < table.entries.size() && !ids_.empty(); ++i) {
        ++work_counters().icon_steps;
        const auto at = std::lower_bound(ids_.begin(), ids_.end(), table.entries[i].id);
        if (at != ids_.end() && *at == table.entries[i].id) {
            Found& f = found_[static_cast<size_t>(at - ids_.begin())];
            // The first entry of an id counts; one whose pixels are not all there gives none.
            if (!f.entry) {
                f.entry = &table.entries[i];
                f.pixels = pixels_of(table, i, offset, nullptr);
            }
        }
        offset += static_cast<int64_t>(table.entries[i].width) * table.entries[i].height;
    }
}

const uint16_t* IconLookup::find(int32_t id, const IconEntry** entry) const {
    ++work_counters().icon_steps;
    const auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (at == ids_.end() || *at != id) return nullptr;
    const Found& f = found_[static_cast<size_t>(at - ids_.begin())];
    // The entry is written only when its pixels were found, so a short icon leaves *entry as it
    // was.
    if (f.pixels && entry) *entry = f.entry;
    return f.pixels;
}

}  // namespace qzr::format
