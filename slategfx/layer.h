#pragma once
// A tiled layer in memory: the header of a layer block, its grid of frames
// (each one JPEG body, read from the file only while it is needed) and the
// file the bodies come from.
//
// Block layout, little-endian, offsets from the layer start (the first header
// byte, also when the block sits inside a larger file):
//   0    i32  layer_type (2001)            4  20 bytes reserved
//   24   f64  min_latitude, max_latitude, min_longitude, max_longitude
//   56   16 bytes reserved                 72  12 x f64 transform T0..T11
//   168  80 bytes reserved                 248 i32 width, height of the picture
//   256  4 bytes reserved                  260 i32 rows, columns of frames
//   268  i32 frame height, frame width     276 frame table: N x (i32 offset, i32 size)
// then the frame bodies. "latitude" counts and sizes run along x (columns,
// widths), "longitude" ones along y (rows, heights).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/geometry.h"
#include "slategfx/api.h"
#include "slategfx/object.h"

namespace telka_tech::slategfx {

class archive;
class file;

class SLATEGFX_API layer : public object {
    SLATEGFX_DECLARE_DYNAMIC(layer);

public:
    static constexpr int32_t type_tag = 2001;
    static constexpr unsigned header_size = 276;
    static constexpr unsigned entry_size = 8;
    // Largest frame table read from a file (a picture of a million frames).
    static constexpr long long max_frames = 1LL << 20;
    // Largest frame body read from a file.
    static constexpr int32_t max_body_size = 64 << 20;
    // Largest side of a frame that is decoded.
    static constexpr int32_t max_frame_side = 10000;

    class frame;
    class frame_list;
    class frame_iterator;

    class SLATEGFX_API header : public object {
    public:
        explicit header(layer* owner = nullptr);

        int32_t get_layer_type() const { return layer_type_; }
        double get_min_latitude() const { return min_latitude_; }
        double get_max_latitude() const { return max_latitude_; }
        double get_min_longitude() const { return min_longitude_; }
        double get_max_longitude() const { return max_longitude_; }
        int32_t get_width_layer_image() const { return width_layer_image_; }
        int32_t get_height_layer_image() const { return height_layer_image_; }
        int32_t get_count_longitude_frames() const { return count_longitude_frames_; }
        int32_t get_count_latitude_frames() const { return count_latitude_frames_; }
        int32_t get_size_longitude_frame() const { return size_longitude_frame_; }
        int32_t get_size_latitude_frame() const { return size_latitude_frame_; }

        void set_layer_type(int32_t v) { layer_type_ = v; }
        void set_min_latitude(double v) { min_latitude_ = v; }
        void set_max_latitude(double v) { max_latitude_ = v; }
        void set_min_longitude(double v) { min_longitude_ = v; }
        void set_max_longitude(double v) { max_longitude_ = v; }
        void set_width_layer_image(int32_t v) { width_layer_image_ = v; }
        void set_height_layer_image(int32_t v) { height_layer_image_ = v; }
        void set_count_longitude_frames(int32_t v) { count_longitude_frames_ = v; }
        void set_count_latitude_frames(int32_t v) { count_latitude_frames_ = v; }
        void set_size_longitude_frame(int32_t v) { size_longitude_frame_ = v; }
        void set_size_latitude_frame(int32_t v) { size_latitude_frame_ = v; }

        layer* get_layer() const { return layer_; }
        // The 276 header bytes. A short read leaves the archive failed.
        void Serialize(archive& ar) override;

    private:
        friend class layer;
        friend class read_layer;
        friend class write_layer;

        layer* layer_;
        int32_t layer_type_ = type_tag;
        double min_latitude_ = 0, max_latitude_ = 0, min_longitude_ = 0, max_longitude_ = 0;
        int32_t width_layer_image_ = 0, height_layer_image_ = 0;
        int32_t count_longitude_frames_ = 0, count_latitude_frames_ = 0;
        int32_t size_longitude_frame_ = 0, size_latitude_frame_ = 0;
        double transform_[12] = {};
    };

    class SLATEGFX_API frame {
    public:
        // Where a frame's body lies: offset from the layer start and length.
        class SLATEGFX_API entry : public object {
        public:
            explicit entry(frame* owner = nullptr) : frame_(owner) {}
            int32_t get_data_offset() const { return data_offset_; }
            int32_t get_data_size() const { return data_size_; }
            void set_data_offset(int32_t v) { data_offset_ = v; }
            void set_data_size(int32_t v) { data_size_ = v; }
            frame* get_frame() const { return frame_; }
            void Serialize(archive& ar) override;

        private:
            frame* frame_;
            int32_t data_offset_ = 0;
            int32_t data_size_ = 0;
        };

        explicit frame(layer* owner);
        // Holds a copy of size bytes of data (none when data is null).
        frame(layer* owner, const void* data, unsigned size, unsigned offset);
        ~frame();
        frame(const frame&) = delete;
        frame& operator=(const frame&) = delete;

        // fix(true): the body, read from the layer's file when it is not in
        // memory; null when it cannot be reached or read whole (nothing partial
        // is kept). fix(false): drops the body, except in a write_layer, whose
        // bodies may exist nowhere else; returns null.
        unsigned char* fix(bool load);
        int32_t size() const { return entry_.get_data_size(); }
        unsigned char* get_body() const { return body_.get(); }
        entry* get_entry() { return &entry_; }
        const entry* get_entry() const { return &entry_; }
        layer* get_layer() const { return layer_; }

    private:
        friend class layer;
        entry entry_;
        std::unique_ptr<unsigned char[]> body_;
        layer* layer_;
    };

    // Position in the frame list; index -1 is the end.
    class SLATEGFX_API frame_iterator {
    public:
        frame_iterator() = default;
        frame_iterator(unsigned index, layer* owner) : layer_(owner), index_(static_cast<int32_t>(index)) {}

        bool operator==(const frame_iterator& o) const { return index_ == o.index_ && layer_ == o.layer_; }
        bool operator!=(const frame_iterator& o) const { return !(*this == o); }

        // One frame on; from the last frame to the end, from the end to frame 0.
        frame_iterator& operator++();
        frame_iterator& operator++(int) { return ++*this; }
        frame_iterator& right() { return ++*this; }
        // One frame back; from frame 0 or the end to the last frame.
        frame_iterator& operator--();
        frame_iterator& operator--(int) { return --*this; }
        frame_iterator& left() { return --*this; }
        // k frames on, or the end when that leaves the list.
        frame_iterator& operator+=(int k);
        // k frames back, or frame 0 when that leaves the list.
        frame_iterator& operator-=(int k);
        // One row up (or frame 0), one row down (or the end).
        frame_iterator& top();
        frame_iterator& bottom();

        frame* operator*() const;
        frame* operator->() const { return **this; }
        int index() const { return index_; }
        layer* get_layer() const { return layer_; }

    private:
        int count() const;
        layer* layer_ = nullptr;
        int32_t index_ = -1;
    };

    class SLATEGFX_API frame_list : public object {
    public:
        explicit frame_list(layer* owner = nullptr) : layer_(owner) {}
        ~frame_list() override;
        frame_list(const frame_list&) = delete;
        frame_list& operator=(const frame_list&) = delete;

        bool empty() const { return frames_.empty(); }
        int size() const { return static_cast<int>(frames_.size()); }
        // The frame in the column chosen by the last layer[x] that holds
        // picture row y, or the end.
        frame_iterator operator[](unsigned y) const;
        frame* at(int index) const;
        int32_t get_column() const { return column_; }
        // The frame table (loading reads the N entries the header asks for;
        // storing writes the entries, then the bodies).
        void Serialize(archive& ar) override;

    protected:
        void clear();

    private:
        friend class layer;
        friend class write_layer;
        layer* layer_;
        std::vector<std::unique_ptr<frame>> frames_;
        int32_t column_ = 0;
    };

    layer();
    ~layer() override;
    layer(const layer&) = delete;
    layer& operator=(const layer&) = delete;

    header* get_header() { return &header_; }
    const header* get_header() const { return &header_; }
    const frame_list& get_frames() const { return frames_; }
    frame_iterator begin();
    frame_iterator end();
    // Chooses the column holding picture column x; subscript the result with
    // the picture row: layer[x][y] is the frame holding pixel (x, y).
    frame_list& operator[](unsigned x);

    // Picture pixel to geographic (A, B); in place the results are truncated.
    void direct(const plat::Point* p, double& a, double& b) const;
    void direct(plat::Point* p) const;
    // Geographic (A, B) to picture pixel; in place the point holds (A, B).
    void inverse(const double& a, const double& b, plat::Point* p) const;
    void inverse(plat::Point* p) const;

    virtual bool load(const wchar_t* path) = 0;
    virtual bool load(file* f, unsigned long offset) = 0;
    virtual bool save(const wchar_t* path) = 0;
    virtual bool save(file* f) = 0;
    // With a file of its own: closes it, drops every frame, true. Else false.
    virtual bool close();
    virtual bool is_valid() const = 0;
    // Records the archive's file path and position as the layer's path and start.
    void Serialize(archive& ar) override;

    // Why the layer is not usable: the first rule it breaks, or null when it
    // is valid. The rules: the frames held match the counts, at least one
    // frame, a positive picture size, positive counts and frame sizes, counts
    // times frame sizes equal the picture size, bounds within [-180, 180],
    // the type tag 2001, and frames no larger than max_frame_side.
    const char* invalid_reason() const;
    // Why a frame's body cannot be read, or null when its entry points inside
    // the block's file: no body (size 0), a negative or oversized size, an
    // offset inside the header or table, or an end past the file's end (known
    // once the layer has its file open).
    const char* body_problem(const frame& f) const;

    const std::string& get_path() const { return path_; }
    long long get_start() const { return start_; }

protected:
    // Reads header and frame table from the file's position (the reading
    // order of a layer block). False, keeping no frames, when the file ends
    // inside them or the table is larger than the file or max_frames.
    bool read_block(file* f);
    // The two loads of the concrete layers: from a caller's file at offset
    // (0: its current position), or from a path the layer opens and keeps.
    bool load_block(file* f, unsigned long offset);
    bool load_path(const std::string& path);
    bool open_own_file(const std::string& path, unsigned flags);
    void drop_file();
    // Takes f as the layer's own file; the layer's path becomes its path.
    void adopt_file(std::unique_ptr<file> f);
    // Loads every body not in memory; false when one cannot be loaded.
    bool fix_all();
    file* own_file() const { return file_.get(); }
    void clear_frames() { frames_.clear(); }

    header header_;
    frame_list frames_;

private:
    friend class frame;
    unsigned char* load_body(frame& f);

    std::unique_ptr<file> file_;
    std::string path_;
    long long start_ = 0;
};

using frame_iterator = layer::frame_iterator;

}  // namespace telka_tech::slategfx
