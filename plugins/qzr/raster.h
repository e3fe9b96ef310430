#pragma once
// Tiled raster layers of a map and the raster cache that draws them.
//
// A raster layer embeds a layer file of the graphics library (header, frame
// table, JPEG frame bodies). The layer reads its header and table when the
// map is read and its frame bodies later, from the map file by path, when a
// paint needs them. Every raster layer of the process registers with the one
// raster cache under its record's cache id; the cache owns the tile list of
// the view and the frames kept from earlier views, and draws through the
// painter of the paint.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "plugins/qzr/projection.h"
#include "plugins/qzr/raster_transformation.h"
#include "plugins/qzr/shapes.h"
#include "plugins/qzr/tile_keeper.h"
#include "plugins/qzr_format/map_format.h"
#include "slategfx/bitmap_list.h"
#include "slategfx/read_layer.h"

namespace telka_tech::slategfx {
class paint;
}

namespace qzr {

// Straight-line distance in metres between two points (first = longitude,
// second = latitude, degrees) on a sphere whose radius shrinks with the
// latitude, truncated toward zero.
int32_t chord_distance(GeoPoint p, GeoPoint q);

class CVRasterShape : public CVShape {
public:
    CVRasterShape() = default;
    ~CVRasterShape() override;
    CVRasterShape(const CVRasterShape&) = delete;
    CVRasterShape& operator=(const CVRasterShape&) = delete;

    // Takes the record the map reader found: loads the embedded layer's
    // header and frame table from where the reader reads (the file by its
    // path, or the memory), registers with the raster cache and measures the
    // picture. False when the embedded layer cannot be read.
    bool Read(const format::RasterRecord& record, format::Reader& reader);
    bool is_visible(CVProjection&, const PixelRect&) const override { return false; }
    bool rescale(double) override { return false; }
    // Draws the layer's frames that cover its view through the cache.
    bool Paint(telka_tech::slategfx::paint* painter);

    // A layer whose grid can be walked and whose picture has a place and a
    // scale: a valid layer file, finite transform values and a positive
    // finite perfect scale. Any other draws nothing and never becomes the
    // view's layer.
    bool usable() const { return usable_; }

    telka_tech::slategfx::read_layer layer;
    CVBox image_box;  // the picture's four corners: min and max longitude, latitude
    double transform[12] = {};
    CVRasterTransformation conversion;
    CVGeoReference georeference;
    int32_t cache_id = -1;

private:
    void Fit();
    bool usable_ = false;
};

class CVRasterCache {
public:
    // The view's frames and the frames kept from earlier views together stay
    // within this many bytes; the view's own frames are always held.
    static constexpr size_t kBudget = 64u << 20;

    CVRasterCache();
    virtual ~CVRasterCache();
    CVRasterCache(const CVRasterCache&) = delete;
    CVRasterCache& operator=(const CVRasterCache&) = delete;

    // False for a null layer, a negative id or one already registered.
    bool Add(int32_t id, CVRasterShape* layer);
    // Drops the layer's frames; unregisters the id only when it maps to this
    // layer (another layer may have asked for the same id in vain).
    void Remove(int32_t id, const CVRasterShape* layer);
    bool IsEmpty() const { return layers.empty(); }
    // The first layer registered, while it is registered.
    CVRasterShape* CurrentLayer() const;
    double CurrentZoom() const;
    // Draws the layer's frames that cover its view at its zoom onto the
    // painter; false for a painter of another kind or a layer that cannot draw.
    virtual bool Paint(telka_tech::slategfx::paint* painter, CVRasterShape* layer);

    GeoPoint centre;  // picture centre of the first layer registered
    int32_t current_id = -1;
    int32_t current_level = 0;
    std::unordered_map<int32_t, CVRasterShape*> layers;
    std::vector<double> levels;
    TileKeeper keeper;
    telka_tech::slategfx::ce_paint::bitmap_list tiles;
    // The frames decoded by the last paint, and by every paint.
    size_t decoded_last = 0;
    size_t decoded_total = 0;

private:
    const CVRasterShape* drawn_ = nullptr;  // the layer the tile list shows
};

// The one raster cache of the process: made by the first raster layer read,
// destroyed with the last registered one.
extern CVRasterCache* raster_cache;

}  // namespace qzr
