/*
 * Reads a map's embedded raster layers and draws them through one process-wide cache.
 * CVRasterShape::Read loads the layer's header and frame table, copies its twelve transform
 * values, registers the shape with the cache under its cache id, and then calls Fit. Fit finds the
 * picture's geographic box and its metres per picture pixel. CVRasterCache::Paint builds or
 * updates the tile list for the shape's view. When the list switches to another layer, the old
 * layer's decoded frames go to the keeper, and the keeper is trimmed so that the view plus the
 * kept frames stay within kBudget. The last shape destroyed deletes the cache.
 */
#include "plugins/qzr/raster.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "plugins/qzr/debug_log.h"
#include "slategfx/file.h"
#include "slategfx/layer_bitmap.h"
#include "slategfx/paint.h"

namespace qzr {

namespace sg = telka_tech::slategfx;

// Created by the first CVRasterShape::Read or Paint that finds it null, and deleted by the
// destructor that leaves it with no layers.
CVRasterCache* raster_cache = nullptr;

namespace {

void log_box(DebugLog& log, const char* prefix, const CVBox& b, const char* suffix) {
    log << prefix << b.min_x << " , " << b.min_y << " - " << b.max_x << " , " << b.max_y << suffix;
}

bool finite_box(const CVBox& b) {
    return std::isfinite(b.min_x) && std::isfinite(b.min_y) && std::isfinite(b.max_x) && std::isfinite(b.max_y);
}

// The frame a decoded bitmap of layer l shows.
int frame_index(const sg::layer& l, const sg::ce_paint::bitmap& b) {
    const sg::layer::header& h = *l.get_header();
    const int32_t fw = h.get_size_latitude_frame(), fh = h.get_size_longitude_frame();
    // A zero or negative frame size gives -1 instead of dividing by zero.
    if (fw <= 0 || fh <= 0) return -1;
    const plat::Rect& s = b.get_source_rect();
    // Row times frames per row plus column. For example, with 256 by 256 frames, four per row, and
    // a source rectangle at left 256 and top 512, the row is 2 and the column is 1, giving frame
    // 9.
    return static_cast<int>((s.top / fh) * static_cast<int64_t>(h.get_count_latitude_frames()) + s.left / fw);
}

}  // namespace

int32_t chord_distance(GeoPoint p, GeoPoint q) {
    constexpr double f = 0.01745329251388889;
    auto cartesian = [](GeoPoint g, double out[3]) {
        // The radius is taken with the latitude in degrees here.
        const double r = 6378245.0 - (std::fabs(g.y) / 3.141592653589793) * 0.5 * 21382.0;
        out[0] = r * std::cos(g.y * f) * std::cos(g.x * f);
        out[1] = r * std::cos(g.y * f) * std::sin(g.x * f);
        out[2] = r * std::sin(g.y * f);
    };
    double a[3], b[3];
    cartesian(p, a);
    cartesian(q, b);
    // The root is never negative, so the result lies between 0 and the i32 maximum.
    return saturate_i32(
        std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])));
}

// ------------------------------------------------------------ CVRasterShape

CVRasterShape::~CVRasterShape() {
    if (!raster_cache) return;
    // This unregisters the id only if it maps to this shape, so a shape whose Add was refused
    // leaves its namesake registered.
    raster_cache->Remove(cache_id, this);
    // Once the last layer is gone the cache is deleted, and the next Read makes a fresh one.
    if (raster_cache->IsEmpty()) {
        delete raster_cache;
        raster_cache = nullptr;
    }
}

bool CVRasterShape::Read(const format::RasterRecord& record, format::Reader& reader) {
    // This is set before loading, so the destructor's Remove uses it even when the read fails.
    cache_id = record.cache_id;
    // The embedded header and frame table, from where the map is read. From
    // a file the layer remembers its path and reads the frame bodies from it
    // later; from memory it holds no way to the bodies and draws nothing.
    bool loaded = false;
    if (!reader.path().empty()) {
        sg::file f;
        loaded = f.open(reader.path(), sg::file::mode_read | sg::file::share_deny_none) &&
                 layer.load(&f, static_cast<unsigned long>(record.layer_start));
    } else if (reader.memory() && record.layer_start < reader.size()) {
        sg::mem_file m(reader.memory() + record.layer_start, static_cast<size_t>(reader.size() - record.layer_start));
        loaded = layer.load(&m, 0);
    }
    // A failed load leaves the shape unregistered and not usable.
    if (!loaded) return false;

    const sg::layer::header& h = *layer.get_header();
    // Values 0..5 map picture pixels to degrees; values 6..11 map back.
    std::copy(layer.get_transform(), layer.get_transform() + 12, transform);
    georeference.SetImageRect({0, 0, h.get_width_layer_image(), h.get_height_layer_image()});
    georeference.SetTransform(transform);
    if (!raster_cache) raster_cache = new CVRasterCache;
    // Add refuses a negative or already-taken id; such a shape stays unregistered but Read still
    // answers true.
    raster_cache->Add(cache_id, this);
    // Fit reads the copied transform, so it must come after the copy.
    Fit();
    usable_ = layer.is_valid() && std::all_of(transform, transform + 12, [](double v) { return std::isfinite(v); }) &&
              finite_box(image_box) && std::isfinite(conversion.perfect_scale) && conversion.perfect_scale > 0;
    return true;
}

void CVRasterShape::Fit() {
    DebugLog& log = debug_log();
    const sg::layer::header& h = *layer.get_header();
    const double W = static_cast<uint32_t>(h.get_width_layer_image());
    const double H = static_cast<uint32_t>(h.get_height_layer_image());
    const double* t = transform;
    // Only the direct half (t0..t5) is used: picture pixel to longitude and latitude.
    auto geo = [t](double x, double y) { return GeoPoint{t[0] * x + t[1] * y + t[2], t[3] * x + t[4] * y + t[5]}; };
    const GeoPoint corners[4] = {geo(0, 0), geo(W, 0), geo(0, H), geo(W, H)};
    // The box starts as the first corner, so the min and max loop needs no sentinel values.
    image_box = {corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const GeoPoint& c : corners) {
        image_box.min_x = std::min(image_box.min_x, c.x);
        image_box.min_y = std::min(image_box.min_y, c.y);
        image_box.max_x = std::max(image_box.max_x, c.x);
        image_box.max_y = std::max(image_box.max_y, c.y);
    }
    log_box(log, "\nbounding box ( ", image_box, " )\n");
    // The picture's width measured along one parallel, half a picture above it.
    const GeoPoint a = geo(-W / 2, -H / 2);
    GeoPoint b = geo(W / 2, -H / 2);
    // Forcing the same latitude keeps the chord along one parallel, W picture pixels long.
    b.y = a.y;
    const int32_t dist = chord_distance(a, b);
    log << "\ndistance ( " << dist << " image width " << W << " )\n";
    // For example, a 51200 m chord over a 1024-pixel width gives 50 m per pixel. A zero width
    // gives 0, which makes the shape unusable.
    conversion.Init(transform, W > 0 ? dist / W : 0.0);
}

bool CVRasterShape::Paint(sg::paint* painter) {
    // A layer read while another map held the cache draws through a new one.
    if (!raster_cache) raster_cache = new CVRasterCache;
    return raster_cache->Paint(painter, this);
}

// ------------------------------------------------------------ CVRasterCache

CVRasterCache::CVRasterCache()
    : levels{70,  80,  100, 120, 130, 160,  170,  180,  220,  230,  260,  300,  340,  380,  400,  450,  500,  600,
             650, 700, 750, 800, 950, 1000, 1200, 1400, 1600, 1800, 2000, 2500, 3000, 3500, 4000, 8000, 16000} {
    // The tile list takes earlier-decoded frames from this keeper.
    tiles.set_keeper(&keeper);
}

CVRasterCache::~CVRasterCache() = default;

bool CVRasterCache::Add(int32_t id, CVRasterShape* layer) {
    if (!layer || id < 0 || layers.count(id)) return false;
    layers[id] = layer;
    // Only the first layer registered sets the current id and the centre.
    if (layers.size() == 1) {
        current_id = id;
        const sg::layer::header& h = *layer->layer.get_header();
        const plat::Point middle{h.get_width_layer_image() / 2, h.get_height_layer_image() / 2};
        double a = 0, b = 0;
        // The centre stores b first and a second. Its pixel is the integer middle, e.g. (500, 400)
        // for a 1000 by 800 picture.
        layer->layer.direct(&middle, a, b);
        centre = {b, a};
    }
    return true;
}

void CVRasterCache::Remove(int32_t id, const CVRasterShape* layer) {
    if (!layer) return;
    // Kept frames of this layer are dropped before the shape goes away.
    keeper.forget(&layer->layer);
    // If the list shows this layer it is cleared, so no tile outlives the layer it came from.
    if (drawn_ == layer) {
        tiles.clear();
        drawn_ = nullptr;
    }
    const auto it = layers.find(id);
    if (it != layers.end() && it->second == layer) layers.erase(it);
}

CVRasterShape* CVRasterCache::CurrentLayer() const {
    if (current_id < 0) return nullptr;
    const auto it = layers.find(current_id);
    return it == layers.end() ? nullptr : it->second;
}

double CVRasterCache::CurrentZoom() const {
    // Gives 1.0 with no current layer or an out-of-range level; otherwise the level's value, e.g.
    // level 2 gives 100.
    if (!CurrentLayer() || current_level < 0 || static_cast<size_t>(current_level) >= levels.size()) return 1.0;
    return levels[static_cast<size_t>(current_level)];
}

bool CVRasterCache::Paint(sg::paint* painter, CVRasterShape* layer) {
    if (!painter || !painter->is_kind_of(&sg::paint::classpaint)) return false;
    DebugLog& log = debug_log();
    const CVRasterTransformation empty;
    // A null layer still logs, through a default transformation.
    const CVRasterTransformation& c = layer ? layer->conversion : empty;
    log << "RRE paint org = '" << c.shift.x << " , " << c.shift.y << "'\n";
    log << "RRE paint view = '" << int32_t{0} << " , " << int32_t{0} << " - " << c.view_width << " , " << c.view_height
        << "'\n";
    // This is reset before the early returns, so a paint that draws nothing reports 0 decoded
    // frames.
    decoded_last = 0;
    if (!layer || !layer->usable()) return false;

    // Tiles already listed before this paint, so that only new ones count as fresh.
    std::unordered_set<const void*> before;
    for (unsigned i = 0; i < tiles.size(); ++i) before.insert(tiles.at(i));
    // After this, taken() counts only the frames the keeper supplies during this paint.
    keeper.reset_taken();
    const plat::Point origin{c.shift.x, c.shift.y}, pos{0, 0};
    const plat::Size size{c.view_width, c.view_height};
    double zoom = c.zoom;
    if (drawn_ != layer) {
        // Another layer's view: its frames wait in the keeper, the list starts afresh.
        if (drawn_) {
            const unsigned n = tiles.size();
            std::vector<sg::ce_paint::bitmap*> frames;
            for (unsigned i = 0; i < n; ++i)
                if (tiles.at(i) && tiles.at(i)->is_kind_of(&sg::ce_paint::bitmap::classbitmap))
                    frames.push_back(static_cast<sg::ce_paint::bitmap*>(tiles.at(i)));
            // Frames move to the keeper only when every tile is a bitmap; otherwise they stay for
            // create to replace.
            if (frames.size() == n) {
                tiles.remove(0, n);
                for (sg::ce_paint::bitmap* b : frames)
                    keeper.hold(&drawn_->layer, frame_index(drawn_->layer, *b),
                                std::unique_ptr<sg::ce_paint::bitmap>(b));
            }
        }
        tiles.create(&layer->layer, origin, &pos, size, zoom);
    } else if (tiles.is_valid(painter)) {
        tiles.update(&layer->layer, &origin, &pos, &size, &zoom);
    } else {
        tiles.create(&layer->layer, origin, &pos, size, zoom);
    }
    drawn_ = layer;

    size_t fresh = 0, view_bytes = 0;
    for (unsigned i = 0; i < tiles.size(); ++i) {
        fresh += before.count(tiles.at(i)) == 0;
        if (tiles.at(i) && tiles.at(i)->is_kind_of(&sg::ce_paint::bitmap::classbitmap))
            view_bytes += frame_bytes(*static_cast<const sg::ce_paint::bitmap*>(tiles.at(i)));
    }
    // Fresh tiles the keeper supplied were not decoded; min keeps the unsigned difference from
    // wrapping. For example, 6 fresh with 4 supplied gives 2.
    decoded_last = fresh - std::min(fresh, keeper.taken());
    decoded_total += decoded_last;
    // For example, a 40 MiB view leaves the keeper 24 MiB; a view over budget leaves it nothing.
    keeper.trim(view_bytes < kBudget ? kBudget - view_bytes : 0);
    log << "RRE paint frames = '" << static_cast<int32_t>(tiles.size()) << "' decoded = '"
        << static_cast<int32_t>(decoded_last) << "'\n";
    return painter->draw(&tiles);
}

}  // namespace qzr
