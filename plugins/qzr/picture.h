#pragma once
// Picture layers: one georeferenced picture (GIF, BMP, JPEG or PNG) per
// layer, decoded once by the platform's codecs and drawn with the canvas.
//
// Placement: the picture pixel under the view's geographic centre lands at
// the view's centre, so the picture moves with every pan. The picture's
// georeference keeps that placement as its pixel offset, so converting to
// and from the view agrees with what is drawn.
#include <array>
#include <cstdint>
#include <vector>

#include "plugins/qzr/projection.h"
#include "plugins/qzr/shapes.h"
#include "plugins/qzr_format/map_format.h"

namespace plat {
class Bitmap;
}

namespace qzr {

class CVCanvas;

class CVImageShape : public CVShape {
public:
    CVImageShape() = default;
    ~CVImageShape() override;
    CVImageShape(const CVImageShape&) = delete;
    CVImageShape& operator=(const CVImageShape&) = delete;

    // Takes the record and its picture bytes from the reader. A picture that
    // cannot be decoded still loads (it shows "Decompressing image error"
    // once and draws nothing); only missing bytes fail.
    bool Read(const format::ImageRecord& record, format::Reader& reader);
    // Decodes the picture at percent of its size into a 24-bit bitmap; false
    // (and the message) when it cannot be decoded or the size is out of range.
    bool decode(double percent);
    bool rescale(double factor) override;
    bool is_visible(CVProjection&, const PixelRect&) const override { return false; }

    // Places the picture for a view of width x height centred on `centre`.
    void Place(GeoPoint centre, int32_t view_width, int32_t view_height);
    // Draws the picture where it was placed, when it meets the view.
    void Paint(CVCanvas& canvas);

    int32_t size = 0;
    int32_t width = 0, height = 0;  // as the record gives them
    std::vector<uint8_t> data;      // the compressed picture
    plat::Bitmap* bitmap = nullptr;
    PixelPoint position;  // the view pixel of the picture's top-left corner
    CVGeoReference georeference;
};

// Where a picture's top-left corner goes so that its pixel `under_centre`
// lands at the centre of a view of width x height.
PixelPoint picture_position(PixelPoint under_centre, int32_t view_width, int32_t view_height);

}  // namespace qzr
