#pragma once
// The two text engines behind plat::Font (internal to the drawing layer).
#include <memory>
#include <string>

#include "platform/gdi/gdi_internal.h"

namespace plat {

// What one engine made of a font: metrics, advances and glyph drawing.
class FontImpl {
public:
    virtual ~FontImpl() = default;
    virtual TextMetrics metrics() const = 0;
    // Advance width of one character in pixels.
    virtual int advance(char32_t c) = 0;
    // Draws one character whose cell has its top-left at device (x, top),
    // clipped to the device rectangle; writes the fourth byte as 0.
    virtual void draw(Bitmap& bitmap, const Rect& clip, int x, int top, char32_t c, Color color) = 0;
};

namespace gdi_detail {
std::unique_ptr<FontImpl> make_fixed_font(const LogFont& description);
// nullptr when neither the face asked for nor the fallback face can be loaded.
std::unique_ptr<FontImpl> make_freetype_font(const LogFont& description);
// Starts reading the system's font configuration on a worker thread (once),
// so that it overlaps the rest of the start-up; the first system font waits
// for it.
void start_system_fonts();
struct FaceFile;
// The font file the system text engine takes for a family, weight and slant:
// from the cache of earlier runs' resolutions, else fontconfig's best match.
bool resolve_system_face(const std::string& family, bool bold, bool italic, FaceFile& out);
// Whether this process has asked fontconfig to read its configuration.
bool fontconfig_was_read();
}  // namespace gdi_detail
}  // namespace plat
