#include "gps/controls/icons.h"

#include <algorithm>

#include "base/path.h"
#include "skinner/skinfile/skin_file.h"
#include "util/utf.h"

namespace gps {

namespace {

constexpr int kDefaultCellSize = 32;

}  // namespace

std::wstring Icons::default_folder() { return L"%app_path%/icons"; }

Icons::Icons() : Icons(default_folder()) {}

Icons::Icons(const std::wstring& folder) { load(folder); }

Icons::~Icons() = default;

void Icons::load(const std::wstring& folder) {
    // The strip's size comes from its headers: its pixels are decoded when
    // an icon is first drawn.
    const skinner::Picture sheet(liba::path_join(folder, L"google.bmp"), 0, 1);
    const skinner::Point size = sheet.get_size();
    struct Keyed {
        Icon icon;
        std::u16string units;  // the name's UTF-16 code units, compared
    };
    std::vector<Keyed> keyed;
    keyed.reserve(IconTable::rows().size());
    for (const IconTableRow& r : IconTable::rows()) {
        Icon icon{IconId(1, r.name), skinner::Picture()};
        // A cell outside the picture (or no picture at all) stays empty.
        if (!sheet.empty() && r.w > 0 && r.h > 0 && r.x >= 0 && r.y >= 0 && r.x + r.w <= size.x && r.y + r.h <= size.y)
            icon.picture = skinner::Picture(sheet, skinner::Point{r.x, r.y}, skinner::Point{r.w, r.h});
        keyed.push_back(Keyed{std::move(icon), util::utf16_from_wide(r.name)});
    }
    // Descending; an icon whose name is already there follows it.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.icon.id.type != b.icon.id.type) return a.icon.id.type > b.icon.id.type;
        return skinner::compare_units(a.units, b.units) > 0;
    });
    icons.reserve(icons.size() + keyed.size());
    for (Keyed& k : keyed) icons.push_back(std::move(k.icon));
}

skinner::Picture& Icons::get_picture(const IconId& id) {
    const int n = find(id);
    return n >= 0 ? icons[static_cast<size_t>(n)].picture : empty_;
}

int Icons::find(const IconId& id) const {
    for (size_t i = 0; i < icons.size(); ++i)
        if (icons[i].id == id) return static_cast<int>(i);
    return -1;
}

int Icons::cell_size() const {
    if (icons.empty()) return kDefaultCellSize;
    const int w = icons.front().picture.get_size().x;
    return w > 0 ? w : kDefaultCellSize;
}

}  // namespace gps
