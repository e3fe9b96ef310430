// The software rasteriser: pixels, lines, circles, icons and polygon fills.
//
// Lines are Bresenham walks (error starting at -major, a minor step when it
// rises strictly above 0) and fills step their edges with exact integer
// fractions. Both are clipped in closed form, so a walk starts at the first
// pixel that can land in the picture and stops after the last one:
//  - pixel i of a line lies at major + i and minor + m(i) steps, with
//    m(i) = floor((2 minor i + major - 1) / (2 major));
//  - on scan line top + k an edge lies at xt + ceil(k dx / dy).
// The pixels written are the same as those of a walk over the whole shape.
#include <algorithm>
#include <cstring>

#include "plugins/qzr/canvas.h"

namespace qzr {

namespace {

using i128 = __int128;

i128 floor_div(i128 a, i128 b) {  // b > 0
    i128 q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}

i128 ceil_div(i128 a, i128 b) {  // b > 0
    i128 q = a / b;
    if (a % b != 0 && a > 0) ++q;
    return q;
}

}  // namespace

void CVCanvas::put(int64_t x, int64_t y, COLORREF colour) {
    if (x < 0 || y < 0 || x >= columns_ || y >= height_) return;
    uint8_t* p = bits_ + static_cast<ptrdiff_t>(height_ - 1 - y) * pitch_ + 3 * static_cast<ptrdiff_t>(x);
    p[0] = static_cast<uint8_t>(colour >> 16);
    p[1] = static_cast<uint8_t>(colour >> 8);
    p[2] = static_cast<uint8_t>(colour);
}

void CVCanvas::span(int32_t y, int32_t x0, int32_t x1, COLORREF colour) {
    if (x1 < x0) return;
    uint8_t* p = bits_ + static_cast<ptrdiff_t>(height_ - 1 - y) * pitch_ + 3 * static_cast<ptrdiff_t>(x0);
    const uint8_t b = static_cast<uint8_t>(colour >> 16), g = static_cast<uint8_t>(colour >> 8),
                  r = static_cast<uint8_t>(colour);
    if (b == g && g == r) {
        std::memset(p, b, 3 * static_cast<size_t>(x1 - x0 + 1));
        return;
    }
    for (int32_t x = x0; x <= x1; ++x, p += 3) {
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
}

void CVCanvas::put_pixel(int32_t x, int32_t y, COLORREF colour) {
    if (bits_) put(x, y, colour);
}

void CVCanvas::draw_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t thickness) {
    if (!bits_) return;
    const int32_t L = view_.left, T = view_.top, R = view_.right, B = view_.bottom;
    // A segment wholly beyond one edge is skipped (right and bottom count as inside).
    if ((x1 < L && x2 < L) || (x1 > R && x2 > R) || (y1 < T && y2 < T) || (y1 > B && y2 > B)) return;
    // Horizontal and vertical segments have their second end pulled in first.
    if (y1 == y2) {
        x1 = std::max(x1, L);
        x2 = std::min(x2, R);
    } else if (x1 == x2) {
        y1 = std::max(y1, T);
        y2 = std::min(y2, B);
    }
    if (thickness <= 0) return;

    int64_t dx = static_cast<int64_t>(x2) - x1, dy = static_cast<int64_t>(y2) - y1;
    int sx = 1, sy = 1;
    if (dx < 0) {
        sx = -1;
        dx = -dx;
    }
    if (dy < 0) {
        sy = -1;
        dy = -dy;
    }
    const bool y_major = dy > dx;
    const int64_t major = y_major ? dy : dx, minor = y_major ? dx : dy;
    const int64_t p1 = y_major ? y1 : x1, q1 = y_major ? x1 : y1;
    const int sp = y_major ? sy : sx, sq = y_major ? sx : sy;
    const int64_t p_limit = y_major ? height_ : columns_;  // major coordinate must lie in [0, p_limit)
    const int64_t q_limit = y_major ? columns_ : height_;
    const int64_t th = thickness;

    // Pixels i = 0 .. major; keep those whose major coordinate is inside.
    i128 i0 = 0, i1 = major;
    if (sp > 0) {
        i0 = std::max<i128>(i0, -p1);
        i1 = std::min<i128>(i1, p_limit - 1 - p1);
    } else {
        i0 = std::max<i128>(i0, p1 - (p_limit - 1));
        i1 = std::min<i128>(i1, p1);
    }
    // And those whose run of thickness pixels along the minor axis meets the
    // picture: minor steps m(i) within [m_lo, m_hi].
    i128 m_lo, m_hi;
    if (sq > 0) {
        m_lo = -(th - 1) - q1;
        m_hi = q_limit - 1 - q1;
    } else {
        m_lo = q1 - (q_limit + th - 2);
        m_hi = q1;
    }
    if (minor == 0) {
        if (m_lo > 0 || m_hi < 0) return;
    } else {
        i0 = std::max(i0, ceil_div(2 * i128(major) * m_lo - major + 1, 2 * i128(minor)));
        i1 = std::min(i1, floor_div(2 * i128(major) * m_hi + major, 2 * i128(minor)));
    }
    if (i0 > i1) return;

    // Start the walk at pixel i0 with its step count and error term.
    int64_t m = major == 0 ? 0 : static_cast<int64_t>(floor_div(2 * i128(minor) * i0 + major - 1, 2 * i128(major)));
    int64_t error = static_cast<int64_t>(-i128(major) + 2 * i128(minor) * i0 - 2 * i128(major) * m);
    int64_t p = p1 + static_cast<int64_t>(i0) * sp;
    int64_t q = q1 + m * sq;
    const COLORREF colour = pen_color_;
    for (i128 i = i0; i <= i1; ++i) {
        for (int64_t t = 0; t < th; ++t) {
            const int64_t qt = q + t * sq;
            if (y_major)
                put(qt, p, colour);
            else
                put(p, qt, colour);
        }
        error += 2 * minor;
        if (error > 0) {
            q += sq;
            error -= 2 * major;
        }
        p += sp;
    }
}

PixelPoint CVCanvas::move_to(int32_t x, int32_t y) {
    PixelPoint previous = current_;
    current_ = {x, y};
    return previous;
}

PixelPoint CVCanvas::line_to(int32_t x, int32_t y, int32_t thickness) {
    draw_line(current_.x, current_.y, x, y, thickness);
    current_ = {x, y};
    return current_;
}

void CVCanvas::draw_circle(int32_t cx, int32_t cy, int32_t r) {
    if (!bits_ || r < 0) return;
    const COLORREF c = pen_color_;
    auto eight = [&](int64_t x, int64_t y) {
        put(cx + x, cy + y, c);
        put(cx + y, cy + x, c);
        put(cx + y, cy - x, c);
        put(cx + x, cy - y, c);
        put(cx - x, cy - y, c);
        put(cx - y, cy - x, c);
        put(cx - y, cy + x, c);
        put(cx - x, cy + y, c);
    };
    int64_t d = 3 - 2 * static_cast<int64_t>(r), x = 0, y = r;
    while (x < y) {
        eight(x, y);
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            d += 4 * (x - y) + 10;
            --y;
        }
        ++x;
    }
    if (x == y) eight(x, y);
}

void CVCanvas::draw_icon(const uint16_t* pixels, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!bits_ || !pixels || w <= 0 || h <= 0) return;
    const int64_t left = static_cast<int64_t>(x) - (w >> 1);
    const int64_t top = static_cast<int64_t>(y) - (h >> 1);
    if (left > width_ || top > height_ || static_cast<int64_t>(x) + (w >> 1) < 0 ||
        static_cast<int64_t>(y) + (h >> 1) < 0)
        return;
    // Only the rows and columns inside the view (right and bottom excluded).
    const int64_t r0 = std::max<int64_t>(0, view_.top - top), r1 = std::min<int64_t>(h, view_.bottom - top);
    const int64_t c0 = std::max<int64_t>(0, view_.left - left), c1 = std::min<int64_t>(w, view_.right - left);
    for (int64_t r = r0; r < r1; ++r)
        for (int64_t c = c0; c < c1; ++c) put(left + c, top + r, rgb565_to_colorref(pixels[r * w + c]));
}

namespace {

// The smallest rectangle holding every point, right and bottom included.
PixelRect bounding_box(const PixelPoint* points, int32_t count) {
    PixelRect box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (int32_t i = 1; i < count; ++i) {
        box.left = std::min(box.left, points[i].x);
        box.right = std::max(box.right, points[i].x);
        box.top = std::min(box.top, points[i].y);
        box.bottom = std::max(box.bottom, points[i].y);
    }
    return box;
}

}  // namespace

bool CVCanvas::edge_left_of(const Edge* a, const Edge* b) { return a->x < b->x; }

void CVCanvas::fill_polygon(const PixelPoint* points, int32_t count) {
    if (!bits_ || !points || count < 1) return;
    const PixelRect box = bounding_box(points, count);
    // The bounding rectangle, right and bottom excluded, must meet the view.
    if (box.right <= view_.left || box.left >= view_.right || box.bottom <= view_.top || box.top >= view_.bottom ||
        box.left == box.right || box.top == box.bottom)
        return;
    if (count < 3) return;

    make_edges(points, count);
    // Scan only the lines of the picture.
    const int64_t y_first = std::max<int64_t>(box.top, 0);
    const int64_t y_last = std::min<int64_t>(static_cast<int64_t>(box.bottom) - 1, height_ - 1);
    size_t next = start_edges_at(y_first);
    const COLORREF colour = fill_color_;
    for (int64_t y = y_first; y <= y_last; ++y) {
        for (; next < edges_.size() && edges_[next].top == y; ++next) {
            Edge* e = &edges_[next];
            active_.insert(std::upper_bound(active_.begin(), active_.end(), e, edge_left_of), e);
        }
        fill_spans(y, colour);
        step_edges();
    }
}

void CVCanvas::make_edges(const PixelPoint* points, int32_t count) {
    edges_.clear();
    edges_.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        PixelPoint a = points[i], b = points[i == 0 ? count - 1 : i - 1];
        if (a.y == b.y) continue;
        if (a.y > b.y) std::swap(a, b);
        const int64_t dy = static_cast<int64_t>(b.y) - a.y, dx = static_cast<int64_t>(b.x) - a.x;
        const int64_t adx = dx < 0 ? -dx : dx;
        Edge e{};
        e.x = a.x;
        e.top = a.y;
        e.rows = dy;
        e.error_sub = dy;
        e.sign = dx > 0 ? 1 : -1;
        e.error = dx < 0 ? 1 - dy : 0;
        if (dy >= adx) {
            e.step = 0;
            e.error_add = adx;
        } else {
            e.step = e.sign * (adx / dy);
            e.error_add = adx % dy;
        }
        edges_.push_back(e);
    }
    std::stable_sort(edges_.begin(), edges_.end(),
                     [](const Edge& a, const Edge& b) { return a.top != b.top ? a.top < b.top : a.x < b.x; });
}

size_t CVCanvas::start_edges_at(int64_t y_first) {
    // An edge met part way down starts at its exact x and error for that line.
    active_.clear();
    size_t next = 0;
    for (; next < edges_.size() && edges_[next].top <= y_first; ++next) {
        Edge& e = edges_[next];
        const int64_t k = y_first - e.top;
        if (k >= e.rows) continue;  // ended above the picture
        if (k > 0) {
            // k lines of stepping at once: x += k step plus one sign per
            // overflow of the error term.
            const i128 overflows = ceil_div(e.error + i128(k) * e.error_add, e.error_sub);
            e.x = static_cast<int64_t>(e.x + i128(k) * e.step + overflows * e.sign);
            e.error = static_cast<int64_t>(e.error + i128(k) * e.error_add - i128(e.error_sub) * overflows);
            e.rows -= k;
        }
        active_.push_back(&e);
    }
    std::stable_sort(active_.begin(), active_.end(), edge_left_of);
    return next;
}

void CVCanvas::fill_spans(int64_t y, COLORREF colour) {
    // Spans between pairs of edges: x = a.x .. b.x - 1, cut to the view and
    // to the picture's row.
    for (size_t i = 0; i + 1 < active_.size(); i += 2) {
        int64_t xa = active_[i]->x, xe = static_cast<int64_t>(active_[i + 1]->x) - 1;
        if (xe < xa || xe < view_.left || xa > view_.right) continue;
        xa = std::max<int64_t>(xa, view_.left);
        xe = std::min<int64_t>({xe, view_.right, static_cast<int64_t>(columns_) - 1});
        if (xa < 0) xa = 0;
        if (xe >= xa) span(static_cast<int32_t>(y), static_cast<int32_t>(xa), static_cast<int32_t>(xe), colour);
    }
}

void CVCanvas::step_edges() {
    // Every edge to the next line; finished edges leave.
    size_t kept = 0;
    for (Edge* e : active_) {
        if (--e->rows == 0) continue;
        e->x += e->step;
        e->error += e->error_add;
        if (e->error > 0) {
            e->x += e->sign;
            e->error -= e->error_sub;
        }
        active_[kept++] = e;
    }
    active_.resize(kept);
    // Nearly sorted: an insertion pass restores the order by x.
    for (size_t i = 1; i < active_.size(); ++i) {
        Edge* e = active_[i];
        size_t j = i;
        while (j > 0 && active_[j - 1]->x > e->x) {
            active_[j] = active_[j - 1];
            --j;
        }
        active_[j] = e;
    }
}

}  // namespace qzr
