/*
 * Turns "image" statements into 0x00RRGGBB pixel arrays and BMP bytes. generate_image checks NAME
 * WIDTH HEIGHT, then applies each operation in order to one buffer, so later operations paint over
 * earlier ones. The buffer is then always encoded by encode_bmp24. encode_bmp_rle8 writes the same
 * pixels as a 256-entry palette plus RLE8 codes. Both encoders write a 54-byte header (14-byte
 * file header, 40-byte info header) with little-endian fields.
 */
#include "image_gen.h"

#include <cmath>
#include <map>

namespace skinc {

namespace {

// Accepts an optional leading '-' followed only by digits; "" and "-" fail. Stopping once r passes
// 100000000 keeps r*10 from overflowing, and the range is checked after the sign is applied. For
// example, "-12" with lo -4096 gives -12.
bool number(const std::string& s, long lo, long hi, long& v) {
    if (s.empty()) return false;
    std::size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    long r = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9' || r > 100000000) return false;
        r = r * 10 + (s[i] - '0');
    }
    if (s[0] == '-') r = -r;
    if (r < lo || r > hi) return false;
    v = r;
    return true;
}

// Writes the low byte first, as BMP fields need.
void put16(std::string& o, uint32_t v) {
    o.push_back(static_cast<char>(v & 0xFF));
    o.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& o, uint32_t v) {
    put16(o, v & 0xFFFF);
    put16(o, v >> 16);
}

}  // namespace

std::string encode_bmp24(const std::vector<uint32_t>& px, int w, int h) {
    // Each row is padded to a multiple of four bytes. For example, w=5 gives 15 bytes, rounded up
    // to 16.
    const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
    const uint32_t image = stride * static_cast<uint32_t>(h);
    std::string o;
    o += "BM";
    put32(o, 54 + image);
    put32(o, 0);
    put32(o, 54);
    put32(o, 40);
    put32(o, static_cast<uint32_t>(w));
    // A positive height makes the BMP bottom-up, which is why the rows are written from h-1 down
    // to 0.
    put32(o, static_cast<uint32_t>(h));
    put16(o, 1);
    put16(o, 24);
    put32(o, 0);
    put32(o, image);
    // Resolution in pixels per metre, for both axes.
    put32(o, 2835);
    put32(o, 2835);
    put32(o, 0);
    put32(o, 0);
    for (int y = h - 1; y >= 0; --y) {
        std::size_t start = o.size();
        for (int x = 0; x < w; ++x) {
            // BMP stores each pixel as blue, green, red, which is the low byte of 0x00RRGGBB
            // first.
            uint32_t c = px[static_cast<std::size_t>(y) * w + x];
            o.push_back(static_cast<char>(c & 0xFF));
            o.push_back(static_cast<char>((c >> 8) & 0xFF));
            o.push_back(static_cast<char>((c >> 16) & 0xFF));
        }
        while (o.size() - start < stride) o.push_back('\0');
    }
    return o;
}

std::string encode_bmp_rle8(const std::vector<uint32_t>& px, int w, int h) {
    std::vector<uint32_t> palette;
    std::map<uint32_t, uint8_t> index;
    for (uint32_t c : px)
        if (!index.count(c)) {
            // A picture with more than 256 distinct colours gives an empty string. Palette indices
            // follow the order in which colours are first seen.
            if (palette.size() == 256) return std::string();
            index[c] = static_cast<uint8_t>(palette.size());
            palette.push_back(c);
        }
    std::string bits;
    for (int y = h - 1; y >= 0; --y) {
        std::vector<uint8_t> row(static_cast<size_t>(w));
        for (int x = 0; x < w; ++x) row[static_cast<size_t>(x)] = index[px[static_cast<size_t>(y) * w + x]];
        size_t i = 0;
        while (i < row.size()) {
            size_t run = 1;
            while (i + run < row.size() && run < 255 && row[i + run] == row[i]) ++run;
            // Two or more equal bytes are written as an encoded run: the count, then the index.
            if (run >= 2) {
                bits.push_back(static_cast<char>(run));
                bits.push_back(static_cast<char>(row[i]));
                i += run;
                continue;
            }
            // A literal stretch: up to the next pair of equal bytes.
            size_t len = 1;
            // A literal stretch stops before the next two equal bytes, so they can start an
            // encoded run.
            while (i + len < row.size() && len < 255 && !(i + len + 1 < row.size() && row[i + len] == row[i + len + 1]))
                ++len;
            // Absolute mode is used only for three or more bytes, because after a 0 byte the
            // values 0, 1 and 2 are escapes. Shorter stretches are written as runs of one.
            if (len < 3) {
                for (size_t k = 0; k < len; ++k) {
                    bits.push_back(1);
                    bits.push_back(static_cast<char>(row[i + k]));
                }
            } else {
                bits.push_back(0);
                bits.push_back(static_cast<char>(len));
                for (size_t k = 0; k < len; ++k) bits.push_back(static_cast<char>(row[i + k]));
                // An absolute stretch is padded to an even number of bytes.
                if (len % 2) bits.push_back(0);
            }
            i += len;
        }
        bits.push_back(0);
        bits.push_back(0);  // end of line
    }
    bits.push_back(0);
    bits.push_back(1);  // end of picture
    // The palette always has 256 four-byte entries (blue, green, red, 0), with unused slots zero.
    // This matches the colour count of 256 written below.
    const uint32_t table = 4 * 256;
    std::string o = "BM";
    put32(o, static_cast<uint32_t>(54 + table + bits.size()));
    put32(o, 0);
    put32(o, 54 + table);
    put32(o, 40);
    put32(o, static_cast<uint32_t>(w));
    put32(o, static_cast<uint32_t>(h));
    put16(o, 1);
    put16(o, 8);
    put32(o, 1);  // BI_RLE8
    put32(o, static_cast<uint32_t>(bits.size()));
    put32(o, 2835);
    put32(o, 2835);
    put32(o, 256);
    put32(o, 0);
    for (size_t k = 0; k < 256; ++k) {
        const uint32_t c = k < palette.size() ? palette[k] : 0;
        o.push_back(static_cast<char>(c & 0xFF));
        o.push_back(static_cast<char>((c >> 8) & 0xFF));
        o.push_back(static_cast<char>((c >> 16) & 0xFF));
        o.push_back(0);
    }
    return o + bits;
}

bool generate_image(const std::vector<std::string>& t, GeneratedImage& out, std::string& error) {
    long w, h;
    // Both sides must be 1..4096, so w*h is at most 16777216.
    if (t.size() < 3 || !number(t[1], 1, 4096, w) || !number(t[2], 1, 4096, h)) {
        error = "expected: image NAME WIDTH HEIGHT op... [bmp] (sides 1..4096)";
        return false;
    }
    std::vector<uint32_t> px(static_cast<std::size_t>(w * h), 0);
    // Reads three tokens starting at i, each 0..255, and packs them as R<<16 | G<<8 | B. It fails
    // if fewer than three tokens remain.
    auto rgb = [&](std::size_t i, uint32_t& c) -> bool {
        long r, g, b;
        if (i + 3 > t.size() || !number(t[i], 0, 255, r) || !number(t[i + 1], 0, 255, g) ||
            !number(t[i + 2], 0, 255, b))
            return false;
        c = (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
        return true;
    };
    // Pixels outside the picture are dropped, so a rect or other shape may extend past the edges.
    auto set = [&](long x, long y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<std::size_t>(y * w + x)] = c;
    };
    std::size_t i = 3;
    std::string format = "bmp";
    while (i < t.size()) {
        const std::string& op = t[i];
        uint32_t c1, c2;
        long a, b, cw, ch;
        // Each operation checks its own tokens before it runs and then moves i past all of them.
        // An operation with bad or missing tokens falls through to the error branch.
        if (op == "fill" && rgb(i + 1, c1)) {
            for (auto& p : px) p = c1;
            i += 4;
        } else if (op == "border" && rgb(i + 1, c1) && i + 4 < t.size() && number(t[i + 4], 0, 4096, a)) {
            for (long y = 0; y < h; ++y)
                for (long x = 0; x < w; ++x)
                    if (x < a || y < a || x >= w - a || y >= h - a) set(x, y, c1);
            i += 5;
        } else if (op == "ellipse" && rgb(i + 1, c1)) {
            i += 4;
            // With the optional "on R G B", the pixels outside the ellipse are painted with that
            // second colour.
            bool on = i < t.size() && t[i] == "on" && rgb(i + 1, c2);
            if (on) i += 4;
            for (long y = 0; y < h; ++y)
                for (long x = 0; x < w; ++x) {
                    // Pixel centres are scaled so that the ellipse fills the picture. For example,
                    // with w=4, x=0 gives dx = (0.5-2)/2 = -0.75.
                    double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
                    if (dx * dx + dy * dy <= 1.0)
                        set(x, y, c1);
                    else if (on)
                        set(x, y, c2);
                }
        } else if ((op == "gradient" || op == "hgradient") && rgb(i + 1, c1) && rgb(i + 4, c2)) {
            bool horizontal = op == "hgradient";
            long n = horizontal ? w : h;
            for (long y = 0; y < h; ++y)
                for (long x = 0; x < w; ++x) {
                    long k = horizontal ? x : y;
                    uint32_t c = 0;
                    for (int s = 0; s < 24; s += 8) {
                        long from = (c1 >> s) & 0xFF, to = (c2 >> s) & 0xFF;
                        // Each channel is interpolated in integers, from the first colour at k=0
                        // to the second at k=n-1. For example, 0 to 255 with n=3 gives 127 at k=1.
                        // A side of 1 keeps the first colour.
                        long v = n > 1 ? from + (to - from) * k / (n - 1) : from;
                        c |= static_cast<uint32_t>(v) << s;
                    }
                    set(x, y, c);
                }
            i += 7;
        } else if (op == "rect" && i + 4 < t.size() && number(t[i + 1], -4096, 4096, a) &&
                   number(t[i + 2], -4096, 4096, b) && number(t[i + 3], 0, 4096, cw) && number(t[i + 4], 0, 4096, ch) &&
                   rgb(i + 5, c1)) {
            // X and Y may be negative; the part that falls inside is drawn through set.
            for (long y = b; y < b + ch; ++y)
                for (long x = a; x < a + cw; ++x) set(x, y, c1);
            i += 8;
        } else if (op == "checker" && i + 1 < t.size() && number(t[i + 1], 1, 4096, a) && rgb(i + 2, c1) &&
                   rgb(i + 5, c2)) {
            for (long y = 0; y < h; ++y)
                for (long x = 0; x < w; ++x) set(x, y, ((x / a + y / a) % 2) ? c2 : c1);
            i += 8;
        } else if (op == "bmp" && i + 1 == t.size()) {
            format = op;
            ++i;
        } else {
            error = "bad image operation '" + op +
                    "' (fill R G B | border R G B N | ellipse R G B [on R G B] | gradient R G B R G B | "
                    "hgradient R G B R G B | rect X Y W H R G B | checker N R G B R G B; then bmp)";
            return false;
        }
    }
    // The format can only be "bmp", so the name is always NAME.bmp.
    out.file_name = t[0] + "." + format;
    out.data = encode_bmp24(px, static_cast<int>(w), static_cast<int>(h));
    return true;
}

}  // namespace skinc
