/*
 * Runs the main form's life: building and closing it, its timers, GPS fixes, the choice of map
 * plug-in and its reaction to the Document's hints. The constructor attaches the form as a
 * Document view before the panels are built. It queues unsaved-file paths for a timer to report
 * later. It finds the plug-ins with fitting switched off, so a saved view survives, then switches
 * fitting on for later hints. on_position and update move or record the current plug-in's
 * transformation, and on_command_line either closes the form or opens a map file.
 */
#include "app/main_form/form_main.h"

#include <algorithm>

#include "app/document/track.h"
#include "app/main_form/program.h"
#include "base/application.h"
#include "base/log.h"
#include "platform/core/instance.h"
#include "skinner/core/properties.h"
#include "skinner/core/screen.h"

// Returns empty both when the prefix is absent and when text equals it: ("mitMap0 3", "mitMap")
// gives "0 3", but ("mitMap", "mitMap") gives "", which on_command treats as no match.
std::wstring strip_prefix(const std::wstring& text, const std::wstring& prefix) {
    if (text.size() < prefix.size() || text.compare(0, prefix.size(), prefix) != 0) return std::wstring();
    return text.substr(prefix.size());
}

FormMain::FormMain(Document& document, skinner::Properties* properties, bool new_map)
    : skinner::Form(nullptr, properties, L"FormMain", nullptr), gps::Control(&document.group()), document_(document),
      attached_((document.attach_view(this), true)), menu_(this, L"menu", skinner::kModeNormal),
      view_(this, L"mitView", properties->translate(L"mitView"), 0, skinner::kSmartphoneOk),
      more_(this, L"mitMenu", properties->translate(L"mitMenu"), 1, skinner::kSmartphoneMenu), broadcast_(document),
      plugins_(&broadcast_), panel_map_(document, this, this, L"panelMap"),
      panel_dashboard_(document, this, L"panelDashBoard") {
    // This 10-second timer is only ever swallowed by on_timer.
    timer_id_ = set_timer(10.0);
    // A path is queued once however often it fails, and only one zero-delay timer is armed while
    // notices are pending.
    document_.set_not_saved_listener([this](const std::wstring& path) {
        if (std::find(not_saved_.begin(), not_saved_.end(), path) == not_saved_.end()) not_saved_.push_back(path);
        if (!not_saved_timer_) not_saved_timer_ = set_timer(0.0);
    });
    liba::Stopwatch watch;
    // The map the program was left with keeps its view (centre, scale,
    // angle) and the follow setting; a map newly opened is fitted, and so is
    // the map of a start that finds no saved view.
    fit_new_map_ = new_map || !settings().has_saved_view();
    // find_map_plugins sends the "map" hint, and update reads fit_new_map_ while handling it; the
    // flag goes back to true afterwards, so later maps are fitted.
    find_map_plugins();
    fit_new_map_ = true;
    liba::log_stream() << L"**find map plugins" << watch.restart();
    toggle_panel();
    liba::log_stream() << L"**change panel" << watch.elapsed();
}

FormMain::~FormMain() {
    kill_timer(timer_id_);
    if (not_saved_timer_) kill_timer(not_saved_timer_);
    document_.set_not_saved_listener(nullptr);
    // The tracks outlive the form: they must not keep the view of a plug-in
    // entry that goes now.
    if (document_.track()) document_.track()->set_transformation(nullptr);
    if (document_.track_background()) document_.track_background()->set_transformation(nullptr);
    // Runs after the tracks are detached above, so no track points at the plug-in being released.
    plugins_.clear_current();
}

map::PluginLibrary* FormMain::current_plugin() { return plugins_.current(); }

void FormMain::toggle_panel() {
    if (panel_map_.is_visible()) {
        panel_map_.set_visible(false);
        panel_dashboard_.set_visible(true);
    } else {
        panel_dashboard_.set_visible(false);
        panel_map_.set_visible(true);
    }
}

void FormMain::request_close() {
    // From here this copy ends: a later start must not hand its command line
    // to it (it would be lost), but wait for its end and then run.
    if (const os::Application* app = os::Application::instance()) plat::instance_end_serving(app->window_class_name());
    // can_close returns this flag, so it must be set before close() or the form stays open.
    close_requested_ = true;
    close();
}

void FormMain::on_timer(int id) {
    // The device's idle timer has nothing to reset here: a desktop keeps its
    // screen on by its own rules.
    if (id == timer_id_) return;
    // The one-shot timer is zeroed before the notices run, so a save that fails while they show
    // arms a new timer instead of being lost.
    if (id == not_saved_timer_) {
        kill_timer(not_saved_timer_);
        not_saved_timer_ = 0;
        tell_not_saved();
        return;
    }
    skinner::Form::on_timer(id);
}

bool FormMain::on_key_down(skinner::Key key) {
    // The call-end key reloads the current skin for the screen and is not passed on.
    if (key == skinner::CALL_END) {
        load_skin_for_screen(*get_properties(), get_properties()->get_skin_file());
        return false;
    }
    return skinner::Form::on_key_down(key);
}

void FormMain::on_position(gps::Driver*, const gps::GPSPoint& point, const liba::DateTime&) {
    // Counted for every fix, even with no plug-in current.
    ++fixes_;
    settings().set_last_position(point);
    map::PluginLibrary* p = current_plugin();
    if (settings().follow && p) {
        map::Transformation& t = p->transformation;
        const skinner::Point size = panel_map_.map_size();
        // The view takes the fix as centre and the negated course as angle, and keeps its scale.
        t.set(point.longitude, point.latitude, t.scale(), -point.course, size.x, size.y);
    }
    panel_map_.invalidate();
}

// ---- plug-ins ---------------------------------------------------------------

bool FormMain::find_map_plugins() {
    plugins_.discover(Settings::get_plugins_folder());
    plugins_.choose(settings().map);
    const skinner::Point size = panel_map_.map_size();
    plugins_.restore(settings().view_position, settings().scale, size.x, size.y);
    document().notify_views(Hint::of(Hint::kMap));
    return true;
}

void FormMain::on_plugin_menu(const std::wstring& rest) {
    // rest is the family remainder "i item", as built by the "mitMap" fill: plug-in index, then
    // its own entry.
    skinner::Point ik{0, 0};
    skinner::parse_point(rest, ik);
    // Null means no plug-in change: the map is only repainted.
    if (map::PluginLibrary* entry = plugins_.run_menu_item(ik.x, ik.y, get_window())) {
        settings().set_map(entry->path());
        document().notify_views(Hint::of(Hint::kMap));
        log_view(L"Transformation long = ");
    } else {
        panel_map_.invalidate();
    }
}

void FormMain::open_map_path(const std::wstring& path) {
    liba::log_stream() << L"***here\n";
    // On failure nothing in the settings changes and no hint is sent.
    if (!plugins_.open_qzr_map(path)) {
        // The qzr plug-in cannot be used: the map is only remembered.
        liba::log_stream() << L"FormMain::open_map_path the qzr plugin is not usable; map path stored = '" << path
                           << L"'\n";
        return;
    }
    settings().set_map(plugins_.current()->path());
    document().notify_views(Hint::of(Hint::kMap));
}

// ---- the Document's hints and a second start ---------------------------------

void FormMain::log_view(const wchar_t* prefix) {
    map::PluginLibrary* p = current_plugin();
    if (!p) return;
    const map::Transformation& t = p->transformation;
    liba::log_stream() << prefix << t.longitude() << L"  lat = " << t.latitude() << L" scale = " << t.scale() << L"\n";
}

void FormMain::attach_tracks() {
    map::PluginLibrary* p = current_plugin();
    // Without a current plug-in the tracks get a null transformation.
    gps::Transformation* t = p ? &p->transformation : nullptr;
    if (document().track()) document().track()->set_transformation(t);
    if (document().track_background()) document().track_background()->set_transformation(t);
}

void FormMain::centre_on_last_position() {
    map::PluginLibrary* p = current_plugin();
    if (!p) return;
    const gps::GPSPoint last = settings().get_last_position();
    map::Transformation& t = p->transformation;
    const skinner::Point size = panel_map_.map_size();
    t.set(last.longitude, last.latitude, t.scale(), -last.course, size.x, size.y);
}

void FormMain::update(const Hint& hint) {
    map::PluginLibrary* p = current_plugin();
    // Without a plug-in every hint is dropped, track hints included.
    if (!p) return;
    if (hint.map) {
        liba::log_stream() << L"LOAD NEW MAP\n";
        double a = 0, b = 0, c = 0, d = 0;
        p->get_bounding_box(&a, &b, &c, &d);
        liba::log_stream() << L"bounded box = " << a << L" , " << b << L" - " << c << L" , " << d << L"\n";
        log_view(L"on_documnet_refresh MAP Transformation long = ");
        const skinner::Point size = panel_map_.map_size();
        // A successful fit turns follow off, so the next fix does not pull the fitted view away.
        if (fit_new_map_ && p->transformation.fit_with_box(a, b, c, d, size.x, size.y)) settings().set_follow(false);
        log_view(L"on_documnet_refresh MAP 2 Transformation long = ");
    }
    if (hint.map || hint.track) attach_tracks();
    if (hint.transformation) {
        const map::Transformation& t = p->transformation;
        gps::GPSPoint centre(t.longitude(), t.latitude());
        // The view's angle travels in the course field of the saved point.
        centre.course = t.angle();
        settings().set_last_view(centre, t.scale());
    }
    // Only a follow hint with follow on recentres, on the last stored fix.
    if (hint.follow && settings().follow) centre_on_last_position();
}

void FormMain::on_command_line(const std::wstring& text) {
    liba::log_stream() << L"FormMain::on_other_instance_started = '" << text << L"'\n";
    if (text == L"close") {
        request_close();
        return;
    }
    // The base form sees every line first; any other non-empty line is taken as a map path.
    skinner::Form::on_command_line(text);
    if (!text.empty()) open_map_path(text);
}
