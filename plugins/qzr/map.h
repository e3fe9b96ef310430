#pragma once
// A loaded qzr map: its layers in file order, the map box, the icon table and
// the projection the view works through, with reading, painting and the view
// operations of the plug-in.
//
// The view lives in one of three places, by what the map holds:
// - a raster map (one with tiled raster layers) whose view centre lies on a
//   usable raster layer: that layer's conversion (the last such layer in file
//   order); it alone of the raster layers is drawn, vector layers over it;
// - a raster map whose centre lies on none: the plain transformation; only
//   the footprints of the raster layers are drawn;
// - any other map: the projection in force, the map projection of vector
//   maps or the georeference of the last picture layer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugins/qzr/picture.h"
#include "plugins/qzr/projection.h"
#include "plugins/qzr/raster.h"
#include "plugins/qzr/raster_transformation.h"
#include "plugins/qzr/shapes.h"
#include "plugins/qzr/transformation.h"
#include "plugins/qzr_format/map_format.h"

namespace telka_tech::slategfx {
class paint;
}

namespace qzr {

class CVMap;
class CVCanvas;

class CVLayer {
public:
    // Vector shapes and pictures into the canvas, raster frames through the
    // painter (null: none are drawn).
    void Paint(CVCanvas& canvas, telka_tech::slategfx::paint* painter = nullptr);
    void PaintLabels(CVCanvas& canvas);

    // The records of picture and raster layers; each becomes the map's projection.
    bool take_image(const format::ImageRecord& image, format::Reader& reader);
    bool take_raster(const format::RasterRecord& raster, format::Reader& reader);

    int32_t type = 0;
    int32_t reserved = 0;
    int32_t nx = 0, ny = 0;
    int32_t cell_count = 0;
    int32_t label_attribute = -1;
    uint8_t flag = 0;
    uint32_t pen_color = 0x00800000;    // RGB(0, 0, 128)
    uint32_t brush_color = 0x008CB4D2;  // RGB(210, 180, 140)
    CVBox box;
    CVMap* map = nullptr;
    int32_t icon_id = 0;
    AttributeLayout attributes;

    // Content by type.
    std::vector<CVPointSet> point_cells;
    std::vector<CVPolylineSet> line_cells;
    std::vector<CVPolygonSet> polygon_cells;
    std::unique_ptr<CVIconTable> icons;
    std::unique_ptr<CVImageShape> image;
    std::unique_ptr<CVRasterShape> raster;

    // A point layer's icon in the map's icon table, found once when the map
    // has been read (CVMap::resolve_icons); null when it has none.
    const uint16_t* icon_pixels = nullptr;
    const CVIconTable::Entry* icon_entry = nullptr;
};

class CVMap {
public:
    CVMap();

    // Fills an empty map from the reader's position. False when the file is
    // not a readable map, or when what it holds does not fit in memory; the
    // caller then drops the whole map.
    bool Read(format::Reader& reader);
    // Finds the icon of every point layer in the icon table in force (the
    // last one read). Read does it; a map built by hand calls it before it
    // is painted.
    void resolve_icons();

    // The view: centre in degrees, angle in radians, metres per pixel.
    void SetView(int32_t width, int32_t height);
    void SetPosition(double longitude, double latitude, double angle);
    void SetScale(double scale);
    double GetScale();
    void GetPosition(double* longitude, double* latitude, double* angle);
    double GetScaleStep(double scale, int direction) const;
    // False (nothing written) when the conversion refuses the point.
    bool ToScreen(double longitude, double latitude, double* x, double* y);
    bool FromScreen(double x, double y, double* longitude, double* latitude);
    void GetBoundingBox(double* longitude1, double* latitude1, double* longitude2, double* latitude2) const;

    // Every layer in file order, then the labels of the point layers. A raster
    // map whose view lies on no raster layer shows their footprints only.
    void Paint(CVCanvas& canvas, telka_tech::slategfx::paint* painter = nullptr);
    void PaintLabels(CVCanvas& canvas);
    // The load-time survey of a raster map, written to the trace.
    void Learn(const PixelRect& view);

    // The raster layer the view lies on; null for none.
    CVRasterShape* current_raster() const;
    // What the shapes are painted through: the current raster layer's view,
    // or the projection in force.
    CVProjection& paint_projection();

    int32_t layer_count = 0;
    CVBox box;
    std::vector<std::unique_ptr<CVLayer>> layers;
    PixelPoint view_centre;
    PixelPoint view_origin;
    const CVIconTable* icon_table = nullptr;
    uint32_t version = 0;
    bool has_raster_or_image = false;
    bool has_raster = false;
    CVMapProjection map_projection;
    CVProjection* projection = nullptr;
    CVTransformation plain;
    CVRasterTransformation* raster_conversion = nullptr;
    int32_t current_raster_layer = -1;
    CVRasterProjection raster_projection;
    PixelRect view_rect;
    int32_t view_width = 0, view_height = 0;

    // Reused while painting.
    std::vector<PixelPoint> scratch;

private:
    void place_pictures(double longitude, double latitude);
};

}  // namespace qzr
