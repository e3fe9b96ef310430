// Fonts and text drawing over the two engines.
#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/gdi/text_engine.h"

namespace plat {

// The face is cut to 31 characters here, so every engine sees a description no longer than that.
Font::Font(const LogFont& d) : GdiObject(ObjectKind::font), description_(d) {
    if (description_.face.size() > 31) description_.face.resize(31);
}
Font::~Font() = default;

namespace {

// Holds a TextEngine as an int; it doubles as the index into Font::impl, with fixed in slot 0 and
// system in slot 1.
std::atomic<int> g_engine{static_cast<int>(TextEngine::fixed)};

// The engine's view of a font, made on first use. A face the system engine
// cannot load at all falls back to the fixed font, so text never vanishes.
FontImpl& impl_of(Font& font) {
    // The engine is read once, so the slot picked and the engine that fills it agree. A system
    // slot that fell back to the fixed font keeps it and is not retried.
    const int e = g_engine.load();
    auto& slot = font.impl[e];
    if (!slot) {
        if (e == static_cast<int>(TextEngine::system)) slot = gdi_detail::make_freetype_font(font.description());
        if (!slot) slot = gdi_detail::make_fixed_font(font.description());
    }
    return *slot;
}

struct Line {
    size_t begin;
    size_t end;
    int width;
};

// Advances are summed in 64 bits and capped at 2^28, so sums such as box.left + width stay within
// int.
int line_width(FontImpl& f, const wchar_t* text, size_t begin, size_t end) {
    long long w = 0;
    for (size_t i = begin; i < end; ++i) w += f.advance(static_cast<char32_t>(text[i]));
    return static_cast<int>(std::min<long long>(w, 1 << 28));
}

// CR LF counts as one break, and a trailing break yields an empty last line. For example, "a\r\nb"
// gives [0,1) and [3,4), and "a\n" gives [0,1) and [2,2). In single mode the whole text is one
// line, with any breaks measured by advance like other characters.
std::vector<Line> split_lines(FontImpl& f, const wchar_t* text, size_t n, bool single) {
    std::vector<Line> lines;
    if (single) {
        lines.push_back(Line{0, n, 0});
    } else {
        size_t start = 0;
        for (size_t i = 0; i < n; ++i) {
            if (text[i] == L'\r' || text[i] == L'\n') {
                lines.push_back(Line{start, i, 0});
                if (text[i] == L'\r' && i + 1 < n && text[i + 1] == L'\n') ++i;
                start = i + 1;
            }
        }
        lines.push_back(Line{start, n, 0});
    }
    for (auto& l : lines) l.width = line_width(f, text, l.begin, l.end);
    return lines;
}

// Null text counts as empty; a negative length scans to the terminating zero.
size_t text_length(const wchar_t* text, int length) {
    if (!text) return 0;
    if (length >= 0) return static_cast<size_t>(length);
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

}  // namespace

namespace gdi_detail {
// Made once and never deleted, so every context may point at it for the whole process.
Font* stock_font() {
    static Font* f = new Font(LogFont{});
    return f;
}
}  // namespace gdi_detail

Font* create_font(const LogFont& description) { return new Font(description); }

const LogFont* font_description(const Font* font) { return font ? &font->description() : nullptr; }

// The system fonts are started before the switch, so the cache and any fontconfig reading are
// under way before the first font asks for a face.
void set_text_engine(TextEngine engine) {
    if (engine == TextEngine::system) gdi_detail::start_system_fonts();
    g_engine.store(static_cast<int>(engine));
}
TextEngine text_engine() { return static_cast<TextEngine>(g_engine.load()); }

TextMetrics get_text_metrics(const Dc* dc) {
    if (!dc) return TextMetrics{};
    return impl_of(*dc->font).metrics();
}

Size text_extent(const Dc* dc, const wchar_t* text, int length) {
    if (!dc) return Size{};
    FontImpl& f = impl_of(*dc->font);
    size_t n = text_length(text, length);
    // The height is always one line height, even when the text holds line breaks.
    return Size{line_width(f, text, 0, n), f.metrics().height};
}

int draw_text(Dc* dc, const std::wstring& text, Rect* rect, unsigned flags) {
    return draw_text(dc, text.c_str(), static_cast<int>(text.size()), rect, flags);
}

int draw_text(Dc* dc, const wchar_t* text, int length, Rect* rect, unsigned flags) {
    if (!dc || !rect) return 0;
    FontImpl& f = impl_of(*dc->font);
    const TextMetrics m = f.metrics();
    const size_t n = text_length(text, length);
    const bool single = (flags & DT_SINGLELINE) != 0;
    // With empty text, DT_CALCRECT collapses rect to zero size at its top-left corner.
    if (n == 0) {
        if (flags & DT_CALCRECT) {
            rect->right = rect->left;
            rect->bottom = rect->top;
        }
        return 0;
    }
    std::vector<Line> lines = split_lines(f, text, n, single);
    const int total = static_cast<int>(std::min<long long>(static_cast<long long>(lines.size()) * m.height, 1 << 28));
    if (flags & DT_CALCRECT) {
        int widest = 0;
        for (const auto& l : lines) widest = std::max(widest, l.width);
        rect->right = rect->left + widest;
        rect->bottom = rect->top + total;
        return total;
    }
    // Device coordinates of the box and the clip.
    const Rect box = gdi_detail::to_device(*dc, *rect);
    Rect clip = gdi_detail::device_clip(*dc);
    if (!(flags & DT_NOCLIP)) clip = intersect(clip, box);
    // An empty clip still reports the text's height, as if it had been drawn.
    if (clip.empty()) return total;
    int y = box.top;
    // Multi-line text always stacks from box.top. With DT_VCENTER, a 20-pixel box and a 13-pixel
    // line give y = top + 3.
    if (single) {
        if (flags & DT_BOTTOM)
            y = box.bottom - m.height;
        else if (flags & DT_VCENTER)
            y = box.top + (box.height() - m.height) / 2;
    }
    Bitmap& b = *dc->bitmap;
    for (const auto& l : lines) {
        int x = box.left;
        // DT_RIGHT wins over DT_CENTER. Centering a 41-pixel line in a 100-pixel box gives x =
        // left + 29.
        if (flags & DT_RIGHT)
            x = box.right - l.width;
        else if (flags & DT_CENTER)
            x = box.left + (box.width() - l.width) / 2;
        // Lines entirely above or below the clip are skipped, but y still advances past them.
        if (y < clip.bottom && y + m.height > clip.top) {
            if (dc->bk_mode == OPAQUE) {
                // The opaque background covers only the line's advance width by the line height,
                // not the whole box.
                for (int row = y; row < y + m.height; ++row)
                    gdi_detail::fill_span_clipped(b, clip, row, x, x + l.width, dc->bk_color);
            }
            int pen = x;
            // Drawing stops once the pen passes the clip's right edge.
            for (size_t i = l.begin; i < l.end && pen < clip.right; ++i) {
                const char32_t c = static_cast<char32_t>(text[i]);
                const int adv = f.advance(c);
                // Characters left of the clip are skipped, except those that may overhang into it.
                if (pen + adv + m.height >= clip.left && c != U'\r' && c != U'\n')
                    f.draw(b, clip, pen, y, c, dc->text_color);
                pen += adv;
            }
        }
        y += m.height;
    }
    return total;
}

}  // namespace plat
