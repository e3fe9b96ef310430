/*
 * RefPicture holds one COLORREF per pixel in rows padded to a whole number of four pixels, and
 * RefRaster writes into a RefPicture it borrows by reference, so the picture must outlive the
 * raster. Every write goes through put_pixel, which accepts any column below the stride, so
 * padding columns are painted just as the plug-in paints them. Set pen and fill before drawing:
 * fill_polygon draws each span with draw_line after briefly swapping the pen for the fill colour.
 */
#pragma once
// The rasteriser's loops written out plainly, with no clipping beyond the
// per-pixel bounds test: every pixel of every shape is visited. The tests
// hold the clipped rasteriser of the plug-in against it.
#include <algorithm>
#include <cstdint>
#include <list>
#include <vector>

#include "plugins/qzr/projection.h"

namespace qzr_test {

struct RefPicture {
    // Width 97 gives stride (97 + 3) / 4 * 4 = 100.
    int width = 0, height = 0, stride = 0;  // stride: pixels per row (width raised to a multiple of 4)
    std::vector<uint32_t> px;               // COLORREF per pixel, row 0 = top
    RefPicture(int w, int h, uint32_t background) : width(w), height(h), stride((w + 3) / 4 * 4) {
        px.assign(static_cast<size_t>(stride) * h, background);
    }
    // No bounds check: x must lie in [0, stride) and y in [0, height).
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * stride + x]; }
};

class RefRaster {
public:
    explicit RefRaster(RefPicture& p) : pic_(p) {}
    uint32_t pen = 0, fill = 0;

    // The test is against stride, not width, so with width 30 and stride 32 a pixel at x = 31 is
    // still written.
    void put_pixel(int64_t x, int64_t y, uint32_t c) {
        if (x >= 0 && x < pic_.stride && y >= 0 && y < pic_.height)
            pic_.px[static_cast<size_t>(y * pic_.stride + x)] = c;
    }

    void draw_line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int thickness) {
        // R and B are the width and height themselves, so a line may reach column x = width, a
        // padding column.
        const int64_t L = 0, T = 0, R = pic_.width, B = pic_.height;
        if ((x1 < L && x2 < L) || (x1 > R && x2 > R) || (y1 < T && y2 < T) || (y1 > B && y2 > B)) return;
        // Only the start is raised and the end lowered, so a left-to-right line is cut; a
        // right-to-left one stays whole and put_pixel drops its outside pixels. Example: -100..500
        // on width 238 becomes 0..238, and all of 0..238 lands because the stride is 240.
        if (y1 == y2) {
            x1 = std::max(x1, L);
            x2 = std::min(x2, R);
        } else if (x1 == x2) {
            y1 = std::max(y1, T);
            y2 = std::min(y2, B);
        }
        int64_t sx = 1, sy = 1, dx = x2 - x1, dy = y2 - y1;
        if (dx < 0) {
            sx = -1;
            dx = -dx;
        }
        if (dy < 0) {
            sy = -1;
            dy = -dy;
        }
        // Ties go x-major.
        const bool ymajor = dy > dx;
        const int64_t major = ymajor ? dy : dx, minor = ymajor ? dx : dy;
        // Bresenham: each step adds 2 * minor and a positive error moves the minor axis. For
        // (2,3)-(8,9), error -6 becomes 6, so y steps and the error returns to -6: a diagonal step
        // every pixel.
        int64_t error = -major, x = x1, y = y1;
        for (int64_t i = 0; i <= major; ++i) {
            int64_t px = x, py = y;
            // Thickness grows across the major axis in the sy or sx direction; a horizontal line
            // has sy = 1 and grows downwards, and thickness 0 lays nothing.
            for (int t = 0; t < thickness; ++t) {
                put_pixel(px, py, pen);
                if (ymajor)
                    px += sx;
                else
                    py += sy;
            }
            error += 2 * minor;
            if (error > 0) {
                if (ymajor)
                    x += sx;
                else
                    y += sy;
                error -= 2 * major;
            }
            if (ymajor)
                y += sy;
            else
                x += sx;
        }
    }

    void fill_polygon(const std::vector<qzr::PixelPoint>& p) {
        const int count = static_cast<int>(p.size());
        if (count < 1) return;
        int64_t minx = p[0].x, maxx = p[0].x, miny = p[0].y, maxy = p[0].y;
        for (auto& q : p) {
            minx = std::min<int64_t>(minx, q.x);
            maxx = std::max<int64_t>(maxx, q.x);
            miny = std::min<int64_t>(miny, q.y);
            maxy = std::max<int64_t>(maxy, q.y);
        }
        // A box touching the view only at x = 0 or y = 0, or of no width or height, fills nothing.
        if (maxx <= 0 || minx >= pic_.width || maxy <= 0 || miny >= pic_.height || minx == maxx || miny == maxy) return;
        if (count < 3) return;
        // Per edge: x is the crossing on the current row, step and add are the whole and remainder
        // parts of the x change per row, sub is the row count dy, rows counts down the rows left.
        struct E {
            int64_t x, top, step, sign, error, add, sub, rows;
        };
        std::list<E> pending, active;
        for (int i = 0; i < count; ++i) {
            qzr::PixelPoint a = p[i], b = p[i == 0 ? count - 1 : i - 1];
            if (a.y == b.y) continue;
            if (a.y > b.y) std::swap(a, b);
            int64_t dy = int64_t{b.y} - a.y, dx = int64_t{b.x} - a.x, adx = dx < 0 ? -dx : dx;
            // Edge (10,10)-(0,20) gets step 0, add 10 and error -9; each row the error reaches 1,
            // so x drops by one and the error returns to -9.
            E e{a.x, a.y, 0, dx > 0 ? 1 : -1, dx < 0 ? 1 - dy : 0, 0, dy, dy};
            if (dy >= adx) {
                e.step = 0;
                e.add = adx;
            } else {
                e.step = e.sign * (adx / dy);
                e.add = adx % dy;
            }
            auto it = pending.begin();
            while (it != pending.end() && (it->top < e.top || (it->top == e.top && it->x <= e.x))) ++it;
            pending.insert(it, e);
        }
        if (pending.empty()) return;
        int64_t y = pending.front().top;
        // Spans are drawn with draw_line, which uses pen.
        const uint32_t saved = pen;
        while (!pending.empty() || !active.empty()) {
            while (!pending.empty() && pending.front().top == y) {
                E e = pending.front();
                pending.pop_front();
                auto it = active.begin();
                while (it != active.end() && it->x < e.x) ++it;
                active.insert(it, e);
            }
            // Active edges are paired first with second, third with fourth (even-odd), so a star's
            // inner pentagon stays empty. The span stops one pixel before the right edge: on the
            // apex row both edges sit at x = 10 and nothing is drawn.
            for (auto a = active.begin(); a != active.end();) {
                auto b = std::next(a);
                if (b == active.end()) break;
                int64_t xa = a->x, xe = b->x - 1;
                // Spans are clamped to [0, width], the width column being padding.
                if (xe >= xa && !(xe < 0) && !(xa > pic_.width)) {
                    xa = std::max<int64_t>(xa, 0);
                    xe = std::min<int64_t>(xe, pic_.width);
                    pen = fill;
                    draw_line(xa, y, xe, y, 1);
                    pen = saved;
                }
                a = std::next(b);
            }
            for (auto it = active.begin(); it != active.end();) {
                // An edge is active for dy rows, top through top + dy - 1, so the bottom row of a
                // shape is never filled.
                if (--it->rows == 0) {
                    it = active.erase(it);
                    continue;
                }
                it->x += it->step;
                it->error += it->add;
                if (it->error > 0) {
                    it->x += it->sign;
                    it->error -= it->sub;
                }
                ++it;
            }
            // Crossing edges can leave active out of x order; this bubble sort restores it before
            // the next row.
            for (bool swapped = true; swapped;) {
                swapped = false;
                for (auto it = active.begin(); it != active.end() && std::next(it) != active.end(); ++it) {
                    auto n = std::next(it);
                    if (it->x > n->x) {
                        std::swap(*it, *n);
                        swapped = true;
                    }
                }
            }
            ++y;
        }
    }

private:
    RefPicture& pic_;
};

}  // namespace qzr_test
