// The layer: its file, lookup of frames, the transforms and the validity rule.
#include "slategfx/layer.h"

#include <new>

#include "slategfx/archive.h"
#include "slategfx/file.h"
#include "slategfx/numeric.h"

namespace telka_tech::slategfx {

using detail::trunc_i32;

SLATEGFX_IMPLEMENT_DYNAMIC(layer, layer, "layer", object::classobject)

layer::layer() : header_(this), frames_(this) {}

layer::~layer() {
    file_.reset();
    frames_.clear();
}

// An empty table gives the same index as end(), so a loop from begin() does not run.
layer::frame_iterator layer::begin() { return frame_iterator(frames_.empty() ? static_cast<unsigned>(-1) : 0u, this); }

layer::frame_iterator layer::end() { return frame_iterator(static_cast<unsigned>(-1), this); }

layer::frame_list& layer::operator[](unsigned x) {
    const auto width = static_cast<uint32_t>(header_.size_latitude_frame_);
    // Maps a picture x to a frame column by dividing by the frame width. For example, width 256
    // and x 700 give column 2. A zero width, or a column above INT32_MAX, gives -1.
    const uint32_t column = width == 0 ? UINT32_MAX : x / width;
    frames_.column_ = column > INT32_MAX ? -1 : static_cast<int32_t>(column);
    return frames_;
}

void layer::direct(const plat::Point* p, double& a, double& b) const {
    if (!p) return;
    const double* t = header_.transform_;
    const double x = p->x, y = p->y;
    // The forward transform uses t[0] to t[5]. a = t3·x + t4·y + t5 and b = t0·x + t1·y + t2.
    a = (t[4] * y + t[3] * x) + t[5];
    b = (t[1] * y + t[0] * x) + t[2];
}

void layer::direct(plat::Point* p) const {
    if (!p) return;
    double a = 0, b = 0;
    direct(p, a, b);
    // Both results are converted back to integers through trunc_i32.
    p->x = trunc_i32(a);
    p->y = trunc_i32(b);
}

void layer::inverse(const double& a, const double& b, plat::Point* p) const {
    if (!p) return;
    const double* t = header_.transform_;
    // The reverse transform uses its own six coefficients, t[6] to t[11], rather than inverting
    // t[0] to t[5].
    p->x = trunc_i32((t[7] * a + t[6] * b) + t[8]);
    p->y = trunc_i32((t[10] * a + t[9] * b) + t[11]);
}

void layer::inverse(plat::Point* p) const {
    if (!p) return;
    const double a = p->x, b = p->y;
    inverse(a, b, p);
}

bool layer::close() {
    // The result is false when there is no open file. In that case the frame table is left as it
    // is.
    if (!file_) return false;
    file_.reset();
    frames_.clear();
    return true;
}

void layer::Serialize(archive& ar) {
    file* f = ar.get_file();
    // Records the file path and the archive position. Frame body offsets count from start_, and
    // load_body reopens path_ when no file is held.
    path_ = f ? f->get_file_path() : std::string();
    start_ = ar.get_position();
}

const char* layer::invalid_reason() const {
    const header& h = header_;
    const long long columns = h.count_latitude_frames_, rows = h.count_longitude_frames_;
    // Each frame must have a table entry, so the table holds columns × rows frames.
    if (frames_.size() != columns * rows) return "the frame table does not match the frame counts";
    if (frames_.empty()) return "no frames";
    if (h.width_layer_image_ <= 0) return "picture width not positive";
    if (h.height_layer_image_ <= 0) return "picture height not positive";
    if (columns <= 0 || rows <= 0) return "frame count not positive";
    if (h.size_latitude_frame_ <= 0 || h.size_longitude_frame_ <= 0) return "frame size not positive";
    // The frames must tile the picture exactly. For example, 4 columns of 256 require a width of
    // 1024.
    if (columns * h.size_latitude_frame_ != h.width_layer_image_)
        return "columns x frame width differ from the picture width";
    if (rows * h.size_longitude_frame_ != h.height_layer_image_)
        return "rows x frame height differ from the picture height";
    for (double v : {h.max_latitude_, h.min_latitude_, h.max_longitude_, h.min_longitude_})
        if (!(v >= -180.0 && v <= 180.0)) return "a bound lies outside [-180, 180]";
    if (h.layer_type_ != type_tag) return "layer type is not 2001";
    if (h.size_latitude_frame_ > max_frame_side || h.size_longitude_frame_ > max_frame_side)
        return "frames larger than 10000 x 10000";
    return nullptr;
}

const char* layer::body_problem(const frame& f) const {
    const long long size = f.entry_.get_data_size(), offset = f.entry_.get_data_offset();
    if (size == 0) return "no body";
    if (size < 0) return "negative size";
    if (size > max_body_size) return "body larger than 64 MiB";
    // A body must start after the header and all table entries. For example, with 10 frames the
    // offset must be at least header_size plus 10 × entry_size.
    const long long table_end = header_size + static_cast<long long>(entry_size) * frames_.size();
    if (offset < table_end) return "offset inside the header or frame table";
    if (file_) {
        const long long length = file_->get_length();
        // The end-of-file check is skipped when the length is unknown, that is, negative.
        if (length >= 0 && start_ + offset + size > length) return "body runs past the end of the file";
    }
    return nullptr;
}

unsigned char* layer::load_body(frame& f) {
    if (!file_) {
        if (path_.empty() || !open_own_file(path_, file::mode_read | file::share_deny_none)) return nullptr;
    }
    // A seek that does not land on start_ drops the file, so the next call reopens it from path_.
    if (file_->seek(start_, file::begin) != start_) {
        file_.reset();
        return nullptr;
    }
    if (body_problem(f)) return nullptr;
    const int32_t offset = f.entry_.get_data_offset(), size = f.entry_.get_data_size();
    // The offset is relative to start_, so the seek is from the current position.
    if (file_->seek(offset, file::current) != start_ + offset) return nullptr;
    std::unique_ptr<unsigned char[]> body(new (std::nothrow) unsigned char[static_cast<size_t>(size)]);
    // A short read or a failed allocation leaves f.body_ as it was.
    if (!body || file_->read(body.get(), static_cast<size_t>(size)) != static_cast<size_t>(size)) return nullptr;
    f.body_ = std::move(body);
    return f.body_.get();
}

bool layer::open_own_file(const std::string& path, unsigned flags) {
    auto f = std::unique_ptr<file>(new (std::nothrow) file);
    if (!f || !f->open(path, flags)) return false;
    file_ = std::move(f);
    return true;
}

void layer::drop_file() { file_.reset(); }

void layer::adopt_file(std::unique_ptr<file> f) {
    file_ = std::move(f);
    path_ = file_ ? file_->get_file_path() : std::string();
}

// If reading fails, the frames and header are reset to a fresh header, so no partial layer
// remains.
bool layer::read_block(file* f) {
    frames_.clear();
    archive ar(f, archive::load);
    Serialize(ar);
    if (!ar.close()) {
        frames_.clear();
        header_ = header(this);
        return false;
    }
    return true;
}

bool layer::load_block(file* f, unsigned long offset) {
    if (!f) return false;
    // An offset of 0 reads from the file's current position without seeking.
    if (offset != 0 && f->seek(static_cast<long long>(offset), file::begin) != static_cast<long long>(offset))
        return false;
    drop_file();
    return read_block(f);
}

bool layer::load_path(const std::string& path) {
    drop_file();
    if (!open_own_file(path, file::mode_read | file::share_deny_none)) {
        frames_.clear();
        return false;
    }
    // The opened file is kept after success so that load_body can read bodies from it.
    if (!read_block(file_.get())) {
        drop_file();
        return false;
    }
    return true;
}

bool layer::fix_all() {
    bool all = true;
    for (frame_iterator it = begin(); it != end(); ++it) {
        frame* fr = *it;
        // Frames of size 0 are skipped. One failure does not stop the loop, but it makes the
        // result false.
        if (fr->size() != 0 && !fr->fix(true)) all = false;
    }
    return all;
}

}  // namespace telka_tech::slategfx
