/*
 * Keeps the decoded raster frames a view stopped showing, in a list ordered from most to least
 * recently shown. A map from (layer, frame index) to list positions lets take and hold find a
 * frame without walking the list. bytes_ holds the sum of frame_bytes over the held frames and
 * changes on every path that adds or removes one. trim and forget destroy frames from that list.
 */
#include "plugins/qzr/tile_keeper.h"

#include "slategfx/layer_bitmap.h"

namespace qzr {

size_t frame_bytes(const TileKeeper::bitmap& b) {
    const plat::Rect& r = b.get_source_rect();
    // A negative width or height counts as zero. Example: 100 x 50 pixels give 15000 bytes.
    const size_t w = r.width() > 0 ? static_cast<size_t>(r.width()) : 0;
    const size_t h = r.height() > 0 ? static_cast<size_t>(r.height()) : 0;
    return w * h * 3;
}

// Frames are destroyed from the least recently shown end.
TileKeeper::~TileKeeper() {
    while (!held_.empty()) drop(std::prev(held_.end()));
}

void TileKeeper::drop(std::list<Entry>::iterator it) {
    // The map entry goes first, while the iterator still reaches the owner and index.
    where_.erase({it->owner, it->index});
    bytes_ -= it->bytes;
    held_.erase(it);
}

std::unique_ptr<TileKeeper::bitmap> TileKeeper::take(layer* l, int index) {
    const auto found = where_.find({l, index});
    if (found == where_.end()) return nullptr;
    const auto it = found->second;
    std::unique_ptr<bitmap> frame = std::move(it->frame);
    bytes_ -= it->bytes;
    where_.erase(found);
    held_.erase(it);
    ++taken_;
    return frame;
}

void TileKeeper::hold(const layer* l, int index, std::unique_ptr<bitmap> b) {
    if (!b) return;
    const auto found = where_.find({l, index});
    // Replacing a frame first drops the old one, so bytes_ never counts both.
    if (found != where_.end()) drop(found->second);  // never two of one frame
    const size_t size = frame_bytes(*b);
    held_.push_front({l, index, std::move(b), size});
    // After push_front, begin() is the entry just added.
    where_[{l, index}] = held_.begin();
    bytes_ += size;
}

void TileKeeper::trim(size_t bytes) {
    while (bytes_ > bytes && !held_.empty()) drop(std::prev(held_.end()));
}

void TileKeeper::forget(const layer* l) {
    for (auto it = held_.begin(); it != held_.end();) {
        // The next position is saved before drop erases the current node and invalidates it.
        const auto next = std::next(it);
        if (it->owner == l) drop(it);
        it = next;
    }
}

}  // namespace qzr
