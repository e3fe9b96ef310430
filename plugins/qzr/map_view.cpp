// The view of a loaded map: position, scale, scale steps and conversions, in
// the three places the view can live (the current raster layer's conversion,
// the plain transformation of a raster map off its layers, or the projection
// in force), and the load-time survey of raster maps.
#include <cmath>

#include "plugins/qzr/debug_log.h"
#include "plugins/qzr/map.h"

namespace qzr {

namespace {

bool inside(const CVBox& b, double longitude, double latitude) {
    return b.min_x <= longitude && longitude <= b.max_x && b.min_y <= latitude && latitude <= b.max_y;
}

}  // namespace

CVRasterShape* CVMap::current_raster() const {
    if (!has_raster || current_raster_layer < 0 || static_cast<size_t>(current_raster_layer) >= layers.size())
        return nullptr;
    return layers[static_cast<size_t>(current_raster_layer)]->raster.get();
}

CVProjection& CVMap::paint_projection() {
    if (CVRasterShape* r = current_raster()) {
        raster_projection.set(&r->conversion);
        return raster_projection;
    }
    return *projection;
}

void CVMap::SetView(int32_t width, int32_t height) {
    view_width = width;
    view_height = height;
    view_rect = {0, 0, width, height};
    plain.set_view(width, height);
    projection->SetView(width, height, 0.01);
    for (auto& layer : layers)
        if (layer->raster) layer->raster->conversion.set_view(width, height);
}

void CVMap::SetPosition(double longitude, double latitude, double angle) {
    // A centre or angle that is not a number would poison every coefficient;
    // the view keeps its position.
    if (!std::isfinite(longitude) || !std::isfinite(latitude) || !std::isfinite(angle)) return;
    if (has_raster) {
        DebugLog& log = debug_log();
        log << " SET POSITION starting\n";
        current_raster_layer = -1;
        for (size_t i = 0; i < layers.size(); ++i) {
            const CVRasterShape* r = layers[i]->raster.get();
            if (!r) continue;
            const CVBox& b = r->image_box;
            log << "SET POSITION bounding box ( " << b.min_x << " , " << b.min_y << " - " << b.max_x << " , " << b.max_y
                << " )\n";
            // Where layers overlap, the last one in file order wins.
            if (r->usable() && inside(b, longitude, latitude)) current_raster_layer = static_cast<int32_t>(i);
        }
        log << " SET POSITION pos = '" << longitude << ", " << latitude << "' current_layer = " << current_raster_layer
            << "\n";
        if (CVRasterShape* r = current_raster()) {
            raster_conversion = &r->conversion;
            raster_conversion->position = {longitude, latitude};
            raster_conversion->Shift();
        } else {
            plain.set_center(longitude, latitude);
            plain.set_angle(angle);
        }
        place_pictures(longitude, latitude);
        return;
    }
    // The pixel of the new centre in the old view, taken before the
    // projection moves.
    const PixelPoint p = projection->GeoToPixel({longitude, latitude});
    projection->SetOrigin({longitude, latitude}, angle);
    view_centre = p;
    view_origin = {saturate_i32(int64_t{p.x} - view_width / 2), saturate_i32(int64_t{p.y} - view_height / 2)};
    place_pictures(longitude, latitude);
}

void CVMap::place_pictures(double longitude, double latitude) {
    // Each picture puts its pixel under the centre at the view's centre.
    for (auto& layer : layers)
        if (layer->image) layer->image->Place({longitude, latitude}, view_width, view_height);
}

void CVMap::SetScale(double scale) {
    if (has_raster) {
        // The conversion snaps any scale to its zoom steps; plain refuses
        // what is not a positive number.
        if (CVRasterShape* r = current_raster())
            r->conversion.SetScale(scale);
        else
            plain.set_scale(scale);
        return;
    }
    // A scale that is not a positive number would make every coefficient
    // infinite; it is refused and the view keeps its scale.
    if (!(scale > 0.0) || !std::isfinite(scale)) return;
    projection->SetScale(0.01 / scale);
}

double CVMap::GetScale() {
    if (has_raster) {
        const CVRasterShape* r = current_raster();
        return r ? r->conversion.scale : plain.scale();
    }
    const double s = projection->GetScale();
    return s > 0.0 ? 0.01 / s : 0.0;
}

void CVMap::GetPosition(double* longitude, double* latitude, double* angle) {
    if (has_raster) {
        if (const CVRasterShape* r = current_raster()) {
            *longitude = r->conversion.position.x;
            *latitude = r->conversion.position.y;
            *angle = 0.0;
        } else {
            *longitude = plain.longitude();
            *latitude = plain.latitude();
            *angle = plain.angle();
        }
        return;
    }
    const GeoPoint origin = projection->GetOrigin();
    *longitude = origin.x;
    *latitude = origin.y;
    *angle = projection->angle();
}

double CVMap::GetScaleStep(double scale, int direction) const {
    if (!has_raster_or_image) return step_scale(vector_scale_steps, scale, direction);
    if (const CVRasterShape* r = current_raster()) return r->conversion.NearestScale(scale, direction);
    return step_scale(plain_scale_steps, scale, direction);
}

bool CVMap::ToScreen(double longitude, double latitude, double* x, double* y) {
    PixelPoint p;
    if (CVRasterShape* r = current_raster()) {
        p = r->conversion.to_screen({longitude, latitude});
    } else if (has_raster) {
        return plain.to_screen(longitude, latitude, x, y);
    } else {
        p = projection->GeoToPixel({longitude, latitude});
    }
    *x = p.x;
    *y = p.y;
    return true;
}

bool CVMap::FromScreen(double x, double y, double* longitude, double* latitude) {
    GeoPoint g;
    if (const CVRasterShape* r = current_raster()) {
        g = r->conversion.FromScreen(saturate_i32(x), saturate_i32(y));
    } else if (has_raster) {
        return plain.from_screen(x, y, longitude, latitude);
    } else {
        // Degrees for every map, pictures included.
        g = projection->ViewToDegrees({saturate_i32(x), saturate_i32(y)});
    }
    *longitude = g.x;
    *latitude = g.y;
    return true;
}

void CVMap::GetBoundingBox(double* longitude1, double* latitude1, double* longitude2, double* latitude2) const {
    CVBox b = box;
    if (has_raster) {
        // The first raster layer that can be shown; zeros when none can.
        b = CVBox{};
        for (const auto& layer : layers) {
            if (layer->raster && layer->raster->usable()) {
                b = layer->raster->image_box;
                break;
            }
        }
    }
    *longitude1 = b.min_x;
    *latitude1 = b.min_y;
    *longitude2 = b.max_x;
    *latitude2 = b.max_y;
}

void CVMap::Learn(const PixelRect&) {
    if (!has_raster) return;
    DebugLog& log = debug_log();
    log << "LEARN layers count = " << layer_count << "\n";
    for (const auto& layer : layers) {
        const CVRasterShape* r = layer->raster.get();
        if (!r) continue;
        const CVBox& b = layer->box;
        log << "LEARN bounding box = " << b.min_x << " , " << b.min_y << " - " << b.max_x << " , " << b.max_y << "\n";
        const GeoPoint centre = raster_cache ? raster_cache->centre : GeoPoint{};
        log << "LEARN position = " << centre.x << " , " << centre.y << "\n";
        log << "LEARN scale = " << (raster_cache ? raster_cache->CurrentZoom() : 1.0) << "\n";
        const auto* h = r->layer.get_header();
        log << "LEARN size = " << h->get_width_layer_image() << " , " << h->get_height_layer_image() << "\n";
        log << "LEARN MPC = " << r->georeference.mpc() << "\n";
        for (int i = 0; i < 12; i += 3)
            log << "LEARN KOEF = " << r->transform[i] << " - " << r->transform[i + 1] << " - " << r->transform[i + 2]
                << "\n";
    }
}

}  // namespace qzr
