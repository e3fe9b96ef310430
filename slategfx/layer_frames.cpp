// Frames, the frame list and the frame iterator of a layer.
#include <cstring>
#include <new>

#include "slategfx/archive.h"
#include "slategfx/layer.h"
#include "slategfx/write_layer.h"

namespace telka_tech::slategfx {

// ------------------------------------------------------------------- frame

layer::frame::frame(layer* owner) : entry_(this), layer_(owner) {}

// Size and offset are recorded even when data is null or the allocation fails; the body is then
// null, and fix(true) goes to the layer's file.
layer::frame::frame(layer* owner, const void* data, unsigned size, unsigned offset) : entry_(this), layer_(owner) {
    entry_.set_data_size(static_cast<int32_t>(size));
    entry_.set_data_offset(static_cast<int32_t>(offset));
    if (data && size > 0) {
        body_.reset(new (std::nothrow) unsigned char[size]);
        if (body_) std::memcpy(body_.get(), data, size);
    }
}

layer::frame::~frame() = default;

unsigned char* layer::frame::fix(bool load) {
    if (!layer_) return nullptr;
    if (!load) {
        // Bodies of a write_layer are kept, since saving writes them from memory.
        if (!layer_->is_kind_of(&write_layer::classwrite_layer)) body_.reset();
        return nullptr;
    }
    // A body already held is returned without reading the file again.
    if (body_) return body_.get();
    return layer_->load_body(*this);
}

// -------------------------------------------------------------- frame list

layer::frame_list::~frame_list() { clear(); }

void layer::frame_list::clear() { frames_.clear(); }

// Any index outside the list, including the end's -1, gives null.
layer::frame* layer::frame_list::at(int index) const {
    if (index < 0 || index >= size()) return nullptr;
    return frames_[static_cast<size_t>(index)].get();
}

// Example: with 4 columns, frames 256 high and column_ 2, row y = 600 lies in frame row 2, so the
// index is 2 + 2 * 4 = 10. A column out of range, a zero frame height or an index past the list
// gives the end.
layer::frame_iterator layer::frame_list::operator[](unsigned y) const {
    frame_iterator end_position(static_cast<unsigned>(-1), layer_);
    if (!layer_ || frames_.empty()) return end_position;
    const header& h = layer_->header_;
    const long long columns = h.count_latitude_frames_;
    if (column_ < 0 || column_ >= columns) return end_position;
    const auto frame_height = static_cast<uint32_t>(h.size_longitude_frame_);
    if (frame_height == 0) return end_position;
    const unsigned long long index =
        static_cast<unsigned long long>(column_) + (y / frame_height) * static_cast<unsigned long long>(columns);
    if (index >= frames_.size()) return end_position;
    return frame_iterator(static_cast<unsigned>(index), layer_);
}

void layer::frame_list::Serialize(archive& ar) {
    if (ar.is_loading()) {
        clear();
        const header& h = layer_->header_;
        long long n = 0;
        // Unless both counts are positive, no entries are read.
        if (h.count_latitude_frames_ > 0 && h.count_longitude_frames_ > 0)
            n = static_cast<long long>(h.count_latitude_frames_) * h.count_longitude_frames_;
        // The table must lie within the file: no allocation follows a count
        // that the file's length does not back.
        const long long left = ar.bytes_left();
        // Example: 1000 entries need 8000 bytes, so with 5000 bytes left loading fails before
        // anything is reserved. A negative bytes_left skips the length test, leaving only
        // max_frames.
        if (n > max_frames || (left >= 0 && n * entry_size > left)) {
            ar.set_failed();
            return;
        }
        frames_.reserve(static_cast<size_t>(n));
        for (long long i = 0; i < n; ++i) {
            auto f = std::make_unique<frame>(layer_);
            f->entry_.Serialize(ar);
            // A table cut short is dropped whole, so no partial list remains.
            if (!ar.ok()) {
                clear();
                return;
            }
            frames_.push_back(std::move(f));
        }
        return;
    }
    // All entries are written first, then the bodies in list order; the offsets are written as
    // held and are not recomputed here.
    for (const auto& f : frames_) f->entry_.Serialize(ar);
    for (const auto& f : frames_) {
        // Bodies must be in memory here; frames of size 0 write nothing.
        if (f->size() > 0) ar.write(f->get_body(), static_cast<size_t>(f->size()));
    }
}

// ---------------------------------------------------------- frame iterator

int layer::frame_iterator::count() const { return layer_ ? layer_->frames_.size() : 0; }

// Example with 3 frames: -1 moves to 0, then 1, then 2, then back to -1.
layer::frame_iterator& layer::frame_iterator::operator++() {
    const int n = count();
    if (n == 0)
        index_ = -1;
    else if (index_ < 0)
        index_ = 0;
    else
        index_ = index_ + 1 < n ? index_ + 1 : -1;
    return *this;
}

layer::frame_iterator& layer::frame_iterator::operator--() {
    const int n = count();
    if (n == 0)
        index_ = -1;
    else if (index_ <= 0)
        index_ = n - 1;
    else
        index_ = index_ - 1;
    return *this;
}

layer::frame_iterator& layer::frame_iterator::operator+=(int k) {
    const int n = count();
    const long long target = static_cast<long long>(index_) + k;
    index_ = (n == 0 || target < 0 || target >= n) ? -1 : static_cast<int32_t>(target);
    return *this;
}

// From the end (-1), moving back goes below 0 and so lands on frame 0.
layer::frame_iterator& layer::frame_iterator::operator-=(int k) {
    const int n = count();
    const long long target = static_cast<long long>(index_) - k;
    if (n == 0)
        index_ = -1;
    else
        index_ = (target < 0 || target >= n) ? 0 : static_cast<int32_t>(target);
    return *this;
}

// Example: with 4 columns, index 6 moves to 2, and index 2 clamps to 0.
layer::frame_iterator& layer::frame_iterator::top() {
    return *this -= layer_ ? layer_->header_.count_latitude_frames_ : 0;
}

// Example: with 4 columns and 8 frames, index 6 would become 10, so it becomes the end.
layer::frame_iterator& layer::frame_iterator::bottom() {
    return *this += layer_ ? layer_->header_.count_latitude_frames_ : 0;
}

layer::frame* layer::frame_iterator::operator*() const { return layer_ ? layer_->frames_.at(index_) : nullptr; }

}  // namespace telka_tech::slategfx
