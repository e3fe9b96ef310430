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

// The frame grid of a layer, in layer pixels.
struct ce_paint::bitmap_list::grid {
    long long width = 0, height = 0;              // the layer's picture
    long long frame_width = 0, frame_height = 0;  // one frame
    long long columns = 0, rows = 0;              // frames a row; whole rows of frames

    explicit grid(layer& l) {
        const layer::header& h = *l.get_header();
        width = h.get_width_layer_image();
        height = h.get_height_layer_image();
        frame_width = h.get_size_latitude_frame();
        frame_height = h.get_size_longitude_frame();
        columns = h.get_count_latitude_frames();
        if (columns > 0) rows = static_cast<long long>(l.get_frames().size()) / columns;
    }
    // Whether the frames can be walked at all.
    bool walkable() const { return frame_width > 0 && frame_height > 0 && columns > 0; }
    // The frame whose top-left layer pixel is (x, y).
    int index_at(long long x, long long y) const {
        return static_cast<int>((y / frame_height) * columns + x / frame_width);
    }
};

// The frames a view shows: from the first column and row on, how many of
// each, the layer pixel at the view's corner within the first frame, and
// where the view lies on the screen.
struct ce_paint::bitmap_list::frame_range {
    long long column = 0, row = 0;
    long long columns = 0, rows = 0;
    plat::Point offset;
    plat::Rect screen;
};

bool ce_paint::bitmap_list::update(layer* l, const plat::Point* origin, const plat::Point* pos, const plat::Size* size,
                                   double* scale) {
    if (!l) return fail();
    const grid g(*l);
    if (origin && (origin->x > g.width || origin->y > g.height)) return fail();
    // A layer whose grid cannot be walked shows nothing.
    if (!g.walkable()) return fail();

    plat::Point view_origin = origin ? *origin : origin_;
    plat::Size view_size = size ? *size : plat::Size{rect_.width(), rect_.height()};
    plat::Point view_pos = pos ? *pos : plat::Point{rect_.left, rect_.top};
    const double k = scale && std::isfinite(*scale) && *scale > 0 ? *scale : scale_;
    scale_ = k;
    if (!cut_to_layer(g, view_origin, view_size, view_pos, k)) return fail();
    const frame_range shown = frames_in_view(g, view_origin, view_size, view_pos, k);
    rect_ = shown.screen;

    const plat::Rect old = covered_;
    covered_ = plat::Rect{clamp_i32(shown.column * g.frame_width), clamp_i32(shown.row * g.frame_height),
                          clamp_i32((shown.column + shown.columns) * g.frame_width),
                          clamp_i32((shown.row + shown.rows) * g.frame_height)};
    size_t placed = 0;
    if (!place_frames(l, g, shown, old, k, placed)) return fail();
    hand_over_frames_from(placed, l, g);
    origin_ = view_origin;
    return true;
}

bool ce_paint::bitmap_list::cut_to_layer(const grid& g, plat::Point& view_origin, plat::Size& view_size,
                                         plat::Point& view_pos, double k) {
    // The part of the view left of or above the layer is cut off, and so is
    // the part right of or below it.
    if (!cut_before(view_origin.x, view_size.cx, view_pos.x, k) ||
        !cut_before(view_origin.y, view_size.cy, view_pos.y, k))
        return false;
    if (view_origin.x + trunc_i32(view_size.cx / k) > g.width) view_size.cx = trunc_i32((g.width - view_origin.x) * k);
    if (view_origin.y + trunc_i32(view_size.cy / k) > g.height)
        view_size.cy = trunc_i32((g.height - view_origin.y) * k);
    return true;
}

ce_paint::bitmap_list::frame_range ce_paint::bitmap_list::frames_in_view(const grid& g, const plat::Point& view_origin,
                                                                         const plat::Size& view_size,
                                                                         const plat::Point& view_pos, double k) {
    frame_range shown;
    shown.column = view_origin.x / g.frame_width;
    shown.row = view_origin.y / g.frame_height;
    shown.offset = plat::Point{static_cast<int>(view_origin.x - shown.column * g.frame_width),
                               static_cast<int>(view_origin.y - shown.row * g.frame_height)};
    const int left = place(view_pos.x, shown.offset.x, k), top = place(view_pos.y, shown.offset.y, k);
    shown.screen = plat::Rect{left, top, clamp_i32(static_cast<long long>(left) + view_size.cx),
                              clamp_i32(static_cast<long long>(top) + view_size.cy)};

    // The first frame shows (frame width - offset) k screen pixels, every
    // further one frame width k.
    auto count = [](double c) { return c > 0 ? static_cast<long long>(std::min(c, 1e9)) : 0LL; };
    const long long columns =
        count(std::ceil((view_size.cx - (g.frame_width - shown.offset.x) * k) / (g.frame_width * k)) + 1);
    const long long rows =
        count(std::ceil((view_size.cy - (g.frame_height - shown.offset.y) * k) / (g.frame_height * k)) + 1);
    // Never more than the grid holds from the first frame on: a walk past the
    // last column would wrap into the next row.
    shown.columns = std::clamp(g.columns - shown.column, 0LL, columns);
    shown.rows = std::clamp(g.rows - shown.row, 0LL, rows);
    return shown;
}

bool ce_paint::bitmap_list::place_frames(layer* l, const grid& g, const frame_range& shown, const plat::Rect& old,
                                         double k, size_t& placed) {
    layer::frame_iterator it = (*l)[static_cast<unsigned>(covered_.left)][static_cast<unsigned>(covered_.top)];
    if (it == l->end()) return true;
    const long long old_columns = old.empty() ? 0 : old.width() / g.frame_width;
    const plat::Point limit{rect_.right, rect_.bottom};
    plat::Point at{rect_.left, rect_.top};  // the screen place of the next frame
    plat::Point offset = shown.offset;
    size_t inserted = 0;
    for (long long row = 0; row < shown.rows; ++row) {
        int last_height = 0;
        for (long long column = 0; column < shown.columns && *it; ++column) {
            const long long x = covered_.left + column * g.frame_width, y = covered_.top + row * g.frame_height;
            bitmap* b = nullptr;
            if (x >= old.left && x < old.right && y >= old.top && y < old.bottom) {
                // Shown before: at its place in the old row-major order,
                // behind the bitmaps inserted so far.
                const size_t was = static_cast<size_t>(((y - old.top) / g.frame_height) * old_columns +
                                                       (x - old.left) / g.frame_width);
                b = move_shown_frame(inserted + was, placed);
                if (!b) return false;
                b->update(&at, &limit, &offset, k);
            } else {
                std::unique_ptr<bitmap> made = frame_bitmap(l, it, at, limit, offset, k);
                if (!made || !insert(static_cast<unsigned>(placed), made.get(), 1)) return false;
                b = made.release();  // the list owns it now
                ++inserted;
            }
            at.x = clamp_i32(static_cast<long long>(at.x) + b->get_rect().width());
            last_height = b->get_rect().height();
            offset.x = 0;
            ++placed;
            ++it;
        }
        offset = plat::Point{shown.offset.x, 0};
        at.y = clamp_i32(static_cast<long long>(at.y) + last_height);
        at.x = rect_.left;
        it -= static_cast<int>(shown.columns);
        it.bottom();
    }
    return true;
}

ce_paint::bitmap* ce_paint::bitmap_list::move_shown_frame(size_t from, size_t to) {
    if (from >= objects_.size()) return nullptr;
    std::swap(objects_[from], objects_[to]);
    if (!objects_[to]->is_kind_of(&bitmap::classbitmap)) return nullptr;
    return static_cast<bitmap*>(objects_[to]);
}

std::unique_ptr<ce_paint::bitmap> ce_paint::bitmap_list::frame_bitmap(layer* l, const layer::frame_iterator& it,
                                                                      const plat::Point& at, const plat::Point& limit,
                                                                      const plat::Point& offset, double k) {
    // A frame the keeper still holds is placed, not decoded.
    std::unique_ptr<bitmap> made = keeper_ ? keeper_->take(l, it.index()) : nullptr;
    if (made)
        made->update(&at, &limit, &offset, k);
    else
        made.reset(new (std::nothrow) bitmap(it, &at, &limit, &offset, k));
    return made;
}

void ce_paint::bitmap_list::hand_over_frames_from(size_t first, layer* l, const grid& g) {
    // What the view no longer shows goes to the keeper, or is destroyed.
    while (objects_.size() > first) {
        std::unique_ptr<paint_object> gone(objects_.back());
        objects_.pop_back();
        if (keeper_ && gone && gone->is_kind_of(&bitmap::classbitmap)) {
            std::unique_ptr<bitmap> frame(static_cast<bitmap*>(gone.release()));
            const plat::Rect& source = frame->get_source_rect();
            const int index = g.index_at(source.left, source.top);
            keeper_->keep(l, index, std::move(frame));
        }
    }
}

}  // namespace telka_tech::slategfx
