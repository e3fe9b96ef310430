#include "plugins/qzr_format/icon_table.h"

#include <algorithm>

namespace qzr::format {

int32_t IconTable::pixel_count(int32_t n) const {
    int64_t sum = 0;
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(entries.size()); ++i)
        sum += static_cast<int64_t>(entries[static_cast<size_t>(i)].width) * entries[static_cast<size_t>(i)].height;
    return static_cast<int32_t>(sum);
}

namespace {

// The pixels of entry i at offset in the table, when all of them are there.
const uint16_t* pixels_of(const IconTable& table, size_t i, int64_t offset, const IconEntry** entry) {
    const int64_t size = static_cast<int64_t>(table.entries[i].width) * table.entries[i].height;
    if (offset + size > static_cast<int64_t>(table.pixels.size())) return nullptr;
    if (entry) *entry = &table.entries[i];
    return table.pixels.data() + offset;
}

}  // namespace

const uint16_t* IconTable::icon_pixels(int32_t id, const Entry** entry) const {
    int64_t offset = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        ++work_counters().icon_steps;
        if (entries[i].id == id) return pixels_of(*this, i, offset, entry);
        offset += static_cast<int64_t>(entries[i].width) * entries[i].height;
    }
    return nullptr;
}

IconIndex::IconIndex(const IconTable& table) : table_(table) {
    by_id_.reserve(table.entries.size());
    offsets_.reserve(table.entries.size());
    int64_t offset = 0;
    for (size_t i = 0; i < table.entries.size(); ++i) {
        ++work_counters().icon_steps;
        by_id_.emplace_back(table.entries[i].id, static_cast<uint32_t>(i));
        offsets_.push_back(offset);
        offset += static_cast<int64_t>(table.entries[i].width) * table.entries[i].height;
    }
    std::sort(by_id_.begin(), by_id_.end());
}

const uint16_t* IconIndex::find(int32_t id, const IconEntry** entry) const {
    ++work_counters().icon_steps;
    const auto at = std::lower_bound(by_id_.begin(), by_id_.end(), std::make_pair(id, uint32_t{0}));
    if (at == by_id_.end() || at->first != id) return nullptr;
    return pixels_of(table_, at->second, offsets_[at->second], entry);
}

}  // namespace qzr::format
