/*
 * Turns font descriptions into platform fonts shared through a process-wide handle cache keyed by
 * FontDescription, so equal descriptions share one entry. Each Font counts itself as a live handle
 * and holds one reference to an entry; copying, assignment and destruction move those references,
 * and the release callback deletes the platform font. Measuring selects the font into a temporary
 * compatible device context. Drawing selects it into the canvas context and restores the previous
 * font, colour and background mode afterwards. The ellipsis path finds the longest fitting prefix
 * by binary search over measured widths.
 */
#include "skinner/core/font.h"

#include "base/log.h"
#include "skinner/core/handle_cache.h"
#include "skinner/skinfile/skin_file.h"

namespace skinner {

namespace {

HandleCache<FontDescription, plat::Font*> g_fonts;  // none when a font could not be created

// The creation callback given to the cache's acquire; a null result is logged and still returned,
// so it becomes the entry's value.
plat::Font* create(const FontDescription& d) {
    plat::LogFont lf = d.log_font();
    liba::log_stream() << "dpiy=" << device_dpi() << " log_font.lfHeight=" << lf.height << "}\n";
    plat::Font* f = plat::create_font(lf);
    if (f == nullptr) liba::log_stream() << "ERROR: FontRep::FontRep() Failed to create font\n";
    return f;
}

// Drops one reference to the entry; the lambda handed to the cache deletes the platform font only
// when it is not null.
void release(void* entry) {
    g_fonts.release(entry, [](plat::Font* f) {
        if (f) plat::delete_object(f);
    });
}

// Alignment 1 and 2 map to centre and right or bottom; 0 and any other value fall back to left or
// top.
unsigned horizontal_flag(int a) { return a == 1 ? plat::DT_CENTER : (a == 2 ? plat::DT_RIGHT : plat::DT_LEFT); }
unsigned vertical_flag(int a) { return a == 1 ? plat::DT_VCENTER : (a == 2 ? plat::DT_BOTTOM : plat::DT_TOP); }

}  // namespace

// ---- FontDescription ----------------------------------------------------------

bool FontDescription::parse(const std::wstring& text) {
    const wchar_t* p = text.data();
    const wchar_t* end = text.data() + text.size();
    int values[4];
    for (int i = 0; i < 4; ++i) {
        // parse_int_wide returns where reading stopped, or null on failure; p moves past each
        // integer in turn.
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
    // The face is all that follows the fourth integer with leading spaces skipped, so "10 1 0 0
    // Arial Bold" gives size 10, bold and face "Arial Bold".
    p = liba::skip_spaces(p, end);
    face.assign(p, end);
    return true;
}

plat::LogFont FontDescription::log_font() const {
    plat::LogFont lf;
    // The product is taken in 64 bits before the division, which truncates toward zero: size 12,
    // scale 2 gives -2304 / 72 = -32; size 10, scale 1 gives -960 / 72 = -13.
    lf.height = static_cast<int>((-96LL * size * scale) / 72);
    lf.weight = bold ? plat::FW_BOLD : plat::FW_NORMAL;
    lf.italic = italic != 0;
    lf.underline = underline != 0;
    lf.char_set = 1;
    lf.face = face.substr(0, 31);
    return lf;
}

// Compares every field, scale first, so descriptions that differ in any field are distinct cache
// keys; operator== in the header is built from this.
bool FontDescription::operator<(const FontDescription& o) const {
    if (scale != o.scale) return scale < o.scale;
    if (size != o.size) return size < o.size;
    if (bold != o.bold) return bold < o.bold;
    if (italic != o.italic) return italic < o.italic;
    if (underline != o.underline) return underline < o.underline;
    return face < o.face;
}

// ---- Font ---------------------------------------------------------------------

Font::Font() { g_fonts.handle_born(); }

Font::Font(const FontDescription& d) {
    g_fonts.handle_born();
    // The entry may hold a null font when creation failed; get_handle then returns null and
    // measure and draw_text do nothing.
    entry_ = g_fonts.acquire(d, [&](const FontDescription&) { return create(d); });
}

Font::Font(const Font& o) : entry_(o.entry_) {
    g_fonts.handle_born();
    g_fonts.add_ref(entry_);
}

Font& Font::operator=(const Font& o) {
    // The new entry gains its reference before the old one is released; the test skips
    // self-assignment and two handles already on the same entry.
    if (entry_ != o.entry_) {
        g_fonts.add_ref(o.entry_);
        release(entry_);
        entry_ = o.entry_;
    }
    return *this;
}

Font::~Font() {
    release(entry_);
    g_fonts.handle_died();
}

bool Font::empty() const { return entry_ == nullptr; }

// node(entry) is the cache's map node: first is the description, second.value the platform font.
plat::Font* Font::get_handle() const { return entry_ ? g_fonts.node(entry_)->second.value : nullptr; }

const FontDescription* Font::get_description() const { return entry_ ? &g_fonts.node(entry_)->first : nullptr; }

Point Font::measure(const std::wstring& text) const {
    plat::Font* font = get_handle();
    if (font == nullptr) return Point{0, 0};
    plat::Dc* dc = plat::create_compatible_dc();
    plat::Font* old = plat::select_font(dc, font);
    plat::Rect r{0, 0, 1, 1};
    // DT_CALCRECT grows r to the text's extent instead of drawing; the returned height is used
    // with r.right as the width. An empty text reports width 0 even though r starts 1 wide.
    int height = plat::draw_text(dc, text, &r, plat::DT_CALCRECT | plat::DT_NOPREFIX | plat::DT_VCENTER);
    plat::select_font(dc, old);
    plat::delete_dc(dc);
    return Point{text.empty() ? 0 : r.right, height};
}

void Font::draw_text(const Canvas& canvas, const Color& color, const std::wstring& text, Point position, Point size,
                     int horizontal, int vertical) const {
    plat::Font* font = get_handle();
    plat::Dc* dc = canvas.get_dc();
    // Nothing is drawn without a font or a canvas context. Mode, font and colour are restored in
    // reverse order so the context is left as it was found.
    if (font == nullptr || dc == nullptr) return;
    plat::Color old_color = plat::set_text_color(dc, color.rgb());
    plat::Font* old_font = plat::select_font(dc, font);
    int old_mode = plat::set_bk_mode(dc, plat::TRANSPARENT);
    plat::Rect r = plat::make_rect(position.x, position.y, size.x, size.y);
    plat::draw_text(dc, text, &r,
                    horizontal_flag(horizontal) | vertical_flag(vertical) | plat::DT_NOPREFIX | plat::DT_SINGLELINE);
    plat::set_bk_mode(dc, old_mode);
    plat::select_font(dc, old_font);
    plat::set_text_color(dc, old_color);
}

int Font::ellipsis_prefix(const std::wstring& text, int width) const {
    if (text.empty() || measure(text).x <= width) return -1;
    const int e = measure(L"\u2026").x;
    int lo = 0, hi = static_cast<int>(text.size());
    // Binary search on the prefix length: lo always holds a length taken as fitting (0 at the
    // start), hi one that does not (the whole text). The test is strict, so a prefix plus ellipsis
    // exactly width wide does not fit. Example with 10 characters where 6 fit: mid 5 fits, lo 5;
    // mid 7 fails, hi 7; mid 6 fits, lo 6; mid 6 equals lo, stop, keep 6.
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
    // A keep of 0 draws the ellipsis alone.
    int keep = ellipsis_prefix(text, size.x);
    if (keep < 0) {
        draw_text(canvas, color, text, position, size, horizontal, vertical);
        return;
    }
    draw_text(canvas, color, text.substr(0, static_cast<std::size_t>(keep)) + L"\u2026", position, size, horizontal,
              vertical);
}

std::size_t font_cache_entries() { return g_fonts.entries(); }
std::size_t font_handles_alive() { return g_fonts.handles(); }

}  // namespace skinner
