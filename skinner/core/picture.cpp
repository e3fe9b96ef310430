#include "skinner/core/picture.h"

#include <cstdio>
#include <sys/stat.h>
#include <memory>

#include "base/log.h"
#include "base/path.h"
#include "platform/codec/picture.h"
#include "skinner/core/handle_cache.h"
#include "skinner/skinfile/skin_archive.h"
#include "util/whole_file.h"

namespace skinner {

namespace {

HandleCache<PictureKey, std::unique_ptr<Image>> g_pictures;

void release(void* entry) {
    g_pictures.release(entry, [](std::unique_ptr<Image>& image) { image.reset(); });
}

// The archive of the last picture loaded, kept while its file is unchanged:
// a skin's pictures all come from one archive, which is then read once.
const SkinArchive& archive_of(const std::wstring& path) {
    struct Cached {
        std::wstring path;
        struct stat info {};
        std::unique_ptr<SkinArchive> archive;
    };
    static Cached cached;
    struct stat info {};
    const bool exists = ::stat(liba::to_narrow(path).c_str(), &info) == 0;
    const bool same = cached.archive && exists && cached.path == path && cached.info.st_size == info.st_size &&
                      cached.info.st_mtim.tv_sec == info.st_mtim.tv_sec &&
                      cached.info.st_mtim.tv_nsec == info.st_mtim.tv_nsec && cached.info.st_ino == info.st_ino;
    if (!same) {
        cached.archive = std::make_unique<SkinArchive>(exists ? path : std::wstring());
        cached.path = path;
        cached.info = info;
    }
    return *cached.archive;
}

enum class Found { no, yes, failed };

// A decoded colour picture keeps no fourth byte: a PNG's alpha must not leak
// into the compositions that OR the colour over an alpha picture.
void clear_fourth_byte(plat::Bitmap* b) {
    plat::PixelBuffer px = b->pixels();
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) px.row(y)[x] &= 0x00FFFFFFu;
}

// The search for one picture: archive N.gif, archive N.bmp, then beside the
// archive N.png, N.bmp, N.gif, N.jpg. An archive entry that does not decode
// and a PNG that reads short end the search with a failure; a missing file,
// a disk file that does not decode, or a picture of no pixels passes on.
Found load_image(const std::wstring& name, const std::wstring& folder, const SkinArchive& archive, bool keep_alpha,
                 plat::Bitmap*& out) {
    plat::DecodeOptions options;
    options.keep_alpha = keep_alpha;
    // A skin picture is drawn on a handheld's screen: anything larger than
    // kMaxSkinPictureSide a side is refused before it is decoded.
    options.max_width = options.max_height = kMaxSkinPictureSide;
    for (const wchar_t* ext : {L".gif", L".bmp"}) {
        int index = archive.find(name + ext);
        if (index < 0) continue;
        std::string bytes;
        if (!archive.read(index, bytes)) return Found::failed;
        out = plat::decode_picture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr, options);
        return out ? Found::yes : Found::failed;
    }
    {
        std::string bytes;
        std::wstring png = liba::path_join(folder, name + L".png");
        std::string narrow = liba::path_expanded_narrow(png);
        FILE* f = std::fopen(narrow.c_str(), "rb");
        if (f != nullptr) {
            std::fclose(f);
            if (!util::read_whole_file(narrow, bytes)) return Found::failed;
            plat::Bitmap* b =
                plat::decode_png(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr, options);
            if (b != nullptr && b->width() > 0 && b->height() > 0) {
                out = b;
                return Found::yes;
            }
            if (b) plat::delete_object(b);
        }
    }
    for (const wchar_t* ext : {L".bmp", L".gif", L".jpg"}) {
        std::string path = liba::path_expanded_narrow(liba::path_join(folder, name + ext));
        plat::Bitmap* b = plat::load_picture_file(path, nullptr, options);
        if (b != nullptr && b->width() > 0 && b->height() > 0) {
            out = b;
            return Found::yes;
        }
        if (b) plat::delete_object(b);
    }
    return Found::no;
}

plat::Bitmap* magnified(plat::Bitmap* from, int factor) {
    const double w = static_cast<double>(from->width()) * factor, h = static_cast<double>(from->height()) * factor;
    if (w > plat::kMaxBitmapSide || h > plat::kMaxBitmapSide) return nullptr;
    plat::Bitmap* to = plat::create_bitmap(static_cast<int>(w), static_cast<int>(h));
    if (to == nullptr) return nullptr;
    plat::Dc* src = plat::create_compatible_dc();
    plat::Dc* dst = plat::create_compatible_dc();
    plat::Bitmap* old_src = plat::select_bitmap(src, from);
    plat::Bitmap* old_dst = plat::select_bitmap(dst, to);
    if (factor == 1)
        plat::bit_blt(dst, 0, 0, to->width(), to->height(), src, 0, 0, plat::SRCCOPY);
    else
        plat::stretch_blt(dst, 0, 0, to->width(), to->height(), src, 0, 0, from->width(), from->height(),
                          plat::SRCCOPY);
    plat::select_bitmap(src, old_src);
    plat::select_bitmap(dst, old_dst);
    plat::delete_dc(src);
    plat::delete_dc(dst);
    return to;
}

}  // namespace

bool PictureKey::operator<(const PictureKey& o) const {
    if (scale != o.scale) return scale < o.scale;
    if (base != o.base) return base < o.base;
    return name < o.name;
}

// ---- Image ------------------------------------------------------------------

Image::Image(const PictureKey& key) : scale_(key.scale) {
    if (key.scale != 1 && load(key, key.name + L"_x" + std::to_wstring(key.scale))) return;
    if (!load(key, key.name)) return;
    if (key.scale != 1) magnify(key.scale);
}

Image::~Image() {
    if (color_) plat::delete_object(color_);
    if (mask_) plat::delete_object(mask_);
}

bool Image::load(const PictureKey& key, const std::wstring& name) {
    const SkinArchive& archive = archive_of(liba::path_expanded(key.base));
    const std::wstring folder = liba::path_directory(key.base);
    plat::Bitmap* color = nullptr;
    if (load_image(name, folder, archive, true, color) != Found::yes) return false;
    clear_fourth_byte(color);
    plat::Bitmap* second = nullptr;
    bool alpha = false;
    if (load_image(name + L"_1", folder, archive, true, second) != Found::yes) {
        second = nullptr;
        if (load_image(name + L"_8", folder, archive, false, second) == Found::yes)
            alpha = true;
        else
            second = nullptr;
    }
    if (color_) plat::delete_object(color_);
    if (mask_) plat::delete_object(mask_);
    color_ = color;
    mask_ = second;
    alpha_ = alpha;
    width_ = color->width();
    height_ = color->height();
    return true;
}

void Image::magnify(int factor) {
    liba::log_stream() << "bmp: Width=" << width_ << " Height=" << height_
                       << " bmBitsPixel=" << color_->bits_per_pixel() << " bmPlanes=" << color_->planes() << "\n";
    plat::Bitmap* second = nullptr;
    if (mask_) {
        liba::log_stream() << "bitmap_info_a: bmBitsPixel=" << mask_->bits_per_pixel()
                           << " bmPlanes=" << mask_->planes() << "\n";
        second = magnified(mask_, factor);
    }
    plat::Bitmap* color = magnified(color_, factor);
    const bool failed = color == nullptr || (mask_ != nullptr && second == nullptr);
    plat::delete_object(color_);
    if (mask_) plat::delete_object(mask_);
    color_ = nullptr;
    mask_ = nullptr;
    if (failed) {  // the image is then not loaded
        if (color) plat::delete_object(color);
        if (second) plat::delete_object(second);
        return;
    }
    color_ = color;
    mask_ = second;
}

void Image::draw(const Canvas& canvas, Point tl, Point br, const Picture& picture) const {
    const int w = br.x - tl.x, h = br.y - tl.y;
    if (w <= 0 || h <= 0 || color_ == nullptr || canvas.get_dc() == nullptr) return;
    if (alpha_) {
        Bitmap32 snapshot(canvas, tl, Point{w, h});
        Bitmap32 rendered(picture, Point{w, h}, false);
        if (snapshot.bitmap() == nullptr || rendered.bitmap() == nullptr) return;
        for (int y = 0; y < h; ++y) {
            uint32_t* d = snapshot.row(y);
            const uint32_t* s = rendered.row(y);
            for (int x = 0; x < w; ++x) {
                const uint32_t sp = s[x], dp = d[x], a = sp >> 24;
                const uint32_t srb = sp & 0x00FF00FFu, drb = dp & 0x00FF00FFu;
                const uint32_t sg = (sp >> 8) & 0x00FF00FFu, dg = (dp >> 8) & 0x00FF00FFu;
                const uint32_t rb = ((a * (srb - drb) + (drb << 8)) >> 8) & 0x00FF00FFu;
                const uint32_t g = ((a * (sg - dg) + (dg << 8)) >> 8) & 0x00FF00FFu;
                d[x] = rb | (g << 8);
            }
        }
        snapshot.blit_to(canvas, tl);
        return;
    }
    HDCSelector color(canvas.get_dc(), color_);
    HDCSelector mask(canvas.get_dc(), mask_);
    BlitContext c;
    c.dest = canvas.get_dc();
    c.color = color.dc();
    c.mask = mask.dc();
    c.rop = plat::SRCCOPY;
    CanvasImpl::draw_nine_patch(c, tl, br, picture);
}

bool Image::is_transparent_at(Point point, Point tl, Point br, const Picture& picture) const {
    Point p = picture.map_point(point, tl, br);
    if (p.x < 0 || p.y < 0) return true;
    if (mask_ == nullptr) return false;
    HDCSelector mask(nullptr, mask_);
    return plat::get_pixel(mask.dc(), p.x, p.y) == 0;
}

// ---- Picture ------------------------------------------------------------------

Picture::Picture() { g_pictures.handle_born(); }

Picture::Picture(const std::wstring& base, const std::wstring& name, uint8_t stretch, int scale) : stretch_(stretch) {
    g_pictures.handle_born();
    const PictureKey key{base, name, scale};
    auto* node = g_pictures.acquire(key, [&] { return std::make_unique<Image>(key); });
    entry_ = node;
    const Image& image = *node->second.value;
    p2_ = p3_ = Point{image.width(), image.height()};
}

Picture::Picture(const std::wstring& file_path, uint8_t stretch, int scale)
    : Picture(liba::path_join(liba::path_directory(file_path), L"fun"), liba::path_base_name(file_path), stretch,
              scale) {}

Picture::Picture(const Picture& picture, Point offset, Point size)
    : entry_(picture.entry_), p0_(offset),
      p1_(offset), p2_{offset.x + size.x, offset.y + size.y}, p3_{offset.x + size.x, offset.y + size.y},
      stretch_(picture.stretch_) {
    g_pictures.handle_born();
    g_pictures.add_ref(entry_);
}

Picture::Picture(const Picture& o)
    : entry_(o.entry_), p0_(o.p0_), p1_(o.p1_), p2_(o.p2_), p3_(o.p3_), stretch_(o.stretch_) {
    g_pictures.handle_born();
    g_pictures.add_ref(entry_);
}

Picture& Picture::operator=(const Picture& o) {
    if (entry_ != o.entry_) {
        g_pictures.add_ref(o.entry_);
        release(entry_);
        entry_ = o.entry_;
    }
    p0_ = o.p0_;
    p1_ = o.p1_;
    p2_ = o.p2_;
    p3_ = o.p3_;
    stretch_ = o.stretch_;
    return *this;
}

Picture::~Picture() {
    release(entry_);
    g_pictures.handle_died();
}

Image* Picture::get_image() const { return entry_ ? g_pictures.node(entry_)->second.value.get() : nullptr; }

void Picture::draw(const Canvas& canvas, Point position, Point size) const {
    if (Image* image = get_image())
        image->draw(canvas, position, Point{position.x + size.x, position.y + size.y}, *this);
}

bool Picture::is_transparent_at(Point point, Point position, Point size) const {
    Image* image = get_image();
    if (image == nullptr) return true;
    return image->is_transparent_at(point, position, Point{position.x + size.x, position.y + size.y}, *this);
}

Point Picture::map_point(Point point, Point tl, Point br) const {
    const bool s = stretch_ != 0;
    return Point{map_coordinate(point.x, tl.x, br.x, p0_.x, p1_.x, p2_.x, p3_.x, s),
                 map_coordinate(point.y, tl.y, br.y, p0_.y, p1_.y, p2_.y, p3_.y, s)};
}

int map_coordinate(int a, int b, int c, int d, int e, int f, int g, bool stretch) {
    if (a < b || a >= c) return -1;
    const int o = a - b, left = e - d;
    if (o <= left) return d + o;
    const int r = (c - b) - (g - f);
    if (o >= r) return f + (o - r);
    if (stretch) return e + ((o - left) * (f - e)) / (r - left);
    // A tiled centre of no width maps to its start (inside the picture's
    // rectangle), not to 0.
    if (f == e) return e;
    return e + (o - left) % (f - e);
}

std::size_t picture_cache_entries() { return g_pictures.entries(); }
std::size_t picture_handles_alive() { return g_pictures.handles(); }

}  // namespace skinner
