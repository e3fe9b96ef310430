/*
 * Wraps a loaded skin's SkinData for the lint checks. load fills path_ and data_, which every
 * later member reads. place_for and select_form repeat the screen-variant and form-variant choice
 * for one screen. The typed reads turn a UTF-8 key into UTF-16 units and find the property record
 * of that kind. check_pictures and check_fonts append messages about the skin's pictures and font
 * descriptions.
 */
#include "skin_view.h"

#include <filesystem>
#include <set>

#include "platform/codec/picture.h"
#include "util/utf.h"
#include "util/whole_file.h"
#include "skinner/core/font.h"
#include "skinner/skinfile/skin_source.h"

namespace skinlint {

namespace fs = std::filesystem;

namespace {

// Lower-cases ASCII only; other bytes, including UTF-8 ones, pass unchanged.
std::string lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Formats a size as WxH, for example 480x640.
std::string size_text(liba::Point p) { return std::to_string(p.x) + "x" + std::to_string(p.y); }

}  // namespace

std::string narrow(const std::u16string& u) { return util::utf8_from_utf16(u); }

std::u16string units(const std::string& utf8) {
    std::u16string out;
    util::utf16_from_utf8(utf8, out);
    return out;
}

// Decodes the whole picture only to learn its size, then frees the bitmap, with keep_alpha off. On
// failure, error holds what decode_picture left in it.
std::optional<liba::Point> decode_size(const std::string& bytes, std::string& error) {
    plat::DecodeOptions options;
    options.keep_alpha = false;
    plat::Bitmap* b =
        plat::decode_picture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &error, options);
    if (!b) return std::nullopt;
    const liba::Point size{b->width(), b->height()};
    plat::delete_object(b);
    return size;
}

// The error_code form keeps a filesystem failure from throwing and treats it as not found.
std::string picture_beside(const std::string& folder, const std::string& name) {
    for (const char* ext : {".png", ".bmp", ".gif", ".jpg"}) {
        const fs::path p = fs::path(folder) / (name + ext);
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) return p.string();
    }
    return std::string();
}

bool SkinView::load(const std::string& path, std::string& reason) {
    // path_ is stored first, even when loading then fails; data_.load does the validation and
    // supplies the reason.
    path_ = path;
    std::string bytes;
    if (!skinner::read_property_file(liba::to_wide(path), bytes)) {
        reason = "cannot be read";
        return false;
    }
    if (!data_.load(bytes)) {
        reason = "is not a valid skin: " + data_.reason();
        return false;
    }
    return true;
}

bool SkinView::place_for(const Screen& screen, liba::Point work_area, Place& out) const {
    int scale = 1;
    liba::Point variant;
    if (!skinner::choose_screen_variant(&data_.header(), L"", liba::Point{screen.width, screen.height}, scale, variant,
                                        screen.smartphone))
        return false;
    out.screen = screen;
    out.work_area = work_area;
    out.scale = scale;
    return true;
}

uint32_t SkinView::select_form(const std::string& name, const Place& place, std::string& name_out) const {
    const std::u16string wanted = units(name);
    uint32_t chosen = 0;
    liba::Point best{0, 0};
    for (uint32_t node : data_.pre_order(data_.header().form_root)) {
        const std::u16string n = data_.node_name(node);
        // Any form whose name starts with the wanted name is a candidate, so Main matches both
        // Main and MainWide.
        if (n.size() < wanted.size() || n.compare(0, wanted.size(), wanted) != 0) continue;
        // A missing Size counts as 0x0, which fits any area. Sizes grow by the place's scale, so
        // 240x320 at scale 2 becomes 480x640.
        liba::Point size = read_point(node, "Size").value_or(liba::Point{0, 0});
        size.x *= place.scale;
        size.y *= place.scale;
        const std::string devices = read_string(node, "Devices").value_or("");
        const bool full = read_int(node, "Fullscreen").value_or(0) != 0;
        // Fullscreen forms must fit the whole screen; other forms must fit the work area.
        const liba::Point area = full ? liba::Point{place.screen.width, place.screen.height} : place.work_area;
        if (!skinner::devices_match(liba::to_wide(devices), place.screen.smartphone)) continue;
        // The >= on height lets the later variant in pre-order win a tie. With work area 240x294
        // and variants 240x320, 240x294 and 176x200, the first does not fit and 240x294 beats
        // 176x200 on width. If nothing fits, chosen stays 0 and name_out is untouched.
        if (size.x <= area.x && size.y <= area.y && (size.x > best.x || (size.x == best.x && size.y >= best.y))) {
            chosen = node;
            best = size;
            name_out = narrow(n);
        }
    }
    return chosen;
}

uint32_t SkinView::find_control(uint32_t form, const std::string& name) const {
    return data_.find_section(data_.form_control_root(form), units(name));
}

uint32_t SkinView::find_kind(const std::string& name) const {
    return data_.find_section(data_.header().kind_root, units(name));
}

bool SkinView::has(uint32_t node, const std::string& key, skinner::RecordKind kind) const {
    return data_.find_property(node, kind, units(key)) != 0;
}

std::optional<std::string> SkinView::read_string(uint32_t node, const std::string& key) const {
    const uint32_t r = data_.find_property(node, skinner::RecordKind::String, units(key));
    if (!r) return std::nullopt;
    // The record's u16 at offset 2 indexes the skin's string table.
    return narrow(data_.string_at(data_.u16(r + 2)));
}

std::optional<int> SkinView::read_int(uint32_t node, const std::string& key) const {
    const uint32_t r = data_.find_property(node, skinner::RecordKind::Integer, units(key));
    if (!r) return std::nullopt;
    // Integer records hold their value as an i32 at offset 4, and Point records below hold x and y
    // as i16 at offsets 2 and 4.
    return data_.i32(r + 4);
}

std::optional<liba::Point> SkinView::read_point(uint32_t node, const std::string& key) const {
    const uint32_t r = data_.find_property(node, skinner::RecordKind::Point, units(key));
    if (!r) return std::nullopt;
    return liba::Point{data_.i16(r + 2), data_.i16(r + 4)};
}

std::vector<std::pair<std::string, std::string>> SkinView::autos(uint32_t form) const {
    std::vector<std::pair<std::string, std::string>> out;
    for (uint32_t i = 0; i < data_.form_auto_count(form); ++i) {
        const auto a = data_.form_auto(form, i);
        out.emplace_back(narrow(a.first), narrow(a.second));
    }
    return out;
}

// Order is each form in in_order, then that form's controls, then all kinds. Sections without a
// Text string add nothing, and repeated texts are kept.
std::vector<std::string> SkinView::texts() const {
    std::vector<std::string> out;
    auto take = [&](uint32_t node) {
        if (auto t = read_string(node, "Text")) out.push_back(*t);
    };
    for (uint32_t form : data_.in_order(data_.header().form_root)) {
        take(form);
        for (uint32_t c : data_.in_order(data_.form_control_root(form))) take(c);
    }
    for (uint32_t k : data_.in_order(data_.header().kind_root)) take(k);
    return out;
}

void SkinView::check_pictures(std::vector<std::string>& out) const {
    // The archive is opened from the skin's own path, and pictures beside the skin are looked for
    // in the skin's folder.
    const skinner::SkinArchive archive(liba::to_wide(path_));
    const std::string folder = fs::path(path_).parent_path().string();
    // Every picture entry of the archive decodes.
    std::map<std::string, liba::Point> sizes;  // lower-case stem -> size
    for (int i = 0; i < archive.count(); ++i) {
        const fs::path entry(archive.name(i));
        const std::string ext = lower(entry.extension().string());
        // Only .bmp and .gif entries, matched without regard to case, are read here; other entries
        // are neither checked nor sized.
        if (ext != ".bmp" && ext != ".gif") continue;
        std::string bytes, error;
        if (!archive.read(i, bytes)) {
            out.push_back(path_ + ": picture " + archive.name(i) + " reads short");
            continue;
        }
        const auto size = decode_size(bytes, error);
        if (!size)
            out.push_back(path_ + ": picture " + archive.name(i) + " does not decode: " + error);
        else
            sizes[lower(entry.stem().string())] = *size;
    }
    // Each picture of the table is there (archive first, then beside).
    for (const auto& u : data_.picture_names()) {
        const std::string name = narrow(u);
        // Table names match archive stems without regard to case.
        auto it = sizes.find(lower(name));
        std::optional<liba::Point> size;
        if (it != sizes.end()) {
            size = it->second;
        } else {
            const std::string file = picture_beside(folder, name);
            std::string bytes, error;
            if (file.empty()) {
                out.push_back(path_ + ": picture " + name + " is missing");
                continue;
            }
            // A picture found beside the skin is measured the same way, and its size drives the
            // companion checks below.
            if (!util::read_whole_file(file, bytes) || !(size = decode_size(bytes, error))) {
                out.push_back(path_ + ": picture " + file + " does not decode: " + error);
                continue;
            }
        }
        // Its companions: the mask or alpha at the same size, the pre-doubled
        // picture (and its companions) at twice the size.
        auto expect = [&](const std::string& stem, liba::Point want) {
            // Companions are looked up only among the archive's sizes and checked only when
            // present, so a missing companion is not reported.
            auto c = sizes.find(lower(stem));
            if (c != sizes.end() && !(c->second == want))
                out.push_back(path_ + ": picture " + stem + " is " + size_text(c->second) + ", not " + size_text(want));
        };
        // For example, a 240x320 picture named bg expects bg_1 and bg_8 at 240x320, and bg_x2,
        // bg_x2_1 and bg_x2_8 at 480x640.
        const liba::Point twice{size->x * 2, size->y * 2};
        for (const char* s : {"_1", "_8"}) expect(name + s, *size);
        for (const char* s : {"_x2", "_x2_1", "_x2_8"}) expect(name + s, twice);
    }
}

void SkinView::check_fonts(const std::vector<std::pair<std::string, Where>>& faces,
                           std::vector<std::string>& out) const {
    // Each description that parses is compared with every required face, so a font differing from
    // two listed faces gets two messages. With no faces listed, only parsing is checked.
    for (const auto& u : data_.font_descriptions()) {
        const std::string text = narrow(u);
        skinner::FontDescription d(1);
        if (!d.parse(liba::to_wide(text))) {
            out.push_back(path_ + ": font \"" + text + "\" does not parse (size bold italic underline face)");
            continue;
        }
        for (const auto& [face, where] : faces)
            if (liba::to_narrow(d.face) != face)
                out.push_back(path_ + ": font \"" + text + "\" is not of the face \"" + face + "\" [" + where + "]");
    }
}

}  // namespace skinlint
