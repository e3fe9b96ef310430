// The system text engine: faces found by fontconfig (system_faces.cpp),
// glyphs rendered by FreeType in greyscale and blended in the text colour.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/face_cache.h"
#include "platform/gdi/font_file.h"
#include "platform/gdi/text_engine.h"
#include "util/utf.h"

namespace plat::gdi_detail {
namespace {

// Initialised once, on first call. A failure gives null on every later call, and open() then
// refuses every font.
FT_Library library() {
    // Deliberately never released: fonts may be used until process exit.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

bool match_face(const std::string& family, bool bold, bool italic, FaceFile& out) {
    return resolve_system_face(family, bold, italic, out);
}

// All fields are in pixels. coverage holds rows × width bytes, row by row. A glyph with nothing to
// draw has no coverage but may still advance.
struct Glyph {
    int advance = 0;
    int left = 0;  // bitmap offset from the pen position
    int top = 0;   // bitmap top above the baseline
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage;
};

class FreeTypeFont : public FontImpl {
public:
    ~FreeTypeFont() override {
        if (face_) FT_Done_Face(face_);
    }

    bool open(const LogFont& d) {
        FT_Library lib = library();
        if (!lib) return false;
        // Weights of 600 and above count as bold. An empty face name falls back to the generic
        // sans-serif family.
        const bool bold = d.weight >= 600;
        std::string family = util::utf8_from_wide(d.face);
        if (family.empty()) family = "sans-serif";
        FaceFile file;
        // The face asked for, then DejaVu Sans (always installed with the program's dependencies).
        if (!(match_face(family, bold, d.italic, file) && load(file)) &&
            !(match_face("DejaVu Sans", bold, d.italic, file) && load(file)))
            return false;
        // Bold and slant are synthesised only when the matched face lacks them, so a real bold
        // face is not thickened again.
        embolden_ = bold && !(face_->style_flags & FT_STYLE_FLAG_BOLD);
        shear_ = d.italic && !(face_->style_flags & FT_STYLE_FLAG_ITALIC);
        underline_ = d.underline;
        strike_ = d.strike_out;
        // Zero means a 16-pixel em; a negative height is the em in pixels. Example of a positive
        // height: h = 20 on a face with ascender 1900, descender -500 and 2048 units per em gives
        // em = round(20 × 2048 / 2400) = 17.
        int h = d.height == 0 ? -16 : d.height;
        h = std::clamp(h, -2048, 2048);
        int em = -h;
        if (h > 0) {
            // Positive heights are cell heights: scale the em so that ascent + descent fits.
            const long cell_units = face_->ascender - face_->descender;
            em = cell_units > 0
                     ? static_cast<int>(std::lround(static_cast<double>(h) * face_->units_per_EM / cell_units))
                     : h;
        }
        if (em < 1) em = 1;
        if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(em)) != 0) return false;
        const FT_Size_Metrics& sm = face_->size->metrics;
        // Size metrics are 26.6 fixed point. Adding 63 before the shift rounds up, so ascent and
        // descent never fall short of the font's extents.
        metrics_.ascent = static_cast<int>((sm.ascender + 63) >> 6);
        metrics_.descent = static_cast<int>((-sm.descender + 63) >> 6);
        metrics_.height = std::max(1, metrics_.ascent + metrics_.descent);
        // This must come after FT_Set_Pixel_Sizes, because glyph() renders at the current size and
        // caches the result.
        metrics_.average_char_width = advance(U'x');
        // underline_position is negative below the baseline, so it is negated. The result is kept
        // at least one pixel below the baseline.
        underline_pos_ = std::max(1, static_cast<int>(-FT_MulFix(face_->underline_position, sm.y_scale) >> 6));
        underline_thickness_ =
            std::max(1, static_cast<int>((FT_MulFix(face_->underline_thickness, sm.y_scale) + 32) >> 6));
        return true;
    }

    TextMetrics metrics() const override { return metrics_; }

    int advance(char32_t c) override { return glyph(c).advance; }

    void draw(Bitmap& b, const Rect& clip, int x, int top, char32_t c, Color color) override {
        const Glyph& g = glyph(c);
        // top is the cell's top edge. The glyph bitmap is clipped to clip, and zero-coverage
        // pixels are skipped.
        const int baseline = top + metrics_.ascent;
        const int gx = x + g.left, gy = baseline - g.top;
        const int y0 = std::max(gy, clip.top), y1 = std::min(gy + g.rows, clip.bottom);
        const int x0 = std::max(gx, clip.left), x1 = std::min(gx + g.width, clip.right);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* cov = &g.coverage[static_cast<size_t>(y - gy) * g.width];
            for (int px = x0; px < x1; ++px) {
                const unsigned a = cov[px - gx];
                if (a == 0) continue;
                blend(b, px, y, color, a);
            }
        }
        if (underline_) rule(b, clip, x, baseline + underline_pos_, g.advance, underline_thickness_, color);
        // The strike-out sits a third of the ascent above the baseline and uses the underline's
        // thickness.
        if (strike_) rule(b, clip, x, baseline - metrics_.ascent / 3, g.advance, underline_thickness_, color);
    }

private:
    // Opens the face on the file's shared mapping; on FreeType's own reading
    // of the file when it cannot be mapped.
    bool load(const FaceFile& file) {
        // The face must be released before file_ is replaced, because a memory face reads from the
        // mapping. open() may call load() twice when it falls back.
        if (face_) {
            FT_Done_Face(face_);
            face_ = nullptr;
        }
        file_ = map_font_file(file.path);
        const FT_Error error = file_ ? FT_New_Memory_Face(library(), file_->data(), static_cast<FT_Long>(file_->size()),
                                                          file.index, &face_)
                                     : FT_New_Face(library(), file.path.c_str(), file.index, &face_);
        // Faces that are not scalable (bitmap-only fonts) are refused.
        return error == 0 && FT_IS_SCALABLE(face_);
    }

    static void blend(Bitmap& b, int x, int y, Color color, unsigned a) {
        const uint32_t d = read_pixel(b, x, y);
        // A rounded linear blend. a = 255 gives the text colour, and a = 0 keeps the pixel.
        // Example: s = 255, t = 0, a = 128 gives (32640 + 127) / 255 = 128.
        auto mix = [a](unsigned s, unsigned t) { return (s * a + t * (255 - a) + 127) / 255; };
        const uint32_t r = mix((color >> 16) & 0xFF, (d >> 16) & 0xFF);
        const uint32_t g = mix((color >> 8) & 0xFF, (d >> 8) & 0xFF);
        const uint32_t bl = mix(color & 0xFF, d & 0xFF);
        write_pixel(b, x, y, (r << 16) | (g << 8) | bl);
    }

    static void rule(Bitmap& b, const Rect& clip, int x, int y, int w, int thickness, Color color) {
        for (int k = 0; k < thickness; ++k) fill_span_clipped(b, clip, y + k, x, x + w, color);
    }

    const Glyph& glyph(char32_t c) {
        // Glyphs stay cached for the font's lifetime. CR, LF and any character that fails to load
        // get an empty glyph with zero advance.
        auto it = cache_.find(c);
        if (it != cache_.end()) return it->second;
        Glyph g;
        if (c != U'\r' && c != U'\n' && FT_Load_Char(face_, c, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
            FT_GlyphSlot slot = face_->glyph;
            long extra = 0;
            if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
                if (embolden_) {
                    // The strength is one twenty-fourth of the em in 26.6 units (1 pixel at a
                    // 24-pixel em). It is added to the advance below, so bold text also widens.
                    extra = FT_MulFix(face_->units_per_EM, face_->size->metrics.y_scale) / 24;
                    FT_Outline_Embolden(&slot->outline, extra);
                }
                if (shear_) {
                    FT_Matrix m{0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
                    FT_Outline_Transform(&slot->outline, &m);
                }
            }
            // Only greyscale output is kept. Any other result draws nothing but keeps its advance.
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 && slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                const FT_Bitmap& bm = slot->bitmap;
                g.width = static_cast<int>(bm.width);
                g.rows = static_cast<int>(bm.rows);
                g.left = slot->bitmap_left;
                g.top = slot->bitmap_top;
                g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
                for (int r = 0; r < g.rows; ++r) {
                    // Rows are copied one at a time because the bitmap's pitch may be wider than
                    // its width.
                    const uint8_t* src = bm.buffer + static_cast<long>(r) * bm.pitch;
                    std::copy(src, src + g.width, &g.coverage[static_cast<size_t>(r) * g.width]);
                }
            }
            // The advance is rounded from 26.6 units to the nearest pixel.
            g.advance = static_cast<int>((slot->advance.x + extra + 32) >> 6);
        }
        return cache_.emplace(c, std::move(g)).first->second;
    }

    std::shared_ptr<const FontFile> file_;  // declared before face_: outlives it
    FT_Face face_ = nullptr;
    TextMetrics metrics_;
    bool embolden_ = false;
    bool shear_ = false;
    bool underline_ = false;
    bool strike_ = false;
    int underline_pos_ = 1;
    int underline_thickness_ = 1;
    std::unordered_map<char32_t, Glyph> cache_;
};

}  // namespace

std::unique_ptr<FontImpl> make_freetype_font(const LogFont& description) {
    auto f = std::make_unique<FreeTypeFont>();
    // Null when neither the requested face nor the fallback could be opened and sized.
    if (!f->open(description)) return nullptr;
    return f;
}

}  // namespace plat::gdi_detail
