// artgen: draws pictures (skin pictures, splash screens, logos) from a text
// description, anti-aliased, into the files the skin reader and the launcher
// look for.
//
//   artgen OUT_DIR FILE.art...
//
// Every picture becomes NAME.bmp (24-bit colour, or 8-bit run-length encoded
// when that is smaller); when some pixel is not fully
// opaque also NAME_8.bmp, its alpha picture (grey level = opacity). A picture
// marked "x2" is drawn a second time at twice the size as NAME_x2.bmp (and
// NAME_x2_8.bmp): the pre-doubled picture a scale-2 screen uses instead of a
// blocky magnification.
//
// Statements, one per line ("#" starts a comment line). Coordinates are pixels
// of the 1x picture and may have decimals; (0, 0) is the top-left corner of
// the picture. Angles are degrees clockwise from straight up. Colours are
// #rrggbb or #rrggbbaa (aa = opacity). Shapes are painted over each other in
// order.
//   picture NAME W H [x2] [opaque C] [units U]
//                             begins a picture (transparent, or filled with C);
//                             with "units U" every coordinate, length and text
//                             size is in U-ths of the width, so one drawing
//                             serves several sizes
//   define NAME ... enddef    a named group of statements (outside pictures)
//   use NAME [X Y FACTOR]     the group's statements in place (in a picture or a
//                             group), optionally magnified by FACTOR and moved by (X, Y)
//   fill C                    vgradient C_TOP C_BOTTOM      hgradient C_LEFT C_RIGHT
//   rect X Y W H C            rrect X Y W H R C             rrframe X Y W H R T C
//   disc CX CY R C            ring CX CY R T C              line X0 Y0 X1 Y1 T C
//   poly C X Y X Y X Y ...    arc CX CY R T A0 A1 C         ticks CX CY R0 R1 A0 A1 N T C
//   text X Y SIZE C ALIGN "TEXT"   (ALIGN left|center|right, "bold" may follow it;
//                                   Y is the top of the line; SIZE the em height in px)
//   end
// rrframe and ring draw T pixels inside their outline; arc, ticks and line are
// T pixels wide about their centre line. Text is drawn in DejaVu Sans.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "util/utf.h"
#include "platform/gdi/gdi.h"
#include "tools/skinc/image_gen.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSub = 4;         // samples per pixel side
constexpr int kMaxSide = 2048;  // largest picture side accepted

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;  // straight colour 0..1, opacity 0..1
};

// Premultiplied colour buffer of one picture.
struct Canvas {
    int w = 0, h = 0;
    std::vector<Rgba> px;  // premultiplied
    Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height) {}
    void blend(int x, int y, const Rgba& c, double coverage) {
        if (x < 0 || y < 0 || x >= w || y >= h || coverage <= 0) return;
        const double a = c.a * std::min(coverage, 1.0);
        Rgba& d = px[static_cast<size_t>(y) * w + x];
        d.r = c.r * a + d.r * (1 - a);
        d.g = c.g * a + d.g * (1 - a);
        d.b = c.b * a + d.b * (1 - a);
        d.a = a + d.a * (1 - a);
    }
};

using Inside = std::function<bool(double, double)>;

// Paints a shape given by its inside test, sampling kSub x kSub points per
// pixel of its bounding box.
void paint(Canvas& c, double x0, double y0, double x1, double y1, const Rgba& colour, const Inside& inside) {
    const int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
    const int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
    const int ix1 = std::min(c.w, static_cast<int>(std::ceil(x1)));
    const int iy1 = std::min(c.h, static_cast<int>(std::ceil(y1)));
    for (int y = iy0; y < iy1; ++y)
        for (int x = ix0; x < ix1; ++x) {
            int hits = 0;
            for (int j = 0; j < kSub; ++j)
                for (int i = 0; i < kSub; ++i)
                    if (inside(x + (i + 0.5) / kSub, y + (j + 0.5) / kSub)) ++hits;
            if (hits) c.blend(x, y, colour, static_cast<double>(hits) / (kSub * kSub));
        }
}

bool in_rrect(double px, double py, double x, double y, double w, double h, double r) {
    if (px < x || py < y || px >= x + w || py >= y + h) return false;
    r = std::max(0.0, std::min(r, std::min(w, h) / 2));
    const double cx = std::clamp(px, x + r, x + w - r), cy = std::clamp(py, y + r, y + h - r);
    const double dx = px - cx, dy = py - cy;
    return dx * dx + dy * dy <= r * r;
}

double segment_distance(double px, double py, double x0, double y0, double x1, double y1) {
    const double vx = x1 - x0, vy = y1 - y0, len2 = vx * vx + vy * vy;
    double t = len2 > 0 ? ((px - x0) * vx + (py - y0) * vy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double dx = px - (x0 + t * vx), dy = py - (y0 + t * vy);
    return std::sqrt(dx * dx + dy * dy);
}

// Angle of a point about a centre, degrees clockwise from up, 0..360.
double bearing(double px, double py, double cx, double cy) {
    double a = std::atan2(px - cx, cy - py) * 180 / kPi;
    return a < 0 ? a + 360 : a;
}

bool angle_between(double a, double a0, double a1) {
    // a0..a1 clockwise, any range (may wrap or exceed 360).
    double span = a1 - a0;
    if (span >= 360) return true;
    double rel = std::fmod(a - a0, 360.0);
    if (rel < 0) rel += 360;
    return rel <= span;
}

bool winding_inside(const std::vector<double>& pts, double px, double py) {
    int wn = 0;
    const size_t n = pts.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        const double x0 = pts[2 * i], y0 = pts[2 * i + 1];
        const double x1 = pts[2 * ((i + 1) % n)], y1 = pts[2 * ((i + 1) % n) + 1];
        const double cross = (x1 - x0) * (py - y0) - (px - x0) * (y1 - y0);
        if (y0 <= py) {
            if (y1 > py && cross > 0) ++wn;
        } else if (y1 <= py && cross < 0) {
            --wn;
        }
    }
    return wn != 0;
}

bool parse_colour(const std::string& t, Rgba& out) {
    if ((t.size() != 7 && t.size() != 9) || t[0] != '#') return false;
    unsigned v[4] = {0, 0, 0, 255};
    const size_t count = (t.size() - 1) / 2;
    for (size_t k = 0; k < count; ++k) {
        const std::string byte = t.substr(1 + 2 * k, 2);
        if (byte.size() != 2 || !std::isxdigit(static_cast<unsigned char>(byte[0])) ||
            !std::isxdigit(static_cast<unsigned char>(byte[1])))
            return false;
        v[k] = static_cast<unsigned>(std::stoul(byte, nullptr, 16));
    }
    out = Rgba{v[0] / 255.0, v[1] / 255.0, v[2] / 255.0, v[3] / 255.0};
    return true;
}

bool parse_number(const std::string& t, double& out) {
    if (t.empty() || t.size() > 24) return false;
    char* end = nullptr;
    out = std::strtod(t.c_str(), &end);
    return end && *end == 0 && std::isfinite(out) && std::fabs(out) < 1e6;
}

// Splits a line into words; "..." holds spaces (\" and \\ escape).
bool split(const std::string& line, std::vector<std::string>& out) {
    out.clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    word += line[i + 1];
                    i += 2;
                } else if (line[i] == '"') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    word += line[i++];
                }
            }
            if (!closed) return false;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
        }
        out.push_back(word);
    }
    return true;
}

// Coverage of a line of text drawn white on black by the system text engine.
bool text_coverage(const std::string& text, int em, bool bold, int width, int height, int left, int top,
                   const std::string& align, std::vector<uint8_t>& coverage) {
    coverage.assign(static_cast<size_t>(width) * height, 0);
    plat::set_text_engine(plat::TextEngine::system);
    plat::Bitmap* bitmap = plat::create_dib_section(width, height, 32, true);
    plat::Dc* dc = plat::create_compatible_dc();
    plat::LogFont lf;
    lf.height = -em;
    lf.weight = bold ? plat::FW_BOLD : plat::FW_NORMAL;
    lf.face = L"DejaVu Sans";
    plat::Font* font = plat::create_font(lf);
    if (!bitmap || !dc || !font) return false;
    plat::select_bitmap(dc, bitmap);
    plat::select_font(dc, font);
    plat::fill_rect(dc, plat::Rect{0, 0, width, height}, plat::rgb(0, 0, 0));
    plat::set_text_color(dc, plat::rgb(255, 255, 255));
    plat::set_bk_mode(dc, plat::TRANSPARENT);
    const std::wstring wide = util::wide_from_utf8(text);
    plat::Rect r{0, top, width, height};
    unsigned flags = plat::DT_SINGLELINE | plat::DT_TOP | plat::DT_NOCLIP;
    if (align == "center") {
        r.left = left - width;
        r.right = left + width;
        flags |= plat::DT_CENTER;
    } else if (align == "right") {
        r.left = left - width;
        r.right = left;
        flags |= plat::DT_RIGHT;
    } else {
        r.left = left;
        r.right = left + width;
    }
    plat::draw_text(dc, wide, &r, flags);
    const plat::PixelBuffer pb = bitmap->pixels();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) coverage[static_cast<size_t>(y) * width + x] = plat::red_of(pb.row(y)[x]);
    plat::delete_dc(dc);
    plat::delete_object(font);
    plat::delete_object(bitmap);
    return true;
}

// Where the statements of a group land: x' = x * k + dx, lengths * k.
struct Place {
    double dx = 0, dy = 0, k = 1;
};

struct Op {
    int line = 0;
    std::vector<std::string> words;
    Place place;
};

struct Picture {
    std::string name;
    double w = 0, h = 0;
    bool x2 = false;
    bool has_ground = false;
    Rgba ground;
    double units = 0;  // 0: pixels; else coordinates in units of width / units
    std::vector<Op> ops;
};

// Runs the statements of a picture at a scale; false with a message on a bad statement.
bool draw(const Picture& p, double s, Canvas& c, std::string& error) {
    if (p.units > 0) s *= p.w / p.units;
    if (p.has_ground)
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) c.blend(x, y, p.ground, 1);
    for (const Op& o : p.ops) {
        const int line = o.line;
        const std::vector<std::string>& t = o.words;
        const std::string& op = t[0];
        // Coordinates and lengths of the statement, placed by its "use" and scaled.
        auto X = [&](double v) { return (v * o.place.k + o.place.dx) * s; };
        auto Y = [&](double v) { return (v * o.place.k + o.place.dy) * s; };
        auto L = [&](double v) { return v * o.place.k * s; };
        std::vector<double> n;
        Rgba col;
        auto numbers = [&](size_t from, size_t count) {
            n.clear();
            if (t.size() < from + count) return false;
            for (size_t i = from; i < from + count; ++i) {
                double v;
                if (!parse_number(t[i], v)) return false;
                n.push_back(v);
            }
            return true;
        };
        auto fail = [&](const std::string& usage) {
            error = "line " + std::to_string(line) + ": expected " + usage;
            return false;
        };
        const double W = c.w, H = c.h;
        if (op == "fill") {
            if (t.size() != 2 || !parse_colour(t[1], col)) return fail("fill C");
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) c.blend(x, y, col, 1);
        } else if (op == "vgradient" || op == "hgradient") {
            Rgba a, b;
            if (t.size() != 3 || !parse_colour(t[1], a) || !parse_colour(t[2], b)) return fail(op + " C C");
            const bool v = op == "vgradient";
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    const double k = v ? (c.h > 1 ? y / (H - 1) : 0) : (c.w > 1 ? x / (W - 1) : 0);
                    Rgba m{a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k};
                    c.blend(x, y, m, 1);
                }
        } else if (op == "rect" || op == "rrect" || op == "rrframe") {
            const size_t k = op == "rect" ? 4 : op == "rrect" ? 5 : 6;
            if (t.size() != k + 2 || !numbers(1, k) || !parse_colour(t[k + 1], col))
                return fail(op == "rect"    ? "rect X Y W H C"
                            : op == "rrect" ? "rrect X Y W H R C"
                                            : "rrframe X Y W H R T C");
            const double x = X(n[0]), y = Y(n[1]), w = L(n[2]), h = L(n[3]), r = k > 4 ? L(n[4]) : 0;
            const double th = k > 5 ? L(n[5]) : 0;
            paint(c, x, y, x + w, y + h, col, [&](double px, double py) {
                if (!in_rrect(px, py, x, y, w, h, r)) return false;
                if (op != "rrframe") return true;
                return !in_rrect(px, py, x + th, y + th, w - 2 * th, h - 2 * th, std::max(0.0, r - th));
            });
        } else if (op == "disc" || op == "ring") {
            const size_t k = op == "disc" ? 3 : 4;
            if (t.size() != k + 2 || !numbers(1, k) || !parse_colour(t[k + 1], col))
                return fail(op == "disc" ? "disc CX CY R C" : "ring CX CY R T C");
            const double cx = X(n[0]), cy = Y(n[1]), r = L(n[2]), th = k > 3 ? L(n[3]) : r;
            paint(c, cx - r, cy - r, cx + r, cy + r, col, [&](double px, double py) {
                const double d = std::hypot(px - cx, py - cy);
                return d <= r && d >= r - th;
            });
        } else if (op == "line") {
            if (t.size() != 7 || !numbers(1, 5) || !parse_colour(t[6], col)) return fail("line X0 Y0 X1 Y1 T C");
            const double x0 = X(n[0]), y0 = Y(n[1]), x1 = X(n[2]), y1 = Y(n[3]), hw = L(n[4]) / 2;
            paint(c, std::min(x0, x1) - hw, std::min(y0, y1) - hw, std::max(x0, x1) + hw, std::max(y0, y1) + hw, col,
                  [&](double px, double py) { return segment_distance(px, py, x0, y0, x1, y1) <= hw; });
        } else if (op == "poly") {
            if (t.size() < 8 || (t.size() - 2) % 2 != 0 || !parse_colour(t[1], col) || !numbers(2, t.size() - 2))
                return fail("poly C X Y X Y X Y ...");
            double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
            for (size_t i = 0; i < n.size(); i += 2) {
                n[i] = X(n[i]);
                n[i + 1] = Y(n[i + 1]);
                x0 = std::min(x0, n[i]);
                x1 = std::max(x1, n[i]);
                y0 = std::min(y0, n[i + 1]);
                y1 = std::max(y1, n[i + 1]);
            }
            paint(c, x0, y0, x1, y1, col, [&](double px, double py) { return winding_inside(n, px, py); });
        } else if (op == "arc") {
            if (t.size() != 8 || !numbers(1, 6) || !parse_colour(t[7], col)) return fail("arc CX CY R T A0 A1 C");
            const double cx = X(n[0]), cy = Y(n[1]), r = L(n[2]), hw = L(n[3]) / 2, a0 = n[4], a1 = n[5];
            paint(c, cx - r - hw, cy - r - hw, cx + r + hw, cy + r + hw, col, [&](double px, double py) {
                const double d = std::hypot(px - cx, py - cy);
                return d >= r - hw && d <= r + hw && angle_between(bearing(px, py, cx, cy), a0, a1);
            });
        } else if (op == "ticks") {
            if (t.size() != 10 || !numbers(1, 8) || !parse_colour(t[9], col) || n[6] < 1 || n[6] > 720)
                return fail("ticks CX CY R0 R1 A0 A1 N T C (N 1..720)");
            const double cx = X(n[0]), cy = Y(n[1]), r0 = L(n[2]), r1 = L(n[3]), hw = L(n[7]) / 2;
            const int count = static_cast<int>(n[6]);
            for (int i = 0; i < count; ++i) {
                const double a = (count > 1 ? n[4] + (n[5] - n[4]) * i / (count - 1) : n[4]) * kPi / 180;
                const double ux = std::sin(a), uy = -std::cos(a);
                const double ax = cx + ux * r0, ay = cy + uy * r0, bx = cx + ux * r1, by = cy + uy * r1;
                // Butt ends: the distance across the tick, within its length.
                const double len = std::hypot(bx - ax, by - ay);
                paint(c, std::min(ax, bx) - hw, std::min(ay, by) - hw, std::max(ax, bx) + hw, std::max(ay, by) + hw,
                      col, [&](double px, double py) {
                          const double along = (px - ax) * ux + (py - ay) * uy;
                          const double across = std::fabs((px - ax) * -uy + (py - ay) * ux);
                          return along >= 0 && along <= len && across <= hw;
                      });
            }
        } else if (op == "text") {
            if (t.size() < 7 || !numbers(1, 3) || !parse_colour(t[4], col) ||
                (t[5] != "left" && t[5] != "center" && t[5] != "right") ||
                !(t.size() == 7 || (t.size() == 8 && t[6] == "bold")))
                return fail("text X Y SIZE C left|center|right [bold] \"TEXT\"");
            const bool bold = t.size() == 8;
            const std::string& text = t.back();
            const int em = std::max(1, static_cast<int>(std::lround(L(n[2]))));
            std::vector<uint8_t> cov;
            if (!text_coverage(text, em, bold, c.w, c.h, static_cast<int>(std::lround(X(n[0]))),
                               static_cast<int>(std::lround(Y(n[1]))), t[5], cov)) {
                error = "line " + std::to_string(line) + ": cannot draw text";
                return false;
            }
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) c.blend(x, y, col, cov[static_cast<size_t>(y) * c.w + x] / 255.0);
        } else {
            error = "line " + std::to_string(line) + ": unknown statement '" + op + "'";
            return false;
        }
    }
    return true;
}

// The smaller of the 8-bit run-length and the 24-bit encoding.
std::string encode_smallest(const std::vector<uint32_t>& px, int w, int h) {
    std::string full = skinc::encode_bmp24(px, w, h);
    std::string packed = skinc::encode_bmp_rle8(px, w, h);
    return !packed.empty() && packed.size() < full.size() ? packed : full;
}

// The output folder is the build's own and made afresh for each run: the
// files are written in place.
bool write_file(const fs::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

uint32_t byte(double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// Writes NAME.bmp and, unless every pixel is opaque, NAME_8.bmp.
bool write_picture(const fs::path& dir, const std::string& name, const Canvas& c) {
    std::vector<uint32_t> colour(c.px.size()), alpha(c.px.size());
    std::vector<bool> known(c.px.size());
    bool opaque = true;
    for (size_t i = 0; i < c.px.size(); ++i) {
        const Rgba& p = c.px[i];
        const uint32_t a = byte(p.a);
        if (a < 255) opaque = false;
        alpha[i] = a << 16 | a << 8 | a;
        known[i] = a > 0;
        if (a > 0) colour[i] = byte(p.r / p.a) << 16 | byte(p.g / p.a) << 8 | byte(p.b / p.a);
    }
    // Fully transparent pixels take the colour of a neighbour, so that a
    // picture sampled between pixels (rotated needles) shows no dark fringe.
    for (int pass = 0; pass < 4; ++pass) {
        std::vector<bool> next = known;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const size_t i = static_cast<size_t>(y) * c.w + x;
                if (known[i]) continue;
                const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
                for (int k = 0; k < 4; ++k)
                    if (nx[k] >= 0 && ny[k] >= 0 && nx[k] < c.w && ny[k] < c.h &&
                        known[static_cast<size_t>(ny[k]) * c.w + nx[k]]) {
                        colour[i] = colour[static_cast<size_t>(ny[k]) * c.w + nx[k]];
                        next[i] = true;
                        break;
                    }
            }
        known.swap(next);
    }
    for (size_t i = 0; i < colour.size(); ++i)
        if (!known[i]) colour[i] = 0xFFFFFF;
    if (!write_file(dir / (name + ".bmp"), encode_smallest(colour, c.w, c.h))) return false;
    std::error_code ec;
    if (opaque) {
        fs::remove(dir / (name + "_8.bmp"), ec);
        return true;
    }
    return write_file(dir / (name + "_8.bmp"), encode_smallest(alpha, c.w, c.h));
}

using Groups = std::map<std::string, std::vector<Op>>;

bool read_art(const std::string& path, std::vector<Picture>& out, Groups& groups, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot read";
        return false;
    }
    std::string line;
    int number = 0;
    Picture* open = nullptr;
    std::string group;  // the group being defined
    // "use NAME [X Y FACTOR]": the group's statements, placed, appended to ops.
    auto add_use = [&groups](const std::vector<std::string>& t, std::vector<Op>& ops) {
        Place place;
        auto it = groups.find(t.size() >= 2 ? t[1] : std::string());
        if (it == groups.end() ||
            !(t.size() == 2 || (t.size() == 5 && parse_number(t[2], place.dx) && parse_number(t[3], place.dy) &&
                                parse_number(t[4], place.k) && place.k > 0)))
            return false;
        const std::vector<Op> copy = it->second;  // ops may be the same vector's owner group
        for (Op op : copy) {
            // Placed twice: first by the inner use, then by this one.
            op.place = Place{op.place.dx * place.k + place.dx, op.place.dy * place.k + place.dy, op.place.k * place.k};
            ops.push_back(op);
        }
        return true;
    };
    std::vector<std::string> t;
    auto fail = [&](const std::string& m) {
        error = path + ":" + std::to_string(number) + ": " + m;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        if (!split(line, t)) return fail("unclosed quote");
        if (t.empty() || t[0][0] == '#') continue;
        if (!group.empty()) {
            if (t[0] == "enddef")
                group.clear();
            else if (t[0] == "define" || t[0] == "picture")
                return fail("'" + t[0] + "' inside a group");
            else if (t[0] == "use") {
                if (!add_use(t, groups[group])) return fail("expected use NAME [X Y FACTOR] of a group defined before");
            } else {
                groups[group].push_back(Op{number, t, Place()});
            }
            continue;
        }
        if (t[0] == "define") {
            if (open) return fail("define inside picture " + open->name);
            if (t.size() != 2 || groups.count(t[1])) return fail("expected define NAME (a name not defined before)");
            group = t[1];
            groups[group];
        } else if (t[0] == "use") {
            if (!open) return fail("use outside a picture");
            if (!add_use(t, open->ops)) return fail("expected use NAME [X Y FACTOR] of a group defined before");
        } else if (t[0] == "picture") {
            if (open) return fail("picture inside picture " + open->name);
            Picture p;
            double w, h;
            if (t.size() < 4 || !parse_number(t[2], w) || !parse_number(t[3], h) || w < 1 || h < 1 || w > kMaxSide ||
                h > kMaxSide || w != std::floor(w) || h != std::floor(h))
                return fail("expected picture NAME W H [x2] [opaque C] (sides 1..2048)");
            p.name = t[1];
            if (p.name.find_first_of("/\\.") != std::string::npos || p.name.empty())
                return fail("a picture name is a plain file name without extension");
            p.w = w;
            p.h = h;
            for (size_t i = 4; i < t.size(); ++i) {
                if (t[i] == "x2") {
                    p.x2 = true;
                } else if (t[i] == "opaque" && i + 1 < t.size() && parse_colour(t[i + 1], p.ground)) {
                    p.has_ground = true;
                    ++i;
                } else if (t[i] == "units" && i + 1 < t.size() && parse_number(t[i + 1], p.units) && p.units >= 1) {
                    ++i;
                } else {
                    return fail("unknown picture option '" + t[i] + "'");
                }
            }
            for (const Picture& q : out)
                if (q.name == p.name) return fail("picture " + p.name + " drawn twice");
            out.push_back(p);
            open = &out.back();
        } else if (t[0] == "end") {
            if (!open) return fail("end without picture");
            open = nullptr;
        } else {
            if (!open) return fail("statement outside a picture");
            open->ops.push_back(Op{number, t, Place()});
        }
    }
    if (open) return fail("picture " + open->name + " has no end");
    if (!group.empty()) return fail("group " + group + " has no enddef");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: artgen OUT_DIR FILE.art...\n";
        return 2;
    }
    const fs::path dir = argv[1];
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        std::cerr << "artgen: " << dir.string() << ": " << ec.message() << "\n";
        return 1;
    }
    std::vector<Picture> pictures;
    Groups groups;
    std::string error;
    for (int i = 2; i < argc; ++i)
        if (!read_art(argv[i], pictures, groups, error)) {
            std::cerr << "artgen: " << error << "\n";
            return 1;
        }
    for (const Picture& p : pictures) {
        for (int s = 1; s <= (p.x2 ? 2 : 1); ++s) {
            Canvas c(static_cast<int>(p.w) * s, static_cast<int>(p.h) * s);
            if (!draw(p, s, c, error)) {
                std::cerr << "artgen: picture " << p.name << ": " << error << "\n";
                return 1;
            }
            const std::string name = s == 1 ? p.name : p.name + "_x2";
            if (!write_picture(dir, name, c)) {
                std::cerr << "artgen: cannot write " << (dir / name).string() << "\n";
                return 1;
            }
        }
    }
    return 0;
}
