/*
 * Carries out each host call on the plug-in's single state. Maps are loaded from a file dialog or
 * from the path stored in the registry. Each map is painted into a canvas that is kept between
 * draws. View settings and screen conversions go to the current map, or to plain_ while no map is
 * loaded. view_painted_ ties these together: loads, frees and view changes clear it, map_draw
 * paints and then sets it, and while it is set map_draw only copies the kept canvas.
 */
#include "plugins/qzr/plugin_state.h"

#include <cmath>

#include "util/utf.h"
#include "platform/gdi/gdi.h"
#include "platform/shell/cursor.h"
#include "platform/shell/filedialog.h"
#include "platform/sys/registry.h"
#include "plugins/abi/plugin_abi.h"
#include "plugins/qzr/debug_log.h"
#include "slategfx/ce_paint.h"

namespace qzr {

namespace {

constexpr wchar_t kItemName[] = L"Load QZR";
// The count leaves out the terminating null; menu_item_name copies exactly this many characters
// and reports this length.
constexpr int kItemNameLength = 8;
constexpr COLORREF kWhite = 0x00FFFFFF;

std::string registry_key() { return util::utf8_from_wide(WR_PLUGIN_REGISTRY_KEY); }
std::string registry_value() { return util::utf8_from_wide(WR_PLUGIN_REGISTRY_VALUE); }

// A view size from the host: truncated, kept within what a picture can be.
int32_t view_size(double v) {
    // NaN, zero and negative sizes give 0; 1023.9 gives 1023, and anything at or above
    // kMaxBitmapSide gives kMaxBitmapSide.
    if (!(v > 0)) return 0;
    return v >= plat::kMaxBitmapSide ? plat::kMaxBitmapSide : static_cast<int32_t>(v);
}

// The trace gathered during a load, a paint or a change of view goes to the
// file when the call returns; screen conversions leave theirs gathered.
struct TraceFlush {
    TraceFlush() = default;
    TraceFlush(const TraceFlush&) = delete;
    TraceFlush& operator=(const TraceFlush&) = delete;
    // Runs on every return path of the calls that declare it, early failures included.
    ~TraceFlush() { debug_log().flush(); }
};

}  // namespace

PluginState& plugin_state() {
    static PluginState* state = new PluginState;
    return *state;
}

PluginState::PluginState() = default;

int PluginState::menu_item_name(int index, wchar_t* buffer, int buffer_length) const {
    if (index != 0) return 0;
    // A buffer that is missing or too short gets nothing, but the length is still returned.
    if (buffer && buffer_length >= kItemNameLength)
        for (int i = 0; i < kItemNameLength; ++i) buffer[i] = kItemName[i];
    return kItemNameLength;
}

int PluginState::menu_do_action(int index, plat::Window owner) {
    if (index != 0) return 0;
    plat::OpenFileName ofn;
    ofn.owner = owner;
    ofn.title = L"Open";
    // The explicit length keeps the embedded null separators, which the constructor taking only a
    // pointer would stop at.
    ofn.filters = plat::parse_file_filters(std::wstring(L"Telka Tech. maps (*.qzr)\0;*.qzr;\0", 33));
    if (!plat::get_open_file_name(ofn) || ofn.file.empty()) return 0;
    return just_load_map(util::utf8_from_wide(ofn.file)) ? 1 : 0;
}

int PluginState::restore_last_state() {
    plat::RegValue value;
    std::string path;
    if (plat::reg_store_read(registry_key(), registry_value(), value) && value.type == plat::RegType::string)
        path = value.text;
    return just_load_map(path) ? 1 : 0;
}

bool PluginState::just_load_map(const std::string& path) {
    const TraceFlush flush;
    DebugLog& log = debug_log();
    log << "just_load_map 0\n";
    format::Reader file;
    // Failing here keeps the current map and the painted view as they are.
    if (path.empty() || !file.open_file(path)) return false;
    log << "just_load_map 1\n";
    // The old map goes before the new one is read, so both are never held at once; from here on, a
    // failure leaves no map.
    current_map_.reset();
    view_painted_ = false;
    log << "just_load_map 2\n";
    auto map = std::make_unique<CVMap>();
    log << "just_load_map 3\n";
    // The wait cursor is restored on both the failure path and the success path.
    const plat::Cursor previous = plat::set_cursor(plat::load_cursor(plat::IDC_WAIT));
    if (!map->Read(file)) {
        log << "just_load_map 4\n";
        plat::set_cursor(previous);
        return false;  // no map is loaded now: never half of one
    }
    log << "just_load_map 5\n";
    plat::set_cursor(previous);
    current_map_ = std::move(map);
    // Only maps with raster or image layers are surveyed, using the view size from the last
    // transformation_set.
    if (current_map_->has_raster_or_image) current_map_->Learn({0, 0, view_width_, view_height_});
    log << "just_load_map 6\n";
    plat::RegValue value;
    value.type = plat::RegType::string;
    value.text = path;
    plat::reg_store_write(registry_key(), registry_value(), value);  // a failure leaves the map loaded
    log << "just_load_map 7\n";
    view_painted_ = false;
    return true;
}

int PluginState::free_state() {
    const TraceFlush flush;
    view_painted_ = false;
    current_map_.reset();
    canvas_.free_surface();
    return 1;
}

void PluginState::map_draw(plat::Dc* dc) {
    const TraceFlush flush;
    if (!dc) return;
    // A missing canvas or a change of view size makes a new one, and its contents must then be
    // painted again.
    if (!canvas_.memory_dc() || canvas_.width() != view_width_ || canvas_.height() != view_height_) {
        canvas_.create(dc, view_width_, view_height_);
        view_painted_ = false;
    }
    // Nothing changed since the last paint, so the kept canvas is copied to the screen.
    if (view_painted_) {
        canvas_.blit(dc, 0, 0);
        return;
    }
    // With no map, or no surface, the device context is left as it is.
    if (!current_map_ || !canvas_.has_surface()) return;

    // One picture for everything: the canvas borrows the painter's back
    // buffer at every view width (its rows keep their own byte pitch), so
    // the vectors, labels and what the painter holds end up together.
    using telka_tech::slategfx::ce_paint;
    const plat::Rect rect{0, 0, view_width_, view_height_};
    ce_paint painter(dc, rect, ce_paint::fill_background);
    const plat::Rect* painter_rect = painter.get_rect();
    // attach_back_buffer is only tried when the painter gives a surface and its rectangle matches
    // the view exactly, thanks to the short-circuit.
    const bool borrowed = painter.get_surface() && painter_rect->left == rect.left && painter_rect->top == rect.top &&
                          painter_rect->right == rect.right && painter_rect->bottom == rect.bottom &&
                          canvas_.attach_back_buffer(painter.get_surface(), painter.get_stride(), painter.get_dc());
    canvas_.clear(kWhite);
    current_map_->Paint(canvas_, &painter);
    current_map_->PaintLabels(canvas_);
    // When the back buffer was borrowed, the finished picture lives in the painter's DC and is
    // copied into the canvas for later copy-only draws.
    if (borrowed) {
        canvas_.detach_back_buffer();
        // Kept for the next MapDraw that only copies.
        plat::bit_blt(canvas_.memory_dc(), 0, 0, view_width_, view_height_, painter.get_dc(), 0, 0, plat::SRCCOPY);
    } else {
        painter.flush();  // whatever it holds first, the canvas over it
        canvas_.blit(dc, 0, 0);
    }
    view_painted_ = true;
}

void PluginState::bounding_box(double* longitude1, double* latitude1, double* longitude2, double* latitude2) const {
    // Without a map, every corner reads 0; null output pointers are skipped.
    double b[4] = {0, 0, 0, 0};
    if (current_map_) current_map_->GetBoundingBox(&b[0], &b[1], &b[2], &b[3]);
    if (longitude1) *longitude1 = b[0];
    if (latitude1) *latitude1 = b[1];
    if (longitude2) *longitude2 = b[2];
    if (latitude2) *latitude2 = b[3];
}

int PluginState::transformation_set(double longitude, double latitude, double scale, double angle, double width,
                                    double height) {
    const TraceFlush flush;
    // The size is kept even without a map, for the next load's survey and for map_draw.
    view_width_ = view_size(width);
    view_height_ = view_size(height);
    if (!current_map_) {
        plain_.set_view(view_width_, view_height_);
        plain_.set_center(longitude, latitude);
        plain_.set_angle(angle);
        plain_.set_scale(scale);
        return 1;
    }
    // The order matters: SetPosition uses the view size for its origin and for placing pictures,
    // and SetScale acts on the raster layer that SetPosition has just chosen.
    current_map_->SetView(view_width_, view_height_);
    current_map_->SetPosition(longitude, latitude, angle);
    current_map_->SetScale(scale);
    view_painted_ = false;
    return 1;
}

void PluginState::transformation_get(double* longitude, double* latitude, double* scale, double* angle) {
    double lon, lat, s, a;
    if (!current_map_) {
        lon = plain_.longitude();
        lat = plain_.latitude();
        s = plain_.scale();
        a = plain_.angle();
    } else {
        current_map_->GetPosition(&lon, &lat, &a);
        s = current_map_->GetScale();
    }
    // Null output pointers are skipped one by one.
    if (longitude) *longitude = lon;
    if (latitude) *latitude = lat;
    if (scale) *scale = s;
    if (angle) *angle = a;
}

int PluginState::to_screen(double longitude, double latitude, double* x, double* y) {
    double sx, sy;
    const bool ok = current_map_ ? current_map_->ToScreen(longitude, latitude, &sx, &sy)
                                 : plain_.to_screen(longitude, latitude, &sx, &sy);
    // Outputs are written only when the conversion succeeded and both pointers are non-null.
    if (ok && x && y) {
        *x = sx;
        *y = sy;
    }
    return 1;  // also when nothing was written: the host checks its outputs
}

int PluginState::from_screen(double x, double y, double* longitude, double* latitude) {
    double lon, lat;
    const bool ok = current_map_ ? current_map_->FromScreen(x, y, &lon, &lat) : plain_.from_screen(x, y, &lon, &lat);
    if (ok && longitude && latitude) {
        *longitude = lon;
        *latitude = lat;
    }
    return 1;
}

double PluginState::scale_step(double scale, int direction) const {
    // With no map loaded, the plain transformation's steps apply.
    return current_map_ ? current_map_->GetScaleStep(scale, direction)
                        : step_scale(plain_scale_steps, scale, direction);
}

}  // namespace qzr
