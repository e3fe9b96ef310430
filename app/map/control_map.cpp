/*
 * Draws the map control: the current plug-in's map, then the background track and the current
 * track from the Document, then the marks and the position arrow, all clipped to the control.
 * Colours, half-widths and the arrow picture come from the skin and are read again on reload. A
 * drag longer than kDragThreshold, or an arrow key, re-centres the view, which turns follow off
 * and notifies the Document's views with a transformation hint. The plug-in is fetched through the
 * host on each use, so without a host or plug-in only the tracks are drawn and input moves
 * nothing.
 */
#include "app/map/control_map.h"

#include <algorithm>
#include <cstdlib>

#include "app/document/document.h"
#include "app/document/marks.h"
#include "app/document/track.h"
#include "app/map/map_host.h"
#include "app/map/plugin_library.h"
#include "app/map/track_drawing.h"
#include "base/log.h"
#include "gps/controls/mark_editor.h"
#include "skinner/controls/arrow.h"
#include "skinner/core/keys.h"

namespace map {

namespace {

// A track's half-width from the skin's integer: a tenth of it, at least 1.
double half_width_of(int value) { return std::max(1.0, 0.1 * value); }

}  // namespace

ControlMap::ControlMap(Document& document, MapHost* host, skinner::Container* owner, const std::wstring& name, int mode)
    : skinner::Control(owner, name, mode), document_(document), host_(host) {
    set_gestures(true);
    load_properties();
}

ControlMap::~ControlMap() = default;

PluginLibrary* ControlMap::plugin() const { return host_ ? host_->current_plugin() : nullptr; }

void ControlMap::load_properties() {
    track_colour_ = get_color_property(L"Track", skinner::Color{});
    background_colour_ = get_color_property(L"TrackBackground", skinner::Color{});
    // The half-width is a tenth of the skin value, but at least 1: a value of 25 gives 2.5, while
    // 5 or a missing property (0) gives 1.
    track_width_ = half_width_of(get_scaled_int_property(L"Track", 0));
    background_width_ = half_width_of(get_scaled_int_property(L"TrackBackground", 0));
    arrow_picture_ = get_picture_property(L"object", skinner::Picture());
    // paint_arrow draws nothing while this buffer is empty.
    arrow_bitmap_ = skinner::make_rotation_buffer(arrow_picture_);
}

void ControlMap::reload_properties() {
    skinner::Control::reload_properties();
    load_properties();
}

void ControlMap::set_rect(skinner::Point pos, skinner::Point size) {
    const skinner::Point old = get_size();
    skinner::Control::set_rect(pos, size);
    // The plug-in is told only when the size really changes.
    if (size == old) return;
    // The plug-in draws and converts for the view's size: it must know it
    // as soon as it changes, not at the next change of the view.
    if (PluginLibrary* p = plugin()) {
        Transformation& t = p->transformation;
        // Centre, scale and angle stay as they are; only the view size changes.
        t.set(t.longitude(), t.latitude(), t.scale(), t.angle(), size.x, size.y);
    }
}

void ControlMap::paint(skinner::Canvas& canvas, skinner::Point dirty_pos, skinner::Point dirty_size) {
    const skinner::Point pos = get_position(), size = get_size();
    canvas.push_clip(pos, size);
    PluginLibrary* p = plugin();
    // Later drawing covers earlier drawing, so the tracks lie over the map, and the marks and
    // arrow lie over the tracks.
    if (p) paint_map(canvas, *p);
    if (const Track* background = document_.track_background())
        draw_track(canvas, pos, size, *background, background_colour_, background_width_);
    if (const Track* track = document_.track()) draw_track(canvas, pos, size, *track, track_colour_, track_width_);
    if (p) {
        paint_marks(canvas, *p);
        paint_arrow(canvas, *p);
    }
    canvas.pop_clip();
    // The base painting runs after the map's clip is removed.
    skinner::Control::paint(canvas, dirty_pos, dirty_size);
}

void ControlMap::paint_map(skinner::Canvas& canvas, PluginLibrary& p) {
    // The plug-in's (0, 0) is the control's top-left corner.
    plat::Dc* dc = canvas.get_dc();
    if (!dc) return;
    // The old viewport origin is restored afterwards, so later drawing keeps the canvas's own
    // coordinates.
    const plat::Point before = plat::set_viewport_origin(dc, plat::Point{get_position().x, get_position().y});
    p.map_draw(dc);
    plat::set_viewport_origin(dc, before);
    // The plug-in may have changed the clip; the canvas's own applies again.
    canvas.get_impl()->apply_clip();
}

void ControlMap::paint_marks(skinner::Canvas& canvas, PluginLibrary& p) {
    gps::Marks* marks = document_.get_marks();
    if (!marks) return;
    const skinner::Point pos = get_position();
    for (const gps::Mark& m : marks->marks) {
        double sx = 0.0, sy = 0.0;
        // A mark the plug-in cannot place on screen is skipped.
        if (!p.transformation.convert_to_screen(m.position.longitude, m.position.latitude, &sx, &sy)) continue;
        const skinner::Picture picture = gps::controls::icon_picture(m.icon);
        const skinner::Point s = picture.get_size();
        // The icon is centred on the mark's point.
        picture.draw(canvas, skinner::Point{pos.x + gps::to_pixel(sx) - s.x / 2, pos.y + gps::to_pixel(sy) - s.y / 2},
                     s);
    }
}

void ControlMap::paint_arrow(skinner::Canvas& canvas, PluginLibrary& p) {
    if (!arrow_bitmap_) return;
    const gps::GPSPoint last = document_.settings().get_last_position();
    double x = 0.0, y = 0.0;
    // A position the plug-in cannot place is not drawn anywhere.
    if (!p.transformation.convert_to_screen(last.longitude, last.latitude, &x, &y)) return;
    const skinner::Point pos = get_position();
    const skinner::Point at{pos.x + gps::to_pixel(x), pos.y + gps::to_pixel(y)};
    skinner::draw_rotated(canvas, pos, get_size(), at, arrow_bitmap_.get(), skinner::Point{0, 0},
                          arrow_picture_.get_size(), skinner::needle_pivot(arrow_picture_),
                          p.transformation.angle() + last.course, true, true);
}

void ControlMap::on_button_down(skinner::Point p, bool) { press_point_ = p; }

void ControlMap::on_button_up(skinner::Point p, bool) {
    const int dx = press_point_.x - p.x, dy = press_point_.y - p.y;
    // A release within the threshold on both axes counts as a tap and leaves the view alone.
    if (std::abs(dx) < kDragThreshold && std::abs(dy) < kDragThreshold) return;
    // The view's centre moves against the stylus: what was under the press
    // comes to lie under the release.
    const skinner::Point size = get_size();
    // Press (100,100) and release (130,90) give dx -30 and dy 10; in a 240x320 control the view
    // centres on (90,170), so the map follows the stylus.
    move_view_to(size.x / 2 + dx, size.y / 2 + dy);
}

// x and y are relative to the control; any move made by hand turns following off.
void ControlMap::move_view_to(int x, int y) {
    PluginLibrary* p = plugin();
    if (!p) return;
    p->transformation.centre_on_screen_point(x, y);
    document_.settings().set_follow(false);
    document_.notify_views(Hint::of(Hint::kTransformation));
}

bool ControlMap::on_key_down(skinner::Key key) {
    // Without a plug-in no key is handled, Enter included.
    if (!plugin()) return false;
    std::wstring name;
    skinner::write_key_name(name, key);
    liba::log_stream() << L"PanelMap::on_keydown key = '" << name << L"'\n";
    const int w2 = get_size().x / 2, h2 = get_size().y / 2;
    switch (key) {
        case skinner::Enter: add_mark(true, 0, 0); return true;
        // Each arrow key centres the view on the middle of that edge, which moves the view by half
        // its width or height.
        case skinner::Left: move_view_to(0, h2); return true;
        case skinner::Right: move_view_to(2 * w2, h2); return true;
        case skinner::Up: move_view_to(w2, 0); return true;
        case skinner::Down: move_view_to(w2, 2 * h2); return true;
        default: return false;
    }
}

}  // namespace map
