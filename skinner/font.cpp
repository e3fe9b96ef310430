/*
 * Shares platform fonts among Font values. Each distinct FontDescription maps to one cache node
 * holding a reference count and the created font, and a Font keeps a pointer to its node. The
 * cache exists only while some Font object is alive: g_handles counts them, the first one creates
 * the map and the last one deletes it. Measuring and drawing select the font into a device context
 * and restore the previous state afterwards.
 */
#include "skinner/font.h"

#include <map>

#include "base/log.h"
#include "skinner/skin_file.h"

namespace skinner {

namespace {

// refs counts the Font objects pointing at this node; the node is erased when it drops to zero.
struct Entry {
    int refs = 0;
    plat::Font* font = nullptr;  // none when it could not be created
};
using Cache = std::map<FontDescription, Entry>;
using Node = std::pair<const FontDescription, Entry>;

Cache* g_cache = nullptr;
std::size_t g_handles = 0;

void handle_born() {
    if (g_handles++ == 0) g_cache = new Cache;
}
void handle_died() {
    if (--g_handles == 0) {
        delete g_cache;
        g_cache = nullptr;
    }
}

plat::Font* create(const FontDescription& d) {
    plat::LogFont lf = d.log_font();
    liba::log_stream() << "dpiy=" << device_dpi() << " log_font.lfHeight=" << lf.height << "}\n";
    plat::Font* f = plat::create_font(lf);
    // A failed creation is still cached with a null font, so the description is not retried while
    // it is referenced; get_handle then returns null and drawing does nothing.
    if (f == nullptr) liba::log_stream() << "ERROR: FontRep::FontRep() Failed to create font\n";
    return f;
}

Node* acquire(const FontDescription& d) {
    auto it = g_cache->find(d);
    // std::map nodes do not move, so the returned pointer stays valid until this entry is erased.
    if (it == g_cache->end()) it = g_cache->emplace(d, Entry{0, create(d)}).first;
    ++it->second.refs;
    return &*it;
}

void release(void* entry) {
    if (entry == nullptr || g_cache == nullptr) return;
    Node* node = static_cast<Node*>(entry);
    if (--node->second.refs == 0) {
        // The platform font is deleted together with its last reference.
        if (node->second.font) plat::delete_object(node->second.font);
        g_cache->erase(node->first);
    }
}

// Alignment code 1 centres and 2 means right or bottom; any other value means left or top.
unsigned horizontal_flag(int a) { return a == 1 ? plat::DT_CENTER : (a == 2 ? plat::DT_RIGHT : plat::DT_LEFT); }
unsigned vertical_flag(int a) { return a == 1 ? plat::DT_VCENTER : (a == 2 ? plat::DT_BOTTOM : plat::DT_TOP); }

}  // namespace

// ---- FontDescription ----------------------------------------------------------

bool FontDescription::parse(const std::wstring& text) {
    // Reads size, bold, italic and underline in that order, then takes the rest after the spaces
    // as the face: "10 1 0 0 Tahoma" gives size 10, bold, face "Tahoma". Fields are set as they
    // are parsed, so a failure part-way leaves the earlier ones changed.
    const wchar_t* p = text.data();
    const wchar_t* end = text.data() + text.size();
    int values[4];
    for (int i = 0; i < 4; ++i) {
        const wchar_t* next = liba::parse_int_wide(values[i], p, end);
        if (next == nullptr) return false;
        p = next;
        switch (i) {
        case 0: size = values[0]; break;
        case 1: bold = values[1] != 0; break;
        case 2: italic = values[2] != 0; break;
        case 3: underline = values[3] != 0; break;
        }
    }
    p = liba::skip_spaces(p, end);
    face.assign(p, end);
    return true;
}

plat::LogFont FontDescription::log_font() const {
    plat::LogFont lf;
    // Converts points to a negative pixel height at 96 per inch times scale, in 64-bit arithmetic:
    // size 9 at scale 1 gives -96*9/72 = -12.
    lf.height = static_cast<int>((-96LL * size * scale) / 72);
    lf.weight = bold ? plat::FW_BOLD : plat::FW_NORMAL;
    lf.italic = italic != 0;
    lf.underline = underline != 0;
    lf.char_set = 1;
    // The face is cut to 31 characters.
    lf.face = face.substr(0, 31);
    return lf;
}

// Every field, scale included, takes part in the ordering, so descriptions that differ in any
// field get separate cache entries.
bool FontDescription::operator<(const FontDescription& o) const {
    if (scale != o.scale) return scale < o.scale;
    if (size != o.size) return size < o.size;
    if (bold != o.bold) return bold < o.bold;
    if (italic != o.italic) return italic < o.italic;
    if (underline != o.underline) return underline < o.underline;
    return face < o.face;
}

// ---- Font ---------------------------------------------------------------------

Font::Font() { handle_born(); }

Font::Font(const FontDescription& d) {
    // The handle is counted first so that the cache exists before acquire uses it.
    handle_born();
    entry_ = acquire(d);
}

Font::Font(const Font& o) : entry_(o.entry_) {
    handle_born();
    if (entry_) ++static_cast<Node*>(entry_)->second.refs;
}

Font& Font::operator=(const Font& o) {
    // Sharing the same node changes nothing; otherwise the new node's count is raised before the
    // old one is released. The handle count stays as it is, because no Font object is created or
    // destroyed.
    if (entry_ != o.entry_) {
        if (o.entry_) ++static_cast<Node*>(o.entry_)->second.refs;
        release(entry_);
        entry_ = o.entry_;
    }
    return *this;
}

Font::~Font() {
    // Released before the handle count drops, so the node is erased while the cache still exists.
    release(entry_);
    handle_died();
}

bool Font::empty() const { return entry_ == nullptr; }

plat::Font* Font::get_handle() const { return entry_ ? static_cast<Node*>(entry_)->second.font : nullptr; }

const FontDescription* Font::get_description() const {
    return entry_ ? &static_cast<Node*>(entry_)->first : nullptr;
}

Point Font::measure(const std::wstring& text) const {
    plat::Font* font = get_handle();
    if (font == nullptr) return Point{0, 0};
    plat::Dc* dc = plat::create_compatible_dc();
    plat::Font* old = plat::select_font(dc, font);
    plat::Rect r{0, 0, 1, 1};
    // DT_CALCRECT measures without drawing: the width comes back in r.right and the height as the
    // return value. Empty text reports width 0.
    int height = plat::draw_text(dc, text, &r, plat::DT_CALCRECT | plat::DT_NOPREFIX | plat::DT_VCENTER);
    plat::select_font(dc, old);
    plat::delete_dc(dc);
    return Point{text.empty() ? 0 : r.right, height};
}

void Font::draw_text(const Canvas& canvas, const Color& color, const std::wstring& text, Point position, Point size,
                     int horizontal, int vertical) const {
    plat::Font* font = get_handle();
    plat::Dc* dc = canvas.get_dc();
    if (font == nullptr || dc == nullptr) return;
    plat::Color old_color = plat::set_text_color(dc, color.rgb());
    plat::Font* old_font = plat::select_font(dc, font);
    // A transparent background draws only the glyphs; all three settings are restored afterwards
    // in reverse order.
    int old_mode = plat::set_bk_mode(dc, plat::TRANSPARENT);
    plat::Rect r = plat::make_rect(position.x, position.y, size.x, size.y);
    plat::draw_text(dc, text, &r,
                    horizontal_flag(horizontal) | vertical_flag(vertical) | plat::DT_NOPREFIX | plat::DT_SINGLELINE);
    plat::set_bk_mode(dc, old_mode);
    plat::select_font(dc, old_font);
    plat::set_text_color(dc, old_color);
}

int Font::ellipsis_prefix(const std::wstring& text, int width) const {
    // -1 means the whole text fits. Otherwise a binary search finds the longest prefix whose width
    // plus the ellipsis stays below width, never less than 0. With 10 characters: mid 5 fits
    // (lo=5), mid 7 does not (hi=7), mid 6 fits (lo=6), then lo equals mid and 6 is returned.
    if (text.empty() || measure(text).x <= width) return -1;
    const int e = measure(L"\u2026").x;
    int lo = 0, hi = static_cast<int>(text.size());
    while (true) {
        int mid = (lo + hi) / 2;
        int w = measure(text.substr(0, static_cast<std::size_t>(mid))).x;
        if (w + e < width) {
            if (lo == mid) break;
            lo = mid;
        } else {
            if (hi == mid) break;
            hi = mid;
        }
    }
    return lo;
}

void Font::draw_text_ellipsis(const Canvas& canvas, const Color& color, const std::wstring& text, Point position,
                              Point size, int horizontal, int vertical) const {
    int keep = ellipsis_prefix(text, size.x);
    if (keep < 0) {
        draw_text(canvas, color, text, position, size, horizontal, vertical);
        return;
    }
    draw_text(canvas, color, text.substr(0, static_cast<std::size_t>(keep)) + L"\u2026", position, size, horizontal,
              vertical);
}

std::size_t font_cache_entries() { return g_cache ? g_cache->size() : 0; }
std::size_t font_handles_alive() { return g_handles; }

}  // namespace skinner
