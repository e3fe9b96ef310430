#include "plugins/qzr_format/icon_table.h"

namespace qzr::format {

int32_t IconTable::pixel_count(int32_t n) const {
    int64_t sum = 0;
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(entries.size()); ++i)
        sum += static_cast<int64_t>(entries[static_cast<size_t>(i)].width) * entries[static_cast<size_t>(i)].height;
    return static_cast<int32_t>(sum);
}

const uint16_t* IconTable::icon_pixels(int32_t id, const Entry** entry) const {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].id != id) continue;
        const int64_t offset = pixel_count(static_cast<int32_t>(i));
        const int64_t size = static_cast<int64_t>(entries[i].width) * entries[i].height;
        if (offset + size > static_cast<int64_t>(pixels.size())) return nullptr;
        if (entry) *entry = &entries[i];
        return pixels.data() + offset;
    }
    return nullptr;
}

}  // namespace qzr::format
