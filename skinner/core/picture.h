#pragma once
// Pictures: Picture is a copyable handle into a process-wide cache of decoded
// images keyed by (archive path, name, scale), with four corner points (the
// nine-patch: source top-left p0, inner top-left p1, inner bottom-right p2,
// source bottom-right p3) and a stretch-or-tile flag.
//
// An image is looked up in the skin archive and beside it on disk, with an
// optional mask (name_1) or alpha picture (name_8), at the skin's scale (a
// pre-magnified name_x2 is used as it is; otherwise the picture is doubled).
// Its size is known from the start; its pixels are decoded at first use.
#include <cstdint>
#include <memory>
#include <string>

#include "skinner/core/canvas.h"

namespace skinner {

// The largest picture a skin may bring, in pixels a side: a skin is drawn on
// a handheld's screen (up to 480 x 640, at twice the scale at most), so a
// larger one is refused before it is decoded.
constexpr int kMaxSkinPictureSide = 2048;
// The most decoded pixel memory a skin's pictures may take together, each
// counted at its drawn scale with room for its mask or alpha picture (which
// is never larger than it): a handful of full-size pictures, far beyond
// what a handheld's screens need, and a refusal for a small archive of
// many large pictures that would take gigabytes.
constexpr std::uint64_t kMaxSkinPictureBytes = std::uint64_t{128} << 20;

struct PictureKey {
    std::wstring base;  // archive path; its folder is searched on disk
    std::wstring name;
    int scale = 1;
    bool operator<(const PictureKey& o) const;
};

class SkinFiles;

// One picture of the cache. It is found, its size read from the picture
// file's headers and its pixels checked by the decoder's rules (a BMP without
// taking pixel memory) when it is made, so a picture that does not decode is
// not found and a skin naming it is refused as before; its pixels are decoded
// the first time they are needed (drawn, tested or asked for), so a picture
// never drawn is never decoded. A picture whose file changed since and then
// fails to decode, or decodes to another size than its headers gave, stays
// unloaded and draws nothing; the failure is logged once.
class Image {
public:
    // key: the cache's own, which outlives the image (it is not copied).
    // files: the skin's archive and folder listing; null to open the archive
    // at the key's base (shared with other such pictures while it is unchanged).
    Image(const PictureKey& key, std::shared_ptr<const SkinFiles> files);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // A picture was found, its size read and its pixels checked: it is
    // decoded at first use.
    bool is_found() const { return state_ != State::missing; }
    // Decodes at the first call; true when the colour bitmap is there.
    bool is_loaded() const {
        if (state_ == State::found) decode();
        return color_ != nullptr;
    }
    int width() const { return width_; }  // as decoded, before magnification
    // The memory the picture takes once decoded and magnified, with its mask
    // or alpha picture (at most as large as the picture).
    std::uint64_t decoded_bytes() const {
        return std::uint64_t{2} * 4 * static_cast<std::uint64_t>(width_) * factor_ *
               static_cast<std::uint64_t>(height_) * factor_;
    }
    int height() const { return height_; }
    int scale() const { return scale_; }
    bool is_alpha() const;
    plat::Bitmap* color_bitmap() const;
    // The mask or alpha picture; none for an alpha kept in the colour
    // bitmap's fourth byte (is_alpha() with no mask bitmap).
    plat::Bitmap* mask_bitmap() const;

    void draw(const Canvas& canvas, Point top_left, Point bottom_right, const Picture& picture) const;
    bool is_transparent_at(Point point, Point top_left, Point bottom_right, const Picture& picture) const;

    // Where the found picture's bytes are: an archive entry, or a file.
    struct Source {
        int entry = -1;
        std::string path;
        bool png = false;  // a ".png" file: decoded as PNG only
    };

private:
    enum class State { missing, found, loaded, failed };
    bool find(const std::wstring& name);
    std::wstring found_name() const;
    std::wstring folder() const;
    void decode() const;
    bool decode_pixels() const;
    void magnify(int factor) const;
    bool blend_in_place(const Canvas& canvas, Point top_left, Point size, const Picture& picture) const;

    const PictureKey& key_;
    bool scaled_name_ = false;  // found under the key's "_x" name, not the key's own
    std::shared_ptr<const SkinFiles> files_;
    Source source_;
    int factor_ = 1;  // the magnification the decoded pixels still need
    int width_ = 0;
    int height_ = 0;
    mutable State state_ = State::missing;
    mutable plat::Bitmap* color_ = nullptr;
    mutable plat::Bitmap* mask_ = nullptr;
    mutable bool alpha_ = false;
    int scale_ = 1;
};

class Picture {
public:
    Picture();
    Picture(const std::wstring& base, const std::wstring& name, uint8_t stretch, int scale = 1);
    // A picture of a skin being loaded, looked up in the skin's own files
    // (open_skin_files) when it is not in the cache yet.
    Picture(std::shared_ptr<const SkinFiles> files, const std::wstring& base, const std::wstring& name, uint8_t stretch,
            int scale);
    // A picture file on disk: its folder and base name.
    Picture(const std::wstring& file_path, uint8_t stretch, int scale);
    // A sub-rectangle (no borders) of the same image.
    Picture(const Picture& picture, Point offset, Point size);
    Picture(const Picture& other);
    Picture& operator=(const Picture& other);
    ~Picture();

    void set_source_top_left(Point p) { p0_ = p; }
    void set_inner_top_left(Point p) { p1_ = p; }
    void set_inner_bottom_right(Point p) { p2_ = p; }
    void set_source_bottom_right(Point p) { p3_ = p; }
    void set_stretch(uint8_t flag) { stretch_ = flag; }

    Point source_top_left() const { return p0_; }
    Point inner_top_left() const { return p1_; }
    Point inner_bottom_right() const { return p2_; }
    Point source_bottom_right() const { return p3_; }
    uint8_t get_stretch() const { return stretch_; }

    bool empty() const { return entry_ == nullptr; }
    Point get_size() const { return Point{p3_.x - p0_.x, p3_.y - p0_.y}; }
    Point get_min_size() const { return Point{(p1_.x - p0_.x) + (p3_.x - p2_.x), (p1_.y - p0_.y) + (p3_.y - p2_.y)}; }
    Image* get_image() const;

    void draw(const Canvas& canvas, Point position, Point size) const;
    bool is_transparent_at(Point point, Point position, Point size) const;
    // The bitmap point drawn at point when the picture fills
    // top_left..bottom_right; (-1, -1) per axis outside.
    Point map_point(Point point, Point top_left, Point bottom_right) const;

private:
    void* entry_ = nullptr;
    Point p0_, p1_, p2_, p3_;
    uint8_t stretch_ = 0;
};

// One axis of the mapping: coordinate a in the destination b..c (exclusive),
// corners d, e, f, g; -1 outside.
int map_coordinate(int a, int b, int c, int d, int e, int f, int g, bool stretch);

// Test hooks: live cache entries and live handles.
std::size_t picture_cache_entries();
std::size_t picture_handles_alive();

}  // namespace skinner
