/*
 * Holds the plug-in's single state behind the entry points: the map, the projection, the view and
 * an off-screen picture with its memory device context. load_map reads a map and remembers its
 * path in the registry, and restore_last_state reloads that path. transformation_set updates the
 * projection and marks the picture stale; the next map_draw renders every layer and then every
 * label into it, and each map_draw copies the picture to the host's device context. Timings go to
 * a log in the user's cache folder.
 */
#include "plugins/qzr_sm/plugin_state.h"

#include <algorithm>

#include "base/datetime.h"
#include "base/log.h"
#include "base/path.h"
#include "base/registry.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/folders.h"
#include "plugins/abi/plugin_abi.h"
#include "plugins/none/plain_transformation.h"
#include "plugins/qzr_format/reader.h"
#include "plugins/qzr_sm/painter.h"
#include "skinner/core/canvas.h"
#include "skinner/core/screen.h"
#include "util/utf.h"

namespace qzr_sm {

namespace {

constexpr wchar_t kItemName[] = L"Load qzr";
// The character count of kItemName without its terminator.
constexpr int kItemNameLength = 8;
// The unit the host's scale is handed over in: 0.01 / metres per pixel.
constexpr double kUnit = 0.01;

liba::TextOStream<wchar_t>& log() { return liba::log_stream(); }

void log_time(const wchar_t* what) { log() << what << liba::DateTime::now() << L"'\n"; }

}  // namespace

std::wstring log_file_path() {
    const std::string cache = plat::cache_folder();
    if (cache.empty()) return std::wstring();
    // The folder is private: the log holds the user's positions.
    plat::make_folders(cache + "/wayrune", 0700);
    return util::wide_from_utf8(cache + "/wayrune/qzr.txt");
}

PluginState& plugin_state() {
    // Built once on first use, with the log path set before the state is constructed; the object
    // lives until the process ends.
    static PluginState* state = [] {
        liba::set_log_path(log_file_path());
        return new PluginState;
    }();
    return *state;
}

PluginState::PluginState() = default;

PluginState::~PluginState() {
    // The memory context is deleted before the bitmap selected into it.
    if (picture_dc_) plat::delete_dc(picture_dc_);
    if (picture_) plat::delete_object(picture_);
}

int PluginState::menu_item_name(int index, wchar_t* buffer, int buffer_length) const {
    if (index != 0) return 0;
    // The name is copied only into a buffer that holds all eight characters, but its length is
    // returned either way, so a caller can ask with a null buffer.
    if (buffer && buffer_length >= kItemNameLength)
        for (int i = 0; i < kItemNameLength; ++i) buffer[i] = kItemName[i];
    return kItemNameLength;
}

int PluginState::restore_last_state() {
    std::wstring path;
    liba::reg_read_string(WR_PLUGIN_REGISTRY_KEY, WR_PLUGIN_REGISTRY_VALUE, path);
    // An empty path makes load_map return 0 at once.
    return load_map(path);
}

int PluginState::load_map(const std::wstring& path) {
    if (path.empty()) return 0;
    // The old map goes before the file is opened, so a failed open leaves no map.
    map_.reset();
    qzr::format::Reader reader;
    if (!reader.open_file(liba::path_expanded_narrow(path))) return 0;
    bool ok;
    {
        skinner::WaitCursor wait;
        ok = map_.Read(reader);
    }
    if (!ok) return 0;
    // The path is remembered only after a read that succeeded.
    liba::reg_write_string(WR_PLUGIN_REGISTRY_KEY, WR_PLUGIN_REGISTRY_VALUE, path);
    return 1;
}

int PluginState::free_state() {
    // The picture stays: a MapDraw before the next TransformationSet copies it.
    map_.reset();
    return 1;
}

void PluginState::size_picture() {
    // The picture is capped at plat::kMaxBitmapSide per side and kept when its size already
    // matches, so an unchanged view reuses it.
    const int w = std::min(view_rect_.right, plat::kMaxBitmapSide),
              h = std::min(view_rect_.bottom, plat::kMaxBitmapSide);
    if (picture_ && picture_->width() == w && picture_->height() == h) return;
    if (picture_dc_) plat::delete_dc(picture_dc_);
    if (picture_) plat::delete_object(picture_);
    picture_dc_ = nullptr;
    // A zero or negative view side leaves no picture, and map_draw then copies nothing.
    picture_ = w > 0 && h > 0 ? plat::create_bitmap(w, h) : nullptr;
    if (!picture_) return;
    picture_dc_ = plat::create_compatible_dc(nullptr);
    plat::select_bitmap(picture_dc_, picture_);
}

void PluginState::map_draw(plat::Dc* dc) {
    // Rendering happens only after a transformation_set; other draws copy the cached picture.
    if (repaint_pending_) {
        size_picture();
        if (picture_) {
            const PixelPoint size{picture_->width(), picture_->height()};
            skinner::CanvasImpl impl(picture_dc_, skinner::Point{0, 0}, skinner::Point{size.x, size.y});
            skinner::Canvas canvas(&impl);
            canvas.fill_rect(skinner::Point{0, 0}, skinner::Point{size.x, size.y}, skinner::make_color(255, 255, 255));
            CVGdiPainter painter(canvas, PixelPoint{0, 0}, size);
            // All layers' shapes are drawn before any label, so no later layer covers a label.
            for (const auto& layer : map_.layers) layer->Paint(projection_, view_rect_, painter);
            for (const auto& layer : map_.layers) layer->PaintLabels(projection_, view_rect_, painter);
        }
        repaint_pending_ = false;
    }
    if (dc && picture_)
        plat::bit_blt(dc, 0, 0, picture_->width(), picture_->height(), picture_dc_, 0, 0, plat::SRCCOPY);
}

void PluginState::bounding_box(double* longitude1, double* latitude1, double* longitude2, double* latitude2) const {
    if (longitude1) *longitude1 = map_.box.min_x;
    if (latitude1) *latitude1 = map_.box.min_y;
    if (longitude2) *longitude2 = map_.box.max_x;
    if (latitude2) *latitude2 = map_.box.max_y;
}

int PluginState::transformation_set(double longitude, double latitude, double scale, double angle, double width,
                                    double height) {
    liba::Stopwatch stopwatch;
    const int32_t w = truncate_i32(width), h = truncate_i32(height);
    view_rect_ = ViewRect{0, 0, w, h};
    projection_.set_view(w, h, kUnit);
    const double centre[2] = {longitude, latitude};
    projection_.set_center(centre, angle);
    // The host's scale becomes the projection's as kUnit / scale, and transformation_get inverts
    // it: 0.005 becomes 2.0, and 2.0 comes back as 0.005.
    projection_.set_scale(kUnit / scale);
    log() << L"Set Transformation = '" << stopwatch.restart() << L"'\n";
    log_time(L"TIME Set Transformation = '");
    repaint_pending_ = true;
    return 1;
}

void PluginState::transformation_get(double* longitude, double* latitude, double* scale, double* angle) const {
    double centre[2];
    projection_.get_center(centre);
    if (longitude) *longitude = centre[0];
    if (latitude) *latitude = centre[1];
    if (scale) *scale = kUnit / projection_.get_scale();
    if (angle) *angle = projection_.angle;
    log_time(L"TIME Get Transformation = '");
}

int PluginState::to_screen(double longitude, double latitude, double* x, double* y) const {
    const double lon_lat[2] = {longitude, latitude};
    const PixelPoint p = projection_.to_screen(lon_lat);
    if (x) *x = p.x;
    if (y) *y = p.y;
    // Always reports success; the pixel position comes back as whole numbers.
    return 1;
}

int PluginState::from_screen(double x, double y, double* longitude, double* latitude) const {
    double lon_lat[2];
    // The screen point is handed over as whole pixels through truncate_i32.
    projection_.from_screen(lon_lat, PixelPoint{truncate_i32(x), truncate_i32(y)});
    if (longitude) *longitude = lon_lat[0];
    if (latitude) *latitude = lon_lat[1];
    return 1;
}

double PluginState::scale_step(double scale, int direction) const { return none::scale_step(scale, direction); }

}  // namespace qzr_sm
