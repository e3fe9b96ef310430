// iconsgen: draws the mark icon picture from its text source.
//
//   iconsgen SOURCE.txt OUT.bmp
//
// The source: "sheet W H" once, then one line per icon,
//   NAME X Y : PRIMITIVE ; PRIMITIVE ...
//   NAME X Y = OTHER      (the other icon's pictogram on a red badge)
// in 32 x 32 cells at (X, Y). Primitives (coordinates inside the cell,
// colours as #rrggbb):
//   disc CX CY R #c      ring CX CY R T #c      rect X0 Y0 X1 Y1 #c
//   line X0 Y0 X1 Y1 T #c                        tri X0 Y0 X1 Y1 X2 Y2 #c
//   text X Y S TEXT #c   (a 5 x 7 dot font scaled by S: digits, A-Z, $ ? !)
// "#" starts a comment line. The picture is a 24-bit bottom-up BMP with a
// white ground; beside it, OUT_1.bmp is its mask (white where a primitive
// drew, black on the ground), so the icons are drawn transparent over a map.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The picture and its mask, with a cell origin that clips every primitive to one 32 x 32 icon.
struct Sheet {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    std::vector<uint32_t> mask;  // 0xFFFFFF where a primitive drew
    // Pixel offsets of the current icon, set from each line's X and Y as read. They are added
    // directly to pixel coordinates and are not multiplied by 32.
    int cx = 0, cy = 0;          // the current cell
    // Drops points outside the 32 x 32 cell first, then points outside the sheet. With cx = 64, x
    // = 40 is dropped even on a wide sheet.
    void put(int x, int y, uint32_t c) {
        if (x < 0 || y < 0 || x >= 32 || y >= 32) return;
        const int X = cx + x, Y = cy + y;
        if (X >= 0 && Y >= 0 && X < w && Y < h) {
            px[static_cast<size_t>(Y * w + X)] = c;
            mask[static_cast<size_t>(Y * w + X)] = 0xFFFFFF;
        }
    }
};

// Takes exactly "#" plus six characters. "#ff00zz" fails because strtoul stops at 'z'. c is
// written even when the text is refused.
bool colour(const std::string& t, uint32_t& c) {
    if (t.size() != 7 || t[0] != '#') return false;
    char* end = nullptr;
    c = static_cast<uint32_t>(std::strtoul(t.c_str() + 1, &end, 16));
    return *end == 0;
}

// Each glyph is 35 characters: 7 rows of 5 columns, row by row, where '1' marks a dot.
const std::map<char, const char*> kFont = {
    {'0', "01110100011001110101110011000101110"}, {'1', "00100011000010000100001000010001110"},
    {'2', "01110100010000100010001000100011111"}, {'3', "11110000010000101110000010000111110"},
    {'4', "00010001100101010010111110001000010"}, {'5', "11111100001111000001000011000101110"},
    {'6', "00110010001000011110100011000101110"}, {'7', "11111000010001000100010000100001000"},
    {'8', "01110100011000101110100011000101110"}, {'9', "01110100011000101111000010001001100"},
    {'A', "01110100011000111111100011000110001"}, {'B', "11110100011000111110100011000111110"},
    {'C', "01110100011000010000100001000101110"}, {'D', "11100100101000110001100011001011100"},
    {'E', "11111100001000011110100001000011111"}, {'F', "11111100001000011110100001000010000"},
    {'G', "01110100011000010111100011000101111"}, {'H', "10001100011000111111100011000110001"},
    {'I', "01110001000010000100001000010001110"}, {'K', "10001100101010011000101001001010001"},
    {'L', "10000100001000010000100001000011111"}, {'M', "10001110111010110101100011000110001"},
    {'N', "10001100011100110101100111000110001"}, {'O', "01110100011000110001100011000101110"},
    {'P', "11110100011000111110100001000010000"}, {'R', "11110100011000111110101001001010001"},
    {'S', "01111100001000001110000010000111110"}, {'T', "11111001000010000100001000010000100"},
    {'W', "10001100011000110101101011010101010"}, {'i', "00100000000110000100001000010001110"},
    {'$', "00100011111010001110001011111000100"}, {'?', "01110100010000100010001000000000100"},
    {'!', "00100001000010000100001000000000100"}, {'.', "00000000000000000000000000110001100"},
};

// Parses and draws one primitive. Tokens that start with "#" are colours; for text, the first
// token after three numbers is the text; every other token is a number.
bool draw(Sheet& s, const std::string& prim, std::string& error) {
    std::istringstream in(prim);
    std::string op;
    in >> op;
    // An empty piece, such as the one after a trailing ';', is accepted and draws nothing.
    if (op.empty()) return true;
    std::vector<double> n;
    std::string tok, text;
    uint32_t c = 0;
    bool have_colour = false;
    while (in >> tok) {
        if (tok[0] == '#') {
            // A malformed colour stops the reading. Unless an earlier token was a valid colour, it
            // is then reported as missing.
            if (!colour(tok, c)) break;
            have_colour = true;
        } else if (op == "text" && n.size() == 3 && text.empty()) {
            text = tok;
        } else {
            try {
                // stod reads a leading number and ignores what follows, so "12px" counts as 12.
                n.push_back(std::stod(tok));
            } catch (...) {
                error = "bad number '" + tok + "'";
                return false;
            }
        }
    }
    if (!have_colour) {
        error = "missing colour in '" + prim + "'";
        return false;
    }
    auto need = [&](size_t k) {
        if (n.size() == k) return true;
        error = op + " takes " + std::to_string(k) + " numbers";
        return false;
    };
    if (op == "disc" || op == "ring") {
        if (!need(op == "disc" ? 3 : 4)) return false;
        // For a disc the thickness is R + 1, so the inner bound R - (R + 1) = -1 lies below every
        // distance and the whole disc fills.
        const double t = op == "ring" ? n[3] : n[2] + 1;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // Distance is measured from each pixel's centre, hence the 0.5.
                const double d = std::hypot(x + 0.5 - n[0], y + 0.5 - n[1]);
                if (d <= n[2] && d >= n[2] - t) s.put(x, y, c);
            }
    } else if (op == "rect") {
        if (!need(4)) return false;
        // Corners are truncated and included. When X0 > X1 or Y0 > Y1 nothing is drawn.
        for (int y = static_cast<int>(n[1]); y <= static_cast<int>(n[3]); ++y)
            for (int x = static_cast<int>(n[0]); x <= static_cast<int>(n[2]); ++x) s.put(x, y, c);
    } else if (op == "line") {
        if (!need(5)) return false;
        // Marks pixels within half the thickness of the segment by projecting each pixel onto it.
        const double dx = n[2] - n[0], dy = n[3] - n[1], len2 = dx * dx + dy * dy;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const double px = x + 0.5 - n[0], py = y + 0.5 - n[1];
                // A zero-length line projects to its start, so it draws a disc of diameter T
                // there.
                double t = len2 > 0 ? (px * dx + py * dy) / len2 : 0;
                // Clamping to [0, 1] rounds the ends instead of extending the line.
                t = t < 0 ? 0 : (t > 1 ? 1 : t);
                if (std::hypot(px - t * dx, py - t * dy) <= n[4] / 2) s.put(x, y, c);
            }
    } else if (op == "tri") {
        if (!need(6)) return false;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                // The sign of a cross product tells which side of edge a-to-b the pixel lies on.
                auto side = [&](int a, int b) {
                    return (n[2 * b] - n[2 * a]) * (py - n[2 * a + 1]) -
                           (n[2 * b + 1] - n[2 * a + 1]) * (px - n[2 * a]);
                };
                const double a = side(0, 1), b = side(1, 2), d = side(2, 0);
                // Accepting both all-non-negative and all-non-positive makes the corner order
                // irrelevant. Pixels on an edge count as inside.
                if ((a >= 0 && b >= 0 && d >= 0) || (a <= 0 && b <= 0 && d <= 0)) s.put(x, y, c);
            }
    } else if (op == "text") {
        if (n.size() != 3 || text.empty()) {
            error = "text takes X Y S TEXT #colour";
            return false;
        }
        // The scale is truncated, so 1.9 draws at 1. A scale of 0 draws nothing and does not
        // advance.
        const int scale = static_cast<int>(n[2]);
        int x0 = static_cast<int>(n[0]);
        for (char ch : text) {
            const auto it = kFont.find(ch);
            if (it == kFont.end()) {
                error = std::string("no glyph for '") + ch + "'";
                return false;
            }
            for (int gy = 0; gy < 7; ++gy)
                for (int gx = 0; gx < 5; ++gx)
                    if (it->second[gy * 5 + gx] == '1')
                        for (int k = 0; k < scale * scale; ++k)
                            s.put(x0 + gx * scale + k % scale, static_cast<int>(n[1]) + gy * scale + k / scale, c);
            // Five columns plus one blank column. With S = 2 each character takes 12 px, so the
            // third starts at X + 24.
            x0 += 6 * scale;
        }
    } else {
        error = "unknown primitive '" + op + "'";
        return false;
    }
    return true;
}

bool write_bmp(const std::string& path, const Sheet& s, const std::vector<uint32_t>& pixels) {
    // Rows are padded to a multiple of 4 bytes. For example, a width of 33 gives 99 bytes, padded
    // to 100.
    const int row = (s.w * 3 + 3) & ~3;
    // 54 bytes of header: the 14-byte file header plus the 40-byte info header.
    const uint32_t data = static_cast<uint32_t>(row * s.h), file = 54 + data;
    std::vector<uint8_t> b(file, 0);
    auto u32 = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    u32(2, file);
    u32(10, 54);
    u32(14, 40);
    u32(18, static_cast<uint32_t>(s.w));
    u32(22, static_cast<uint32_t>(s.h));
    // One plane and 24 bits per pixel. Compression stays 0 from the zero-filled buffer.
    b[26] = 1;
    b[28] = 24;
    u32(34, data);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const uint32_t c = pixels[static_cast<size_t>(y * s.w + x)];
            // Row y is written at h - 1 - y, so the first sheet row ends up last, as a bottom-up
            // BMP expects.
            uint8_t* p = &b[54 + static_cast<size_t>((s.h - 1 - y) * row + x * 3)];
            // Stored blue, green, red, taken from a 0xRRGGBB value.
            p[0] = c & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = (c >> 16) & 0xFF;
        }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    // Reports the stream's state after the write, so a failed open or a failed write both return
    // false.
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: iconsgen SOURCE.txt OUT.bmp\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "iconsgen: cannot read %s\n", argv[1]);
        return 1;
    }
    Sheet s;
    std::map<std::string, std::string> pictograms;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Only a "#" in the first column makes a comment line.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        std::string name;
        ls >> name;
        auto fail = [&](const std::string& why) {
            std::fprintf(stderr, "iconsgen: %s:%d: %s\n", argv[1], number, why.c_str());
            return 1;
        };
        // A later "sheet" line resets the picture and the mask, wiping what was drawn. Pictograms
        // already read are kept.
        if (name == "sheet") {
            ls >> s.w >> s.h;
            // The 4096 bound keeps w * h well within int.
            if (s.w <= 0 || s.h <= 0 || s.w > 4096 || s.h > 4096) return fail("bad sheet size");
            s.px.assign(static_cast<size_t>(s.w * s.h), 0xFFFFFF);
            s.mask.assign(static_cast<size_t>(s.w * s.h), 0);
            continue;
        }
        if (s.px.empty()) return fail("no sheet line before the icons");
        std::string sep;
        // X and Y go straight into the cell origin, so a following line that fails here still
        // leaves the origin changed before the run stops.
        if (!(ls >> s.cx >> s.cy >> sep) || (sep != ":" && sep != "=")) return fail("expected NAME X Y : or =");
        std::string rest;
        std::getline(ls, rest);
        // Only ":" lines record a pictogram, so a badge of a badge fails as unknown. A repeated
        // name overwrites the earlier pictogram.
        if (sep == "=") {
            std::istringstream rs(rest);
            std::string other;
            rs >> other;
            if (!pictograms.count(other)) return fail("unknown icon '" + other + "'");
            // The white disc 2 px narrower than the outer one leaves a rim about 2 px wide around
            // the pictogram.
            rest = "disc 16 16 15.5 #c83c32 ; disc 16 16 13.5 #ffffff ; " + pictograms[other];
        } else {
            pictograms[name] = rest;
        }
        std::istringstream ps(rest);
        std::string prim, error;
        // Each ';'-separated piece is drawn in order, so later primitives paint over earlier ones.
        while (std::getline(ps, prim, ';'))
            if (!draw(s, prim, error)) return fail(error);
    }
    // The mask beside the picture: the picture loader takes NAME_1 as NAME's mask.
    std::string mask_path = argv[2];
    const size_t dot = mask_path.rfind(".bmp");
    // "out.bmp" becomes "out_1.bmp". A path without ".bmp" gets "_1.bmp" appended, so "icons"
    // becomes "icons_1.bmp".
    mask_path = (dot == std::string::npos ? mask_path : mask_path.substr(0, dot)) + "_1.bmp";
    // A source with no sheet line also ends here. A failed mask write is reported under the
    // picture's path.
    if (s.px.empty() || !write_bmp(argv[2], s, s.px) || !write_bmp(mask_path, s, s.mask)) {
        std::fprintf(stderr, "iconsgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
