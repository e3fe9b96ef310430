// The stored forms of the layer header and of a frame table entry.
#include "slategfx/archive.h"
#include "slategfx/layer.h"

namespace telka_tech::slategfx {

layer::header::header(layer* owner) : layer_(owner) {}

// Loading and storing walk the same fields in the same order, 276 bytes in all. Reserved gaps are
// skipped on load and zero-filled on store, so a stored header reads back with the same field
// values.
void layer::header::Serialize(archive& ar) {
    if (ar.is_loading()) {
        ar.get_i32(layer_type_);
        ar.skip(20);
        ar.get_f64(min_latitude_);
        ar.get_f64(max_latitude_);
        ar.get_f64(min_longitude_);
        ar.get_f64(max_longitude_);
        ar.skip(16);
        for (double& t : transform_) ar.get_f64(t);
        ar.skip(80);
        ar.get_i32(width_layer_image_);
        ar.get_i32(height_layer_image_);
        ar.skip(4);
        // The row count is stored before the column count, and frame height before frame width.
        ar.get_i32(count_longitude_frames_);
        ar.get_i32(count_latitude_frames_);
        ar.get_i32(size_longitude_frame_);
        ar.get_i32(size_latitude_frame_);
        return;
    }
    ar.put_i32(layer_type_);
    ar.write_zeros(20);
    ar.put_f64(min_latitude_);
    ar.put_f64(max_latitude_);
    ar.put_f64(min_longitude_);
    ar.put_f64(max_longitude_);
    ar.write_zeros(16);
    for (double t : transform_) ar.put_f64(t);
    ar.write_zeros(80);
    ar.put_i32(width_layer_image_);
    ar.put_i32(height_layer_image_);
    ar.write_zeros(4);
    ar.put_i32(count_longitude_frames_);
    ar.put_i32(count_latitude_frames_);
    ar.put_i32(size_longitude_frame_);
    ar.put_i32(size_latitude_frame_);
}

// An entry is 8 bytes, offset then size, matching entry_size.
void layer::frame::entry::Serialize(archive& ar) {
    if (ar.is_loading()) {
        ar.get_i32(data_offset_);
        ar.get_i32(data_size_);
    } else {
        ar.put_i32(data_offset_);
        ar.put_i32(data_size_);
    }
}

}  // namespace telka_tech::slategfx
