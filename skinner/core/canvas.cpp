/*
 * Draws skin pictures on the platform's device contexts. CanvasImpl keeps a stack of clip
 * rectangles and provides masked, stretched and tiled blits plus single-pixel lines and fills. The
 * shared nine_patch routine uses these to draw a picture's corners, edges and centre into any
 * rectangle. Bitmap32 is a 32-bit pixel bitmap that copies a canvas area or renders a picture with
 * alpha through the same nine-patch; HDCSelector selects a bitmap into a new compatible context
 * for the length of a scope. draw_on_opaque and draw_rotated let pixel code draw straight into the
 * canvas bitmap where the clip allows, or else into a snapshot that is copied back.
 */
#include "skinner/core/canvas.h"

#include <algorithm>

#include "base/fatal.h"
#include "base/log.h"
#include "skinner/core/picture.h"
#include "skinner/core/rotate.h"

namespace skinner {

namespace {

// Converts a position and size into a rectangle through make_rect(x, y, width, height).
plat::Rect area(Point position, Point size) { return plat::make_rect(position.x, position.y, size.x, size.y); }

// The common part of two rectangles; an empty one is kept at the
// intersection's top-left (left = right, top = bottom).
plat::Rect clip_intersection(const plat::Rect& a, const plat::Rect& b) {
    // For example, (0,0,10,10) and (20,5,30,15) give left 20 and right 10, so right is moved to
    // 20: an empty rectangle at (20,5).
    plat::Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// The nine-patch of both variants; fill_centre_pixel draws the one-pixel centre.
template <class CentrePixel>
void nine_patch(const BlitContext& c, Point tl, Point br, const Picture& picture, CentrePixel fill_centre_pixel) {
    const Image* image = picture.get_image();
    // The image's scale, or 1 without an image. A border exactly n source pixels wide is one
    // logical pixel and takes the single-pixel paths below.
    const int n = image ? image->scale() : 1;
    const Point p0 = picture.source_top_left(), p1 = picture.inner_top_left(), p2 = picture.inner_bottom_right(),
                p3 = picture.source_bottom_right();
    const int X0 = tl.x, Y0 = tl.y, X1 = br.x, Y1 = br.y;
    // Border widths are the distances between the source rectangle and the inner rectangle on each
    // side.
    int L = p1.x - p0.x, R = p3.x - p2.x, T = p1.y - p0.y, B = p3.y - p2.y;
    // Borders wider than the target are cut down so that the corners never overlap.
    CanvasImpl::shrink_borders(L, R, X1 - X0);
    CanvasImpl::shrink_borders(T, B, Y1 - Y0);

    // The corners are copied one to one from the matching corners of the source; a zero-width side
    // skips its corners.
    if (L > 0 && T > 0) CanvasImpl::transparent_blit(c, X0, Y0, L, T, p0.x, p0.y);
    if (R > 0 && T > 0) CanvasImpl::transparent_blit(c, X1 - R, Y0, R, T, p3.x - R, p0.y);
    if (L > 0 && B > 0) CanvasImpl::transparent_blit(c, X0, Y1 - B, L, B, p0.x, p3.y - B);
    if (R > 0 && B > 0) CanvasImpl::transparent_blit(c, X1 - R, Y1 - B, R, B, p3.x - R, p3.y - B);

    // W and H are the target's centre area; sw and sh are the source's centre size.
    const int W = X1 - X0 - L - R, H = Y1 - Y0 - T - B;
    const int sw = p2.x - p1.x, sh = p2.y - p1.y;
    const bool stretch = picture.get_stretch() != 0;
    auto fill = [&](int x, int y, int w, int h, int sx, int sy, int ssw, int ssh) {
        if (stretch)
            CanvasImpl::stretch_blit(c, x, y, w, h, sx, sy, ssw, ssh);
        else
            CanvasImpl::tile_blit(c, x, y, w, h, sx, sy, ssw, ssh);
    };
    // Left and right edges.
    if (L == n && sh == n) {
        // A one-logical-pixel edge beside a one-pixel centre is drawn as n vertical lines, each
        // repeating one source pixel, instead of tiling or stretching.
        for (int i = 0; i < n; ++i) CanvasImpl::line_of_pixel(c, X0 + i, Y0 + T, H, p0.x, p0.y + T);
    } else {
        fill(X0, Y0 + T, L, H, p0.x, p0.y + T, L, sh);
    }
    if (R == n && sh == n) {
        for (int i = 0; i < n; ++i) CanvasImpl::line_of_pixel(c, X1 - R + i, Y0 + T, H, p3.x - R, p0.y + T);
    } else {
        fill(X1 - R, Y0 + T, R, H, p3.x - R, p0.y + T, R, sh);
    }
    // Top and bottom edges.
    if (sw == n && T == n) {
        // Horizontal edges are filled one device row at a time from the source pixel at the edge's
        // start.
        for (int i = 0; i < n; ++i) CanvasImpl::fill_with_pixel(c, X0 + L, Y0 + i, W, 1, p0.x + L, p0.y);
    } else {
        fill(X0 + L, Y0, W, T, p0.x + L, p0.y, sw, T);
    }
    if (sw == n && B == n) {
        for (int i = 0; i < n; ++i) CanvasImpl::fill_with_pixel(c, X0 + L, Y1 - B + i, W, 1, p0.x + L, p3.y - B);
    } else {
        fill(X0 + L, Y1 - B, W, B, p0.x + L, p3.y - B, sw, B);
    }
    // Centre.
    if (sw == n && sh == n)
        fill_centre_pixel(X0 + L, Y0 + T, W, H, p1.x, p1.y);
    else
        fill(X0 + L, Y0 + T, W, H, p1.x, p1.y, sw, sh);
}

}  // namespace

// Sets the top byte of every pixel to FF and leaves the colour bytes unchanged.
void make_opaque(const plat::PixelBuffer& pixels) {
    for (int y = 0; y < pixels.height; ++y) {
        uint32_t* r = pixels.row(y);
        for (int x = 0; x < pixels.width; ++x) r[x] |= 0xFF000000u;
    }
}

// ---- CanvasImpl -------------------------------------------------------------

CanvasImpl::CanvasImpl(plat::Dc* dc, Point origin, Point size) : dc_(dc) {
    // This first rectangle stays at the bottom of the stack for the canvas's whole life.
    clips_.push_back(area(origin, size));
    apply_clip();
}

CanvasImpl::~CanvasImpl() = default;

void CanvasImpl::apply_clip() {
    // The clip is reset and then intersected, so the context's clip is exactly the top of the
    // stack.
    plat::select_clip_none(dc_);
    plat::intersect_clip_rect(dc_, clips_.back());
}

void CanvasImpl::push_clip(Point position, Point size) {
    // Each pushed clip is intersected with the current one, so nested clips can only shrink; each
    // push needs a matching pop.
    clips_.push_back(clip_intersection(clips_.back(), area(position, size)));
    apply_clip();
}

void CanvasImpl::pop_clip() {
    // The constructor's rectangle is never popped.
    if (clips_.size() > 1) clips_.pop_back();
    apply_clip();
}

void CanvasImpl::fill_rect(Point position, Point size, const Color& color) {
    plat::fill_rect(dc_, area(position, size), color.rgb());
}

void CanvasImpl::set_pixel(Point point, const Color& color) { plat::set_pixel(dc_, point.x, point.y, color.rgb()); }

void CanvasImpl::shrink_borders(int& a, int& b, int len) {
    // For example, a = 10, b = 10, len = 15: excess 5, a becomes 8 and b becomes 7; the odd pixel
    // is taken from b.
    int excess = a + b - len;
    if (excess <= 0) return;
    a -= excess / 2;
    b -= (excess + 1) / 2;
    // If one side goes negative, it gets nothing and the other takes the whole length: a = 10, b =
    // 0, len = 4 gives b = -3, so b = 0 and a = 4.
    if (a < 0) {
        a = 0;
        b = len;
    } else if (b < 0) {
        b = 0;
        a = len;
    }
}

void CanvasImpl::transparent_blit(const BlitContext& c, int x, int y, int w, int h, int sx, int sy) {
    if (c.mask) {
        // ORing the mask and then ANDing the colour bitmap keeps the destination where the mask is
        // black and the colour bitmap white, and gives the colour where the mask is white.
        plat::bit_blt(c.dest, x, y, w, h, c.mask, sx, sy, plat::SRCPAINT);
        plat::bit_blt(c.dest, x, y, w, h, c.color, sx, sy, plat::SRCAND);
    } else {
        plat::bit_blt(c.dest, x, y, w, h, c.color, sx, sy, c.rop);
    }
}

void CanvasImpl::stretch_blit(const BlitContext& c, int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
    // Any empty target or source size draws nothing.
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
    if (c.mask) {
        plat::stretch_blt(c.dest, x, y, w, h, c.mask, sx, sy, sw, sh, plat::SRCPAINT);
        plat::stretch_blt(c.dest, x, y, w, h, c.color, sx, sy, sw, sh, plat::SRCAND);
    } else {
        plat::stretch_blt(c.dest, x, y, w, h, c.color, sx, sy, sw, sh, c.rop);
    }
}

void CanvasImpl::tile_blit(const BlitContext& c, int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
    // Tiles start again at sx, sy. For example, w = 25 and sw = 10 give tiles of 10, 10 and 5, and
    // the last tile shows the left part of the source.
    for (int cx = 0; cx < w; cx += sw) {
        int cw = std::min(sw, w - cx);
        for (int cy = 0; cy < h; cy += sh) {
            int ch = std::min(sh, h - cy);
            transparent_blit(c, x + cx, y + cy, cw, ch, sx, sy);
        }
    }
}

void CanvasImpl::line_of_pixel(const BlitContext& c, int x, int y, int length, int sx, int sy) {
    // A source pixel whose mask is not white is transparent, so no line is drawn for it.
    if (c.mask && plat::get_pixel(c.mask, sx, sy) != 0xFFFFFFu) return;
    plat::Color color = plat::get_pixel(c.color, sx, sy);
    // No line is drawn for a pixel that get_pixel cannot read.
    if (color == plat::CLR_INVALID) return;
    plat::Pen* pen = plat::create_pen(color);
    plat::Pen* old = plat::select_pen(c.dest, pen);
    // A vertical line from y to y + length in the source pixel's colour.
    plat::Point points[2] = {{x, y}, {x, y + length}};
    plat::polyline(c.dest, points, 2);
    // The old pen is put back before the new one is deleted.
    plat::select_pen(c.dest, old);
    plat::delete_object(pen);
}

void CanvasImpl::fill_with_pixel(const BlitContext& c, int x, int y, int w, int h, int sx, int sy) {
    plat::Color mask = c.mask ? plat::get_pixel(c.mask, sx, sy) : plat::CLR_INVALID;
    liba::log_stream() << "ffill: mask_pix=" << static_cast<unsigned>(mask) << "\n";
    // A black mask pixel is transparent, so nothing is filled.
    if (c.mask && mask == 0) return;
    plat::Color color = plat::get_pixel(c.color, sx, sy);
    if (color == plat::CLR_INVALID || w <= 0 || h <= 0) return;
    plat::fill_rect(c.dest, plat::make_rect(x, y, w, h), color);
}

void CanvasImpl::draw_nine_patch(const BlitContext& c, Point tl, Point br, const Picture& picture) {
    nine_patch(c, tl, br, picture,
               [&](int x, int y, int w, int h, int sx, int sy) { fill_with_pixel(c, x, y, w, h, sx, sy); });
}

// ---- HDCSelector ------------------------------------------------------------

HDCSelector::HDCSelector(plat::Dc* like, plat::Bitmap* bitmap) {
    // Without a bitmap, dc_ stays null: nothing is selected and the destructor does nothing.
    if (bitmap == nullptr) return;
    dc_ = plat::create_compatible_dc(like);
    previous_ = dc_ ? plat::select_bitmap(dc_, bitmap) : nullptr;
    // Failing to select the bitmap is a fatal error, not a silent no-op.
    if (previous_ == nullptr || plat::current_bitmap(dc_) != bitmap)
        liba::fatal_error(L"HDCSelector::HDCSelector", L"Failed to select bitmap into context");
}

HDCSelector::~HDCSelector() {
    if (dc_ == nullptr) return;
    // The previous bitmap is reselected before the context is deleted, so the bitmap is left
    // unselected.
    plat::select_bitmap(dc_, previous_);
    plat::delete_dc(dc_);
}

// ---- Bitmap32 -----------------------------------------------------------------

void Bitmap32::create(int width, int height) {
    // A non-positive size or a failed creation leaves bitmap_ null, and the other members are left
    // as they were; every other method then checks bitmap_.
    bitmap_ = width > 0 && height > 0 ? plat::create_dib_section(width, height, 32, true) : nullptr;
    if (bitmap_ == nullptr) return;
    width_ = width;
    height_ = height;
    rows_.resize(static_cast<std::size_t>(height));
    // Pointers to each row are cached for direct pixel access.
    for (int y = 0; y < height; ++y) rows_[static_cast<std::size_t>(y)] = reinterpret_cast<uint32_t*>(bitmap_->row(y));
}

Bitmap32::Bitmap32(Point size) { create(size.x, size.y); }

Bitmap32::Bitmap32(const Canvas& canvas, Point position, Point size) {
    create(size.x, size.y);
    if (bitmap_ == nullptr) return;
    {
        HDCSelector sel(canvas.get_dc(), bitmap_);
        // The selector's block ends before the pixels are touched directly.
        plat::bit_blt(sel.dc(), 0, 0, width_, height_, canvas.get_dc(), position.x, position.y, plat::SRCCOPY);
    }
    // The copied area is made fully opaque.
    make_opaque(pixels());
}

namespace {
int next_power_of_two(int v) {
    int p = 1;
    while (p < v && p < (1 << 30)) p <<= 1;
    return p;
}
}  // namespace

Bitmap32::Bitmap32(const Picture& picture, Point size, bool power_of_two) {
    Point full = size;
    // The bitmap is padded to powers of two while the picture is drawn at its own size;
    // fill_from_picture clears the padding.
    if (power_of_two) full = Point{next_power_of_two(size.x), next_power_of_two(size.y)};
    create(full.x, full.y);
    if (bitmap_ != nullptr) fill_from_picture(picture, size);
}

Bitmap32::Bitmap32(const Picture& picture, bool power_of_two) : Bitmap32(picture, picture.get_size(), power_of_two) {}

Bitmap32::~Bitmap32() {
    rows_.clear();
    if (bitmap_) plat::delete_object(bitmap_);
}

void delete_bitmap32(Bitmap32* bitmap) { delete bitmap; }

plat::PixelBuffer Bitmap32::pixels() const {
    plat::PixelBuffer b;
    if (bitmap_ == nullptr) return b;
    // The buffer starts at the first cached row, and the stride is the row length in bytes divided
    // by the 4 bytes of a pixel.
    b.pixels = rows_[0];
    b.width = width_;
    b.height = height_;
    b.stride = bitmap_->stride_bytes() / 4;
    return b;
}

void Bitmap32::blit_to(const Canvas& canvas, Point position) const {
    if (bitmap_ == nullptr) return;
    HDCSelector sel(canvas.get_dc(), bitmap_);
    // The whole bitmap is copied to the canvas at position.
    plat::bit_blt(canvas.get_dc(), position.x, position.y, width_, height_, sel.dc(), 0, 0, plat::SRCCOPY);
}

void Bitmap32::fill_with_pixel(const BlitContext& c, int x, int y, int w, int h, int sx, int sy) {
    plat::Color color = plat::get_pixel(c.color, sx, sy);
    // Alpha comes from the red channel of the alpha bitmap; with no alpha context, 0xFFFFFF gives
    // full alpha.
    plat::Color alpha = c.alpha ? plat::get_pixel(c.alpha, sx, sy) : 0xFFFFFFu;
    if (color == plat::CLR_INVALID) return;
    // An unreadable alpha pixel gives alpha 0.
    uint32_t a = alpha == plat::CLR_INVALID ? 0 : plat::red_of(alpha);
    if (c.alpha_in_color) {
        // The pixel is there (get_pixel found it): its word's fourth byte.
        const plat::Point at = plat::viewport_origin(c.color);
        // With alpha in the colour, the source's own 32-bit word is read at the source pixel,
        // offset by the context's viewport origin.
        a = plat::current_bitmap(c.color)->pixels().row(sy + at.y)[sx + at.x] >> 24;
    }
    uint32_t word = (a << 24) | (color & 0x00FFFFFFu);
    // The fill is clipped to the bitmap, and a negative width or height counts as zero.
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + std::max(w, 0), width_), y1 = std::min(y + std::max(h, 0), height_);
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) rows_[static_cast<std::size_t>(yy)][xx] = word;
}

void Bitmap32::draw_nine_patch(const BlitContext& c, Point tl, Point br, const Picture& picture) {
    nine_patch(c, tl, br, picture,
               [&](int x, int y, int w, int h, int sx, int sy) { fill_with_pixel(c, x, y, w, h, sx, sy); });
}

void Bitmap32::fill_from_picture(const Picture& picture, Point size) {
    // The picture is drawn no larger than the bitmap.
    const int w = std::min(size.x, width_), h = std::min(size.y, height_);
    const Image* image = picture.get_image();
    const bool loaded = image != nullptr && image->is_loaded();
    if (loaded && w > 0 && h > 0) {
        HDCSelector target(nullptr, bitmap_);
        HDCSelector color(nullptr, image->color_bitmap());
        // An alpha picture's alpha may be kept in the colour's fourth byte
        // instead of a bitmap of its own: the same two passes take it there.
        const bool alpha_in_color = image->mask_bitmap() == nullptr && image->is_alpha();
        if (image->mask_bitmap() != nullptr || alpha_in_color) {
            HDCSelector mask(nullptr, alpha_in_color ? image->color_bitmap() : image->mask_bitmap());
            BlitContext first;
            first.dest = target.dc();
            first.color = mask.dc();
            first.rop = plat::SRCCOPY;
            // First pass: the mask, or the colour bitmap itself, is copied into the target to
            // build the alpha.
            CanvasImpl::draw_nine_patch(first, Point{0, 0}, Point{w, h}, picture);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint32_t& p = rows_[static_cast<std::size_t>(y)][x];
                    // With alpha in the colour, only the top byte is kept; otherwise the mask's
                    // lowest byte moves to the top as alpha and the colour bytes are cleared.
                    p = alpha_in_color ? p & 0xFF000000u : p << 24;
                }
            BlitContext second;
            second.dest = target.dc();
            second.color = color.dc();
            // Second pass: the colour is ORed over the cleared colour bytes, keeping the alpha
            // from the first pass. The one-pixel centre goes to Bitmap32::fill_with_pixel, which
            // writes whole words with their alpha.
            second.rop = plat::SRCPAINT;
            second.target = this;
            second.alpha = alpha_in_color ? nullptr : mask.dc();
            second.alpha_in_color = alpha_in_color;
            draw_nine_patch(second, Point{0, 0}, Point{w, h}, picture);
        } else {
            BlitContext only;
            only.dest = target.dc();
            only.color = color.dc();
            only.rop = plat::SRCCOPY;
            // A picture without a mask or an alpha channel is drawn directly and then made fully
            // opaque.
            CanvasImpl::draw_nine_patch(only, Point{0, 0}, Point{w, h}, picture);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) rows_[static_cast<std::size_t>(y)][x] |= 0xFF000000u;
        }
    }
    // Pixels outside the drawn size, and every pixel when no image is loaded, become 0:
    // transparent black.
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            if (x >= w || y >= h || !loaded) rows_[static_cast<std::size_t>(y)][x] = 0;
}

// ---- drawing straight into the canvas ------------------------------------------

plat::PixelBuffer canvas_pixels(const Canvas& canvas, Point position, Point size) {
    plat::Dc* dc = canvas.get_dc();
    const plat::Bitmap* bitmap = plat::current_bitmap(dc);
    // A context with no selected bitmap, or an empty size, gives an empty buffer, so callers use
    // the snapshot path.
    if (bitmap == nullptr || size.x <= 0 || size.y <= 0) return {};
    const plat::PixelBuffer all = bitmap->pixels();
    const plat::Rect clip = plat::clip_box(dc);
    // Computed in 64 bits, so a far position plus its size cannot overflow.
    const long long right = static_cast<long long>(position.x) + size.x;
    const long long bottom = static_cast<long long>(position.y) + size.y;
    // Direct access is given only when the whole area lies inside the clip box.
    if (all.empty() || position.x < clip.left || position.y < clip.top || right > clip.right || bottom > clip.bottom)
        return {};
    const plat::Point origin = plat::viewport_origin(dc);
    // The clip box is in logical coordinates; the viewport origin moves the buffer to the matching
    // device pixels.
    return plat::PixelBuffer{all.row(position.y + origin.y) + position.x + origin.x, size.x, size.y, all.stride};
}

void draw_on_opaque(const Canvas& canvas, Point position, Point size,
                    const std::function<void(const plat::PixelBuffer&)>& draw) {
    const plat::PixelBuffer direct = canvas_pixels(canvas, position, size);
    if (!direct.empty()) {
        // The direct pixels are made opaque before draw runs, as the snapshot's are.
        make_opaque(direct);
        draw(direct);
        return;
    }
    // Fallback: the area is copied into a snapshot, drawn there and copied back; if the snapshot
    // could not be made, nothing is drawn.
    Bitmap32 snapshot(canvas, position, size);
    if (snapshot.bitmap() == nullptr) return;
    draw(snapshot.pixels());
    snapshot.blit_to(canvas, position);
}

// ---- rotated drawing ------------------------------------------------------------

void draw_rotated(const Canvas& canvas, Point position, Point size, Point centre, const Bitmap32* source,
                  Point source_top_left, Point source_size, Point source_pivot, double angle, bool wrap, bool blend) {
    if (source == nullptr || source->bitmap() == nullptr || canvas.get_dc() == nullptr) return;
    // The work area is a square of half-side 1.5 times the longer source side around centre,
    // intersected with the target rectangle. For example, a 40 by 20 source gives a 120 by 120
    // square.
    const int h = std::max(source_size.x, source_size.y) * 3 / 2;
    plat::Rect square{centre.x - h, centre.y - h, centre.x + h, centre.y + h};
    plat::Rect work = plat::intersect(square, area(position, size));
    // No overlap with the target means nothing is drawn.
    if (work.empty()) return;
    const Point origin{work.left, work.top}, extent{work.width(), work.height()};
    // The pivot is expressed relative to the work area's top-left, the origin of the pixel buffer
    // that draw receives.
    const Point pivot{centre.x - work.left, centre.y - work.top};
    const Point source_bottom_right{source_top_left.x + source_size.x, source_top_left.y + source_size.y};
    draw_on_opaque(canvas, origin, extent, [&](const plat::PixelBuffer& target) {
        blit_rotated(target, source->pixels(), pivot, source_top_left, source_bottom_right, source_pivot, angle, wrap,
                     blend);
    });
}

}  // namespace skinner
