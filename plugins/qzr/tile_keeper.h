#pragma once
// The decoded frames of raster layers that left the view, kept so that a
// view coming back shows them without decoding again. The tile list hands
// over every frame it stops showing; the keeper holds them in the order they
// were last shown and, once the whole cache (the view's frames and these)
// grows beyond its bound, destroys the least recently used first.
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <utility>

#include "slategfx/bitmap_list.h"

namespace qzr {

class TileKeeper : public telka_tech::slategfx::ce_paint::bitmap_list::keeper {
public:
    using layer = telka_tech::slategfx::layer;
    using bitmap = telka_tech::slategfx::ce_paint::bitmap;

    TileKeeper() = default;
    ~TileKeeper() override;
    TileKeeper(const TileKeeper&) = delete;
    TileKeeper& operator=(const TileKeeper&) = delete;

    std::unique_ptr<bitmap> take(layer* l, int index) override;
    void keep(layer* l, int index, std::unique_ptr<bitmap> b) override { hold(l, index, std::move(b)); }
    // Takes frame `index` of l as the most recently shown.
    void hold(const layer* l, int index, std::unique_ptr<bitmap> b);

    // Destroys the least recently shown frames until at most `bytes` are held.
    void trim(size_t bytes);
    // Destroys every frame of the layer (it is going away).
    void forget(const layer* l);

    size_t bytes() const { return bytes_; }
    size_t count() const { return held_.size(); }
    // Frames handed back since the counter was last reset.
    size_t taken() const { return taken_; }
    void reset_taken() { taken_ = 0; }

private:
    struct Entry {
        const layer* owner;
        int index;
        std::unique_ptr<bitmap> frame;
        size_t bytes;
    };
    using Key = std::pair<const layer*, int>;
    void drop(std::list<Entry>::iterator it);

    std::list<Entry> held_;  // most recently shown first
    std::map<Key, std::list<Entry>::iterator> where_;
    size_t bytes_ = 0;
    size_t taken_ = 0;
};

// The memory a decoded frame takes: its pixels at 24 bits.
size_t frame_bytes(const TileKeeper::bitmap& b);

}  // namespace qzr
