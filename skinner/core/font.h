#pragma once
// Fonts: a FontDescription (size in points, scale, bold/italic/underline,
// face) and Font, a copyable handle into a process-wide reference-counted
// cache holding one platform font per distinct description.
#include <cstdint>
#include <string>

#include "skinner/core/canvas.h"

namespace skinner {

struct FontDescription {
    int size = 12;
    int scale = 1;
    uint8_t bold = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    std::wstring face = L"Tahoma";

    // The default description (12 points, plain, Tahoma) at this scale.
    explicit FontDescription(int scale = 1) : scale(scale) {}
    FontDescription(const std::wstring& face, int size, int scale, bool bold, bool italic, bool underline)
        : size(size), scale(scale), bold(bold), italic(italic), underline(underline), face(face) {}

    // "size bold italic underline face...": four integers (spaces skipped,
    // optional sign), then the rest of the text as the face. Fields read
    // before a failure keep their new values.
    bool parse(const std::wstring& text);
    // The platform font description: height (-96 * size * scale) / 72, weight
    // 700 or 400, face cut to 31 characters.
    plat::LogFont log_font() const;

    bool operator<(const FontDescription& o) const;
    bool operator==(const FontDescription& o) const { return !(*this < o) && !(o < *this); }
};

// Horizontal alignments 0 left, 1 centre, 2 right; vertical 0 top, 1 centre, 2 bottom.
class Font {
public:
    Font();
    explicit Font(const FontDescription& description);
    Font(const Font& other);
    Font& operator=(const Font& other);
    ~Font();

    bool empty() const;
    plat::Font* get_handle() const;
    const FontDescription* get_description() const;

    // (width, height) of the text, (0, 0) without a font; width 0 for "".
    Point measure(const std::wstring& text) const;
    void draw_text(const Canvas& canvas, const Color& color, const std::wstring& text, Point position, Point size,
                   int horizontal, int vertical) const;
    // As draw_text; a text too wide is cut to the longest prefix that fits
    // with U+2026 after it.
    void draw_text_ellipsis(const Canvas& canvas, const Color& color, const std::wstring& text, Point position,
                            Point size, int horizontal, int vertical) const;
    // The number of characters draw_text_ellipsis keeps of a text too wide for
    // width (tests; -1 when the text fits whole).
    int ellipsis_prefix(const std::wstring& text, int width) const;

private:
    void* entry_ = nullptr;  // cache entry, null when empty
};

// Test hooks: live cache entries and live handles.
std::size_t font_cache_entries();
std::size_t font_handles_alive();

}  // namespace skinner
