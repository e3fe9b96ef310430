/*
 * Draws a source image into a pixel buffer through textured triangles with bilinear sampling.
 * blit_rotated maps a source rectangle, rotated about a source point and placed at a destination
 * point, onto two triangles. blit_triangle_clipped cuts each triangle against a rectangle in 24.8
 * fixed point into a fixed-size list, then shifts the survivors to 16.16. scan_triangle walks them
 * row by row with EdgeWalkers while draw_span samples the source once per pixel. Texture
 * coordinates u and v are 16.16 source pixels; wrap tiles the source instead of clamping to its
 * edge, and blend mixes by the sample's top byte.
 */
#include "skinner/core/rotate.h"

#include <algorithm>
#include <cmath>

namespace skinner {

namespace {

// The clip list holds at most this many triangles; a piece that would go past it is not appended.
constexpr int kMaxTriangles = 16;
// Vertex coordinates are kept within this bound so that every 64-bit product
// of the clipping and edge set-up stays exact.
constexpr double kCoordinateLimit = 1073741824.0;  // 2^30

// Walks one axis in 16.16: first and end bound the pixels covered, current holds the values at the
// current pixel's centre, gradient their change per pixel.
struct EdgeWalker {
    TexturedVertex gradient;
    TexturedVertex current;
    int32_t first = 0;
    int32_t end = 0;
};

struct TriangleRaster {
    const plat::PixelBuffer* dest;
    const plat::PixelBuffer* src;
    int32_t mask_x;
    int32_t mask_y;
    bool wrap;
    bool blend;
};

// Bits 1, 2, 4 and 8 mark a vertex left of, right of, above and below the rectangle; the bounds
// themselves count as inside.
int32_t outcode(const TexturedVertex& v, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int32_t c = 0;
    if (v.x < x0) c |= 1;
    if (v.x > x1) c |= 2;
    if (v.y < y0) c |= 4;
    if (v.y > y1) c |= 8;
    return c;
}

// The product runs in 64 bits and the division truncates toward zero.
int32_t lerp_fixed(int32_t p, int32_t q, int64_t num, int64_t den) {
    return static_cast<int32_t>(p + (static_cast<int64_t>(q) - p) * num / den);
}

// The point where the edge from p toward q crosses the boundary of bit.
TexturedVertex cut(const TexturedVertex& p, const TexturedVertex& q, int32_t bit, int32_t x0, int32_t y0, int32_t x1,
                   int32_t y1) {
    // Bits 1 and 2 cut at a vertical boundary and interpolate y, u and v by the x distance; bits 4
    // and 8 cut at a horizontal one. An edge of zero length on that axis keeps p's values.
    TexturedVertex r;
    if (bit == 1 || bit == 2) {
        int32_t a = bit == 1 ? x0 : x1;
        int64_t num = static_cast<int64_t>(a) - p.x, den = static_cast<int64_t>(q.x) - p.x;
        r.x = a;
        r.y = den ? lerp_fixed(p.y, q.y, num, den) : p.y;
        r.u = den ? lerp_fixed(p.u, q.u, num, den) : p.u;
        r.v = den ? lerp_fixed(p.v, q.v, num, den) : p.v;
    } else {
        int32_t a = bit == 4 ? y0 : y1;
        int64_t num = static_cast<int64_t>(a) - p.y, den = static_cast<int64_t>(q.y) - p.y;
        r.y = a;
        r.x = den ? lerp_fixed(p.x, q.x, num, den) : p.x;
        r.u = den ? lerp_fixed(p.u, q.u, num, den) : p.u;
        r.v = den ? lerp_fixed(p.v, q.v, num, den) : p.v;
    }
    r.outcode = outcode(r, x0, y0, x1, y1);
    return r;
}

// Clips the triangle at list[3 * t] against one boundary; may append one
// triangle at list[3 * n]. Returns the new triangle count.
int clip_one(TexturedVertex* list, int t, int n, int32_t bit, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    TexturedVertex* v = list + 3 * t;
    bool out[3] = {(v[0].outcode & bit) != 0, (v[1].outcode & bit) != 0, (v[2].outcode & bit) != 0};
    int a = -1;
    // a is an outside vertex whose predecessor is inside; b is that predecessor and c the
    // successor, so the triangle's cyclic order is kept.
    for (int i = 0; i < 3; ++i)
        if (out[i] && !out[(i + 2) % 3]) a = i;
    if (a < 0) {  // all out: cannot happen here (the caller drops those)
        v[0].outcode = v[1].outcode = v[2].outcode = 0xF;
        return n;
    }
    int b = (a + 2) % 3, c = (a + 1) % 3;
    // With one vertex out, the inside part is a quadrilateral: this triangle becomes (n1, b, c)
    // and the appended (n1, n2, c) covers the rest.
    if (!out[c]) {
        TexturedVertex n1 = cut(v[a], v[b], bit, x0, y0, x1, y1);
        TexturedVertex n2 = cut(v[a], v[c], bit, x0, y0, x1, y1);
        if (n < kMaxTriangles) {
            TexturedVertex* add = list + 3 * n;
            add[0] = n1;
            add[1] = n2;
            add[2] = v[c];
            ++n;
        }
        v[a] = n1;
    } else {
        // With two vertices out, both move along their edges toward the inside vertex b.
        TexturedVertex na = cut(v[a], v[b], bit, x0, y0, x1, y1);
        TexturedVertex nc = cut(v[c], v[b], bit, x0, y0, x1, y1);
        v[a] = na;
        v[c] = nc;
    }
    return n;
}

// Edge or span from A to B along one axis with start a and end b.
void setup(EdgeWalker& w, const TexturedVertex& A, const TexturedVertex& B, int32_t a, int32_t b) {
    // Rounds to the nearest pixel: a = 2.5 px, which is 163840 in 16.16, gives first = (163840 +
    // 32768) / 65536 = 3.
    w.first = static_cast<int32_t>((static_cast<int64_t>(a) + 0x8000) / 65536);
    w.end = static_cast<int32_t>((static_cast<int64_t>(b) + 0x8000) / 65536);
    w.gradient = TexturedVertex{};
    w.current = A;
    // A zero length on this axis leaves the gradient zero, covers no pixels and avoids dividing by
    // zero.
    if (a == b) return;
    const int64_t d = static_cast<int64_t>(b) - a;
    auto grad = [&](int32_t from, int32_t to) {
        return static_cast<int32_t>((static_cast<int64_t>(to) - from) * 65536 / d);
    };
    w.gradient.x = grad(A.x, B.x);
    w.gradient.y = grad(A.y, B.y);
    w.gradient.u = grad(A.u, B.u);
    w.gradient.v = grad(A.v, B.v);
    // h is the step from a to the centre of pixel first; for a = 2.5 px it is 65536, one pixel, to
    // the centre at 3.5.
    const int64_t h = static_cast<int64_t>(w.first) * 65536 - a + 0x8000;
    w.current.x = static_cast<int32_t>(A.x + static_cast<int64_t>(w.gradient.x) * h / 65536);
    w.current.y = static_cast<int32_t>(A.y + static_cast<int64_t>(w.gradient.y) * h / 65536);
    w.current.u = static_cast<int32_t>(A.u + static_cast<int64_t>(w.gradient.u) * h / 65536);
    w.current.v = static_cast<int32_t>(A.v + static_cast<int64_t>(w.gradient.v) * h / 65536);
}

void advance(EdgeWalker& w) {
    w.current.x += w.gradient.x;
    w.current.y += w.gradient.y;
    w.current.u += w.gradient.u;
    w.current.v += w.gradient.v;
}

// Per channel lerp(a, b, f) = (a * 256 + (b - a) * f) >> 8, two channels per
// operation in the lanes of 0x00FF00FF.
inline uint32_t lerp_pixel(uint32_t a, uint32_t b, uint32_t f) {
    // Red and blue, then alpha and green, sit in the lanes of 0x00FF00FF with 8 free bits above
    // each, so one multiply by f covers two channels.
    uint32_t arb = a & 0x00FF00FFu, brb = b & 0x00FF00FFu;
    uint32_t aag = (a >> 8) & 0x00FF00FFu, bag = (b >> 8) & 0x00FF00FFu;
    uint32_t rb = (((arb << 8) + (brb - arb) * f) >> 8) & 0x00FF00FFu;
    uint32_t ag = (((aag << 8) + (bag - aag) * f) >> 8) & 0x00FF00FFu;
    return rb | (ag << 8);
}

inline int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

void draw_span(const TriangleRaster& r, int32_t row, const EdgeWalker& left, const EdgeWalker& right) {
    EdgeWalker span;
    setup(span, left.current, right.current, left.current.x, right.current.x);
    if (span.end <= span.first) return;
    const plat::PixelBuffer& d = *r.dest;
    const plat::PixelBuffer& s = *r.src;
    if (row < 0 || row >= d.height) return;  // clipped already; a guard only
    // The span is cut to the buffer width, and u and v move forward by the pixels skipped on the
    // left.
    int32_t first = span.first < 0 ? 0 : span.first;
    int32_t end = span.end > d.width ? d.width : span.end;
    // Subtracting half a texel makes the integer part the left texel of the sampled pair and the
    // fraction its weight.
    int32_t u = span.current.u - 0x8000 + (first - span.first) * span.gradient.u;
    int32_t v = span.current.v - 0x8000 + (first - span.first) * span.gradient.v;
    uint32_t* out = d.row(row);
    const int32_t max_x = s.width - 1, max_y = s.height - 1;
    for (int32_t x = first; x < end; ++x) {
        int32_t x0, x1, y0, y1;
        // Wrapping masks texel coordinates so the source tiles by a power of two; clamping repeats
        // the edge texels instead.
        if (r.wrap) {
            x0 = (u >> 16) & r.mask_x;
            x1 = (x0 + 1) & r.mask_x;
            y0 = (v >> 16) & r.mask_y;
            y1 = (y0 + 1) & r.mask_y;
        } else {
            x0 = clamp(u >> 16, 0, max_x);
            x1 = clamp(static_cast<int32_t>((static_cast<int64_t>(u) + 0x10000) >> 16), 0, max_x);
            y0 = clamp(v >> 16, 0, max_y);
            y1 = clamp(static_cast<int32_t>((static_cast<int64_t>(v) + 0x10000) >> 16), 0, max_y);
        }
        // The weights are bits 8 to 15 of the 16.16 coordinates, from 0 to 255.
        const uint32_t fx = (static_cast<uint32_t>(u) >> 8) & 0xFF, fy = (static_cast<uint32_t>(v) >> 8) & 0xFF;
        const uint32_t* r0 = s.row(y0);
        const uint32_t* r1 = s.row(y1);
        uint32_t top = lerp_pixel(r0[x0], r0[x1], fx);
        uint32_t bottom = lerp_pixel(r1[x0], r1[x1], fx);
        uint32_t sample = lerp_pixel(top, bottom, fy);
        out[x] = r.blend ? lerp_pixel(out[x], sample, sample >> 24) : sample;
        u += span.gradient.u;
        v += span.gradient.v;
    }
}

void scan_triangle(const TriangleRaster& r, const TexturedVertex* v) {
    // A triangle with no height draws nothing.
    if (v[0].y == v[1].y && v[1].y == v[2].y) return;
    const int32_t min_y = std::min(v[0].y, std::min(v[1].y, v[2].y));
    const int top_count = (v[0].y == min_y) + (v[1].y == min_y) + (v[2].y == min_y);
    EdgeWalker left, right;
    int32_t row = 0;
    auto rows_until = [&](int32_t end) {
        for (; row < end; ++row) {
            draw_span(r, row, left, right);
            advance(left);
            advance(right);
        }
    };
    if (top_count == 2) {
        // Flat top: in cyclic order (R, B, L), the left edge runs L to B, the right R to B.
        const int b = v[0].y != min_y ? 0 : (v[1].y != min_y ? 1 : 2);
        const TexturedVertex& B = v[b];
        const TexturedVertex& L = v[(b + 1) % 3];
        const TexturedVertex& R = v[(b + 2) % 3];
        setup(left, L, B, L.y, B.y);
        setup(right, R, B, R.y, B.y);
        row = left.first;
        rows_until(std::min(left.end, right.end));
        return;
    }
    // Topmost T with predecessor P and successor S: left edge T to P, right T to S;
    // the edge that ends first is replaced by the third edge.
    const int t = v[0].y == min_y ? 0 : (v[1].y == min_y ? 1 : 2);
    const TexturedVertex& T = v[t];
    const TexturedVertex& S = v[(t + 1) % 3];
    const TexturedVertex& P = v[(t + 2) % 3];
    setup(left, T, P, T.y, P.y);
    setup(right, T, S, T.y, S.y);
    row = left.first;
    rows_until(std::min(left.end, right.end));
    // The edge that ends first gives way to the third edge, from P to S, and rows continue where
    // they stopped; equal ends mean a flat bottom with nothing left.
    if (left.end < right.end) {
        setup(left, P, S, P.y, S.y);
        rows_until(right.end);
    } else if (right.end < left.end) {
        setup(right, S, P, S.y, P.y);
        rows_until(left.end);
    }
}

// The largest 2^k - 1 below size, for k up to 16: a size of 100 gives 63, 64 gives 63, and 1 gives
// 0.
int32_t wrap_mask(int size) {
    int32_t m = 0;
    for (int k = 1; k <= 16; ++k) {
        int32_t candidate = (1 << k) - 1;
        if (candidate < size) m = candidate;
    }
    return m;
}

int32_t to_fixed8(double v) {
    v *= 256.0;
    // Converts pixels to 24.8 and clamps to plus or minus 2^30; NaN fails this test and takes the
    // lower bound.
    if (!(v > -kCoordinateLimit)) v = -kCoordinateLimit;  // NaN too
    if (v > kCoordinateLimit) v = kCoordinateLimit;
    return static_cast<int32_t>(v);
}

}  // namespace

void blit_triangle_clipped(const plat::PixelBuffer& dest, const plat::PixelBuffer& src, int32_t x0, int32_t y0,
                           int32_t x1, int32_t y1, const TexturedVertex vertices[3], bool wrap, bool blend) {
    if (dest.empty() || src.empty()) return;
    TexturedVertex list[3 * kMaxTriangles];
    for (int i = 0; i < 3; ++i) {
        list[i] = vertices[i];
        list[i].outcode = outcode(list[i], x0, y0, x1, y1);
    }
    int n = 1;
    int t = 0;
    int guard = 0;
    // Each pass drops the triangle at t, accepts it, or clips it at one boundary and looks again;
    // the guard stops after 1000 passes.
    while (t < n && ++guard < 1000) {
        TexturedVertex* v = list + 3 * t;
        // A bit set in all three outcodes puts the triangle wholly beyond one boundary; the last
        // triangle in the list takes its place.
        if (v[0].outcode & v[1].outcode & v[2].outcode) {
            --n;
            for (int i = 0; i < 3; ++i) v[i] = list[3 * n + i];
            continue;
        }
        int32_t o = v[0].outcode | v[1].outcode | v[2].outcode;
        if (o == 0) {
            ++t;
            continue;
        }
        // o & -o picks the lowest outside bit, so boundaries are cut in the order left, right,
        // top, bottom.
        n = clip_one(list, t, n, o & -o, x0, y0, x1, y1);
    }
    // Only triangles before t were found inside; any not yet accepted when the guard stops are
    // left out.
    n = t;  // only triangles found inside are drawn
    for (int i = 0; i < 3 * n; ++i) {
        // Turns 24.8 positions into the 16.16 that setup expects; the shift is done on the
        // unsigned value so negative coordinates shift too.
        list[i].x = static_cast<int32_t>(static_cast<uint32_t>(list[i].x) << 8);
        list[i].y = static_cast<int32_t>(static_cast<uint32_t>(list[i].y) << 8);
    }
    TriangleRaster r{&dest, &src, wrap_mask(src.width), wrap_mask(src.height), wrap, blend};
    for (int i = 0; i < n; ++i) scan_triangle(r, list + 3 * i);
}

void blit_triangle(const plat::PixelBuffer& dest, const plat::PixelBuffer& src, const TexturedVertex vertices[3],
                   bool wrap, bool blend) {
    // The whole destination is the clip rectangle, in 24.8 units.
    blit_triangle_clipped(dest, src, 0, 0, dest.width * 256, dest.height * 256, vertices, wrap, blend);
}

void blit_rotated(const plat::PixelBuffer& dest, const plat::PixelBuffer& src, liba::Point dp, liba::Point tl,
                  liba::Point br, liba::Point sp, double angle, bool wrap, bool blend) {
    if (dest.empty() || src.empty()) return;
    const double c = std::cos(angle), s = std::sin(angle);
    auto vertex = [&](int sx, int sy) {
        double dx = static_cast<double>(sx) - sp.x, dy = static_cast<double>(sy) - sp.y;
        TexturedVertex v;
        v.x = to_fixed8(dx * c - dy * s + dp.x);
        v.y = to_fixed8(dx * s + dy * c + dp.y);
        v.u = static_cast<int32_t>(static_cast<uint32_t>(sx) << 16);
        v.v = static_cast<int32_t>(static_cast<uint32_t>(sy) << 16);
        return v;
    };
    // The rectangle from tl to br splits along the TR to BL diagonal into two triangles with the
    // same vertex order.
    TexturedVertex TL = vertex(tl.x, tl.y), TR = vertex(br.x, tl.y), BL = vertex(tl.x, br.y), BR = vertex(br.x, br.y);
    TexturedVertex first[3] = {TL, TR, BL};
    TexturedVertex second[3] = {BL, TR, BR};
    blit_triangle(dest, src, first, wrap, blend);
    blit_triangle(dest, src, second, wrap, blend);
}

}  // namespace skinner
