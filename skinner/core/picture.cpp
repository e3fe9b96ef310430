#include "skinner/core/picture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>

#include "base/file.h"
#include "base/log.h"
#include "base/path.h"
#include "platform/codec/picture.h"
#include "skinner/core/handle_cache.h"
#include "skinner/core/skin_files.h"
#include "skinner/skinfile/skin_archive.h"
#include "util/whole_file.h"

namespace skinner {

namespace {

HandleCache<PictureKey, std::unique_ptr<Image>> g_pictures;

void release(void* entry) {
    g_pictures.release(entry, [](std::unique_ptr<Image>& image) { image.reset(); });
}

// The archives of pictures made without their skin's files, by path, while
// any image uses one (and the last one looked up in any case): such pictures
// of one archive share it, whose headers are then walked once. A file
// changed since it was walked is walked again.
std::shared_ptr<const SkinFiles> archive_of(const std::wstring& path) {
    struct Cached {
        os::PathStatus info;
        std::weak_ptr<const SkinFiles> archive;
    };
    static std::map<std::wstring, Cached> cached;
    static std::shared_ptr<const SkinFiles> last;
    const os::PathStatus info = os::path_status(liba::to_narrow(path));
    const bool exists = info.found;
    auto found = cached.find(path);
    if (found != cached.end() && exists) {
        std::shared_ptr<const SkinFiles> archive = found->second.archive.lock();
        if (archive && found->second.info.same_file_state(info)) {
            last = archive;
            return archive;
        }
    }
    for (auto it = cached.begin(); it != cached.end();) it = it->second.archive.expired() ? cached.erase(it) : ++it;
    last = std::make_shared<const SkinFiles>(exists ? path : std::wstring(), false);
    cached[path] = Cached{info, last};
    return last;
}

enum class Found { no, yes, failed };

// A decoded colour picture keeps no fourth byte: a PNG's alpha must not leak
// into the compositions that OR the colour over an alpha picture.
void clear_fourth_byte(plat::Bitmap* b) {
    plat::PixelBuffer px = b->pixels();
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) px.row(y)[x] &= 0x00FFFFFFu;
}

plat::DecodeOptions skin_decode_options(bool keep_alpha) {
    plat::DecodeOptions options;
    options.keep_alpha = keep_alpha;
    // A skin picture is drawn on a handheld's screen: anything larger than
    // kMaxSkinPictureSide a side is refused before it is decoded.
    options.max_width = options.max_height = kMaxSkinPictureSide;
    return options;
}

constexpr std::size_t kMaxPictureFile = std::size_t{64} << 20;

// Whether a picture's bytes give a size in their headers and decode, checked
// without keeping pixels.
bool sized_and_decodes(const std::string& bytes, int& width, int& height) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const plat::DecodeOptions options = skin_decode_options(true);
    return plat::read_picture_size(data, bytes.size(), width, height, nullptr, options) &&
           plat::check_picture(data, bytes.size(), nullptr, options);
}

// A picture file on disk: its size and check. An uncompressed BMP is judged
// by its headers and its length, its pixels left unread until it is drawn
// (the mark icon strips are 300 KB of pixels and most runs draw none); any
// other is read whole. False when it is missing, too large or does not
// decode.
constexpr std::size_t kDiskPictureHead = 4096;

bool disk_picture_checks(const std::string& path, std::string& bytes, int& width, int& height) {
    uint64_t file_size = 0;
    if (!util::read_file_head(path, bytes, kDiskPictureHead, file_size) || file_size > kMaxPictureFile) return false;
    const auto* head = reinterpret_cast<const uint8_t*>(bytes.data());
    const plat::DecodeOptions options = skin_decode_options(true);
    switch (plat::check_picture_head(head, bytes.size(), static_cast<std::size_t>(file_size), nullptr, options)) {
        case plat::HeadCheck::decodes:
            return plat::read_picture_size(head, bytes.size(), width, height, nullptr, options);
        case plat::HeadCheck::fails: return false;
        case plat::HeadCheck::needs_whole: break;
    }
    return util::read_whole_file(path, bytes, kMaxPictureFile) && sized_and_decodes(bytes, width, height);
}

// The search for one picture: archive N.gif, archive N.bmp, then beside the
// archive N.png, N.bmp, N.gif, N.jpg. An archive entry that does not decode
// and a PNG that cannot be read end the search with a failure; a missing
// file, a disk file that does not decode, or a picture of no pixels passes
// on. Each candidate is read once (an uncompressed BMP on disk: its headers
// only): the source found and its size; its pixels are checked by the
// decoder's rules (a BMP without taking pixel memory) and decoded at first
// use. A file the skin's folder listing does not hold is not tried.
Found find_image(const std::wstring& name, const std::wstring& folder, const SkinFiles& files, Image::Source& source,
                 int& width, int& height) {
    const SkinArchive& archive = files.archive();
    const auto beside = [&](const wchar_t* ext) { return files.may_be_beside(liba::to_narrow(name + ext)); };
    std::string bytes;
    for (const wchar_t* ext : {L".gif", L".bmp"}) {
        const int index = archive.find(name + ext);
        if (index < 0) continue;
        if (!archive.read(index, bytes) || !sized_and_decodes(bytes, width, height)) return Found::failed;
        source = Image::Source{index, std::string(), false};
        return Found::yes;
    }
    if (beside(L".png")) {
        const std::string png = liba::path_expanded_narrow(liba::path_join(folder, name + L".png"));
        FILE* f = std::fopen(png.c_str(), "rb");
        if (f != nullptr) {
            std::fclose(f);
            int error = 0;
            if (util::read_whole_file(png, bytes, kMaxPictureFile, &error)) {
                const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
                if (plat::sniff_picture(data, bytes.size()) == plat::PictureFormat::png &&
                    sized_and_decodes(bytes, width, height)) {
                    source = Image::Source{-1, png, true};
                    return Found::yes;
                }
            } else if (error != EFBIG) {
                return Found::failed;  // there, but it cannot be read
            }
        }
    }
    for (const wchar_t* ext : {L".bmp", L".gif", L".jpg"}) {
        if (!beside(ext)) continue;
        const std::string path = liba::path_expanded_narrow(liba::path_join(folder, name + ext));
        if (!disk_picture_checks(path, bytes, width, height)) continue;
        source = Image::Source{-1, path, false};
        return Found::yes;
    }
    return Found::no;
}

// Decodes the source find_image found; null when it does not decode.
plat::Bitmap* decode_source(const Image::Source& source, const SkinArchive& archive, bool keep_alpha) {
    const plat::DecodeOptions options = skin_decode_options(keep_alpha);
    std::string bytes;
    if (source.entry >= 0) {
        if (!archive.read(source.entry, bytes)) return nullptr;
    } else if (!util::read_whole_file(source.path, bytes, kMaxPictureFile)) {
        return nullptr;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    return source.png ? plat::decode_png(data, bytes.size(), nullptr, options)
                      : plat::decode_picture(data, bytes.size(), nullptr, options);
}

// Finds and decodes one picture at once (the mask and alpha pictures): one
// larger than max_width x max_height (its colour picture's size) is not
// decoded, so a picture's budget covers its mask too.
Found load_image(const std::wstring& name, const std::wstring& folder, const SkinFiles& files, bool keep_alpha,
                 int max_width, int max_height, plat::Bitmap*& out) {
    Image::Source source;
    int width = 0, height = 0;
    const Found found = find_image(name, folder, files, source, width, height);
    if (found != Found::yes) return found;
    if (width > max_width || height > max_height) {
        liba::log_stream() << "picture {" << name << "} is larger than the picture it belongs to; not used\n";
        return Found::failed;
    }
    out = decode_source(source, files.archive(), keep_alpha);
    return out != nullptr ? Found::yes : Found::failed;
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

// An alpha picture of grey pixels as large as its colour picture goes into
// the colour's fourth byte (clear until then): one bitmap instead of two,
// every drawing and hit test giving what the two gave. False (nothing
// changed) for any other.
bool alpha_into_fourth_byte(plat::Bitmap* color, const plat::Bitmap* alpha) {
    const plat::PixelBuffer c = color->pixels(), a = alpha->pixels();
    if (c.empty() || a.empty() || c.width != a.width || c.height != a.height) return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint32_t v = a.row(y)[x];
            if (plat::red_of(v) != plat::blue_of(v) || plat::green_of(v) != plat::blue_of(v)) return false;
        }
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) c.row(y)[x] |= plat::blue_of(a.row(y)[x]) << 24;
    return true;
}

// A picture pixel (its alpha in the fourth byte) blended over an opaque
// destination pixel, two channels at a time; the fourth byte is blended too.
inline uint32_t blend_over(uint32_t sp, uint32_t dp) {
    const uint32_t a = sp >> 24;
    const uint32_t srb = sp & 0x00FF00FFu, drb = dp & 0x00FF00FFu;
    const uint32_t sg = (sp >> 8) & 0x00FF00FFu, dg = (dp >> 8) & 0x00FF00FFu;
    const uint32_t rb = ((a * (srb - drb) + (drb << 8)) >> 8) & 0x00FF00FFu;
    const uint32_t g = ((a * (sg - dg) + (dg << 8)) >> 8) & 0x00FF00FFu;
    return rb | (g << 8);
}

}  // namespace

bool PictureKey::operator<(const PictureKey& o) const {
    if (scale != o.scale) return scale < o.scale;
    if (base != o.base) return base < o.base;
    return name < o.name;
}

// ---- Image ------------------------------------------------------------------

Image::Image(const PictureKey& key, std::shared_ptr<const SkinFiles> files)
    : key_(key), files_(std::move(files)), scale_(key.scale) {
    if (!files_) files_ = archive_of(liba::path_expanded(key.base));
    if (key.scale != 1 && find(key.name + L"_x" + std::to_wstring(key.scale))) {
        scaled_name_ = true;
        return;
    }
    if (find(key.name)) factor_ = key.scale;
}

Image::~Image() {
    if (color_) plat::delete_object(color_);
    if (mask_) plat::delete_object(mask_);
}

bool Image::find(const std::wstring& name) {
    if (find_image(name, folder(), *files_, source_, width_, height_) != Found::yes) return false;
    state_ = State::found;
    return true;
}

// The name the picture was found under: the key's, or its "_x" variant.
std::wstring Image::found_name() const {
    return scaled_name_ ? key_.name + L"_x" + std::to_wstring(key_.scale) : key_.name;
}

// The folder searched on disk: the archive's.
std::wstring Image::folder() const { return liba::path_directory(key_.base); }

bool Image::is_alpha() const {
    decode();
    return alpha_;
}

plat::Bitmap* Image::color_bitmap() const {
    decode();
    return color_;
}

plat::Bitmap* Image::mask_bitmap() const {
    decode();
    return mask_;
}

void Image::decode() const {
    if (state_ != State::found) return;
    state_ = decode_pixels() ? State::loaded : State::failed;
    if (state_ == State::failed)
        liba::log_stream() << "PropertiesImpl::PropertiesImpl picture failed to load {" << key_.name << "}\n";
}

bool Image::decode_pixels() const {
    plat::Bitmap* color = decode_source(source_, files_->archive(), true);
    // The headers announced the size the picture was laid out with.
    if (color != nullptr && (color->width() != width_ || color->height() != height_)) {
        plat::delete_object(color);
        color = nullptr;
    }
    if (color == nullptr) return false;
    clear_fourth_byte(color);
    plat::Bitmap* second = nullptr;
    bool alpha = false;
    const std::wstring name = found_name(), folder = this->folder();
    if (load_image(name + L"_1", folder, *files_, true, width_, height_, second) != Found::yes) {
        second = nullptr;
        if (load_image(name + L"_8", folder, *files_, false, width_, height_, second) == Found::yes)
            alpha = true;
        else
            second = nullptr;
    }
    color_ = color;
    mask_ = second;
    alpha_ = alpha;
    if (factor_ != 1) magnify(factor_);
    if (alpha_ && color_ != nullptr && mask_ != nullptr && alpha_into_fourth_byte(color_, mask_)) {
        plat::delete_object(mask_);
        mask_ = nullptr;
    }
    return color_ != nullptr;
}

void Image::magnify(int factor) const {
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
    if (w <= 0 || h <= 0 || !is_loaded() || canvas.get_dc() == nullptr) return;
    if (alpha_) {
        if (blend_in_place(canvas, tl, Point{w, h}, picture)) return;
        Bitmap32 snapshot(canvas, tl, Point{w, h});
        Bitmap32 rendered(picture, Point{w, h}, false);
        if (snapshot.bitmap() == nullptr || rendered.bitmap() == nullptr) return;
        for (int y = 0; y < h; ++y) {
            uint32_t* d = snapshot.row(y);
            const uint32_t* s = rendered.row(y);
            for (int x = 0; x < w; ++x) d[x] = blend_over(s[x], d[x]);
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

// A picture with an alpha picture beside it, shown at its own size (no
// borders stretched or tiled), is blended straight into a 32-bit canvas,
// pixel by pixel, over the part its clip shows. These are the pixels the
// general path gives through a snapshot of the canvas (made opaque) and the
// picture composed in a bitmap of its own (the alpha picture's low byte as
// the fourth byte, ORed with the colour), copied back through the clip; with
// neither temporary bitmap. False when the case is not that simple.
bool Image::blend_in_place(const Canvas& canvas, Point tl, Point size, const Picture& picture) const {
    const Point p0 = picture.source_top_left(), p3 = picture.source_bottom_right();
    const bool plain = p0 == picture.inner_top_left() && p3 == picture.inner_bottom_right() &&
                       size == picture.get_size() && !(size.x == scale_ && size.y == scale_);
    if (!plain || p0.x < 0 || p0.y < 0) return false;
    // The alpha: the alpha picture's low byte, or the colour's fourth byte.
    const plat::PixelBuffer color = color_->pixels(), alpha = mask_ ? mask_->pixels() : color;
    if (color.empty() || alpha.empty() || p3.x > color.width || p3.y > color.height || p3.x > alpha.width ||
        p3.y > alpha.height)
        return false;
    const int shift = mask_ ? 24 : 0;
    const plat::Rect clip = plat::clip_box(canvas.get_dc());
    const int left = std::max(tl.x, clip.left), top = std::max(tl.y, clip.top);
    const int right = std::min(tl.x + size.x, clip.right), bottom = std::min(tl.y + size.y, clip.bottom);
    if (left >= right || top >= bottom) return true;  // nothing of it is visible
    const plat::PixelBuffer target = canvas_pixels(canvas, Point{left, top}, Point{right - left, bottom - top});
    if (target.empty()) return false;
    const int sx = p0.x + left - tl.x, sy = p0.y + top - tl.y;
    for (int y = 0; y < target.height; ++y) {
        uint32_t* d = target.row(y);
        const uint32_t* c = color.row(sy + y) + sx;
        const uint32_t* m = alpha.row(sy + y) + sx;
        for (int x = 0; x < target.width; ++x) d[x] = blend_over((m[x] << shift) | c[x], d[x] | 0xFF000000u);
    }
    return true;
}

bool Image::is_transparent_at(Point point, Point tl, Point br, const Picture& picture) const {
    Point p = picture.map_point(point, tl, br);
    if (p.x < 0 || p.y < 0) return true;
    if (mask_bitmap() == nullptr) {
        // An alpha kept in the colour's fourth byte: transparent where it is 0.
        const plat::PixelBuffer color = alpha_ && color_ ? color_->pixels() : plat::PixelBuffer{};
        return p.x < color.width && p.y < color.height && (color.row(p.y)[p.x] >> 24) == 0;
    }
    HDCSelector mask(nullptr, mask_);
    return plat::get_pixel(mask.dc(), p.x, p.y) == 0;
}

// ---- Picture ------------------------------------------------------------------

Picture::Picture() { g_pictures.handle_born(); }

Picture::Picture(const std::wstring& base, const std::wstring& name, uint8_t stretch, int scale)
    : Picture(nullptr, base, name, stretch, scale) {}

Picture::Picture(std::shared_ptr<const SkinFiles> files, const std::wstring& base, const std::wstring& name,
                 uint8_t stretch, int scale)
    : stretch_(stretch) {
    g_pictures.handle_born();
    const PictureKey key{base, name, scale};
    auto* node = g_pictures.acquire(
        key, [&](const PictureKey& stored) { return std::make_unique<Image>(stored, std::move(files)); });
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
