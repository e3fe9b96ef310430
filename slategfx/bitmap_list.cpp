// ce_paint::bitmap_list: the tile selection with reuse of decoded frames.
#include "slategfx/bitmap_list.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "slategfx/numeric.h"

namespace telka_tech::slategfx {

using detail::clamp_i32;
using detail::trunc_i32;

namespace {

// On one axis: a view whose origin o lies before the layer (o < 0) loses the
// screen pixels in front of it; false when nothing of the view is left.
bool cut_before(int& o, int& size, int& pos, double k) {
    if (o >= 0) return true;
    const double t = o * k;
    if (size + t <= 0) return false;
    pos = clamp_i32(static_cast<long long>(pos) - trunc_i32(t));
    size = clamp_i32(static_cast<long long>(size) + trunc_i32(t));
    o = 0;
    return true;
}

// On one axis: the screen start of a view placed at p; a negative p moves the
// first frame's offset q on instead.
int place(int p, int& q, double k) {
    if (p >= 0) return p;
    q = clamp_i32(static_cast<long long>(q) - trunc_i32(p / k));
    return 0;
}

}  // namespace

SLATEGFX_IMPLEMENT_DYNAMIC(ce_paint::bitmap_list, bitmap_list, "ce_paint::bitmap_list",
                           paint::paint_object_list::classpaint_object_list)

ce_paint::bitmap_list::keeper::~keeper() = default;

ce_paint::bitmap_list::bitmap_list() = default;

ce_paint::bitmap_list::bitmap_list(layer* l, const plat::Point& origin, const plat::Point* pos, const plat::Size& size,
                                   double scale) {
    bitmap_list::create(l, origin, pos, size, scale);
}

ce_paint::bitmap_list::bitmap_list(layer* l, const plat::Point& origin, const plat::Rect& rect, double scale) {
    const plat::Point pos{rect.left, rect.top};
    bitmap_list::create(l, origin, &pos, plat::Size{rect.width(), rect.height()}, scale);
}

ce_paint::bitmap_list::~bitmap_list() { bitmap_list::clear(); }

bool ce_paint::bitmap_list::clear() {
    covered_ = plat::Rect{};
    return paint_object_list::clear();
}

bool ce_paint::bitmap_list::fail() {
    clear();
    return false;
}

bool ce_paint::bitmap_list::create(layer* l, const plat::Point& origin, const plat::Point* pos, const plat::Size& size,
                                   double scale) {
    clear();
    return update(l, &origin, pos, &size, &scale);
}

bool ce_paint::bitmap_list::update(layer* l, const plat::Point* origin, const plat::Rect* rect, double* scale) {
    if (!rect) return update(l, origin, nullptr, nullptr, scale);
    const plat::Point pos{rect->left, rect->top};
    const plat::Size size{rect->width(), rect->height()};
    return update(l, origin, &pos, &size, scale);
}

bool ce_paint::bitmap_list::update(layer* l, const plat::Point* origin, const plat::Point* pos, const plat::Size* size,
                                   double* scale) {
    if (!l) return fail();
    const layer::header& h = *l->get_header();
    const long long W = h.get_width_layer_image(), H = h.get_height_layer_image();
    const long long FW = h.get_size_latitude_frame(), FH = h.get_size_longitude_frame();
    const long long C = h.get_count_latitude_frames();
    if (origin && (origin->x > W || origin->y > H)) return fail();
    // A layer whose grid cannot be walked shows nothing.
    if (FW <= 0 || FH <= 0 || C <= 0) return fail();
    const long long frames = l->get_frames().size();
    const long long R = frames / C;

    plat::Point O = origin ? *origin : origin_;
    plat::Size S = size ? *size : plat::Size{rect_.width(), rect_.height()};
    plat::Point P = pos ? *pos : plat::Point{rect_.left, rect_.top};
    const double k = scale && std::isfinite(*scale) && *scale > 0 ? *scale : scale_;
    scale_ = k;

    // The part of the view left of or above the layer is cut off, and so is
    // the part right of or below it.
    if (!cut_before(O.x, S.cx, P.x, k) || !cut_before(O.y, S.cy, P.y, k)) return fail();
    if (O.x + trunc_i32(S.cx / k) > W) S.cx = trunc_i32((W - O.x) * k);
    if (O.y + trunc_i32(S.cy / k) > H) S.cy = trunc_i32((H - O.y) * k);

    const long long col0 = O.x / FW, row0 = O.y / FH;
    plat::Point Q{static_cast<int>(O.x - col0 * FW), static_cast<int>(O.y - row0 * FH)};
    const int left = place(P.x, Q.x, k), top = place(P.y, Q.y, k);
    rect_ = plat::Rect{left, top, clamp_i32(static_cast<long long>(left) + S.cx),
                       clamp_i32(static_cast<long long>(top) + S.cy)};

    // The first frame shows (FW - Q.x) k screen pixels, every further one FW k.
    auto count = [](double c) { return c > 0 ? static_cast<long long>(std::min(c, 1e9)) : 0LL; };
    long long ncols = count(std::ceil((S.cx - (FW - Q.x) * k) / (FW * k)) + 1);
    long long nrows = count(std::ceil((S.cy - (FH - Q.y) * k) / (FH * k)) + 1);
    // Never more than the grid holds from the first frame on: a walk past the
    // last column would wrap into the next row.
    ncols = std::clamp(C - col0, 0LL, ncols);
    nrows = std::clamp(R - row0, 0LL, nrows);

    const plat::Rect old = covered_;
    covered_ = plat::Rect{clamp_i32(col0 * FW), clamp_i32(row0 * FH), clamp_i32((col0 + ncols) * FW),
                          clamp_i32((row0 + nrows) * FH)};
    const long long old_columns = old.empty() ? 0 : old.width() / FW;

    layer::frame_iterator it = (*l)[static_cast<unsigned>(covered_.left)][static_cast<unsigned>(covered_.top)];
    const plat::Point limit{rect_.right, rect_.bottom};
    plat::Point D{rect_.left, rect_.top};
    plat::Point offset = Q;
    size_t i = 0, inserted = 0;
    if (it != l->end()) {
        for (long long r = 0; r < nrows; ++r) {
            int last_height = 0;
            for (long long j = 0; j < ncols && *it; ++j) {
                const long long x = covered_.left + j * FW, y = covered_.top + r * FH;
                bitmap* b = nullptr;
                if (x >= old.left && x < old.right && y >= old.top && y < old.bottom) {
                    // Shown before: at its place in the old row-major order,
                    // behind the bitmaps inserted so far.
                    const size_t p = static_cast<size_t>(((y - old.top) / FH) * old_columns + (x - old.left) / FW);
                    const size_t at = inserted + p;
                    if (at >= objects_.size()) return fail();
                    std::swap(objects_[at], objects_[i]);
                    if (!objects_[i]->is_kind_of(&bitmap::classbitmap)) return fail();
                    b = static_cast<bitmap*>(objects_[i]);
                    b->update(&D, &limit, &offset, k);
                } else {
                    // A frame the keeper still holds is placed, not decoded.
                    std::unique_ptr<bitmap> made(keeper_ ? keeper_->take(l, it.index()) : nullptr);
                    if (made)
                        made->update(&D, &limit, &offset, k);
                    else
                        made.reset(new (std::nothrow) bitmap(it, &D, &limit, &offset, k));
                    if (!made || !insert(static_cast<unsigned>(i), made.get(), 1)) return fail();
                    b = made.release();
                    ++inserted;
                }
                D.x = clamp_i32(static_cast<long long>(D.x) + b->get_rect().width());
                last_height = b->get_rect().height();
                offset.x = 0;
                ++i;
                ++it;
            }
            offset = plat::Point{Q.x, 0};
            D.y = clamp_i32(static_cast<long long>(D.y) + last_height);
            D.x = rect_.left;
            it -= static_cast<int>(ncols);
            it.bottom();
        }
    }
    // What the view no longer shows goes to the keeper, or is destroyed.
    while (objects_.size() > i) {
        paint_object* gone = objects_.back();
        objects_.pop_back();
        if (keeper_ && gone && gone->is_kind_of(&bitmap::classbitmap)) {
            const plat::Rect& s = static_cast<bitmap*>(gone)->get_source_rect();
            keeper_->keep(l, static_cast<int>((s.top / FH) * C + s.left / FW), static_cast<bitmap*>(gone));
        } else {
            delete gone;
        }
    }
    origin_ = O;
    return true;
}

}  // namespace telka_tech::slategfx
