#include "app/main_form/form_main.h"

#include "app/document/track.h"
#include "app/main_form/program.h"
#include "base/fatal.h"
#include "base/file.h"
#include "base/log.h"
#include "base/path.h"
#include "base/registry.h"
#include "platform/sys/module.h"
#include "plugins/abi/plugin_abi.h"
#include "skinner/core/properties.h"
#include "skinner/core/screen.h"

namespace {

std::wstring module_name(const wchar_t* stem) { return std::wstring(stem) + plat::kModuleSuffixWide; }

// Collects plug-in files below the plug-in folder: regular files only, so a
// link dropped there cannot load a library from elsewhere.
class PluginFinder : public os::Finder {
public:
    bool on_file(const std::wstring& path) override {
        if (os::is_regular_file(path, false)) files.push_back(path);
        return true;
    }
    std::vector<std::wstring> files;
};

}  // namespace

bool store_map_path(const std::wstring& path) {
    return liba::reg_write_string(WR_PLUGIN_REGISTRY_KEY, WR_PLUGIN_REGISTRY_VALUE, path);
}

std::wstring strip_prefix(const std::wstring& text, const std::wstring& prefix) {
    if (text.size() < prefix.size() || text.compare(0, prefix.size(), prefix) != 0) return std::wstring();
    return text.substr(prefix.size());
}

FormMain::FormMain(Document& document, skinner::Properties* properties, bool new_map)
    : skinner::Form(nullptr, properties, L"FormMain", nullptr), gps::Control(&document.group()), document_(document),
      attached_((document.attach_view(this), true)), menu_(this, L"menu", skinner::kModeNormal),
      view_(this, L"mitView", properties->translate(L"mitView"), 0, skinner::kSmartphoneOk),
      more_(this, L"mitMenu", properties->translate(L"mitMenu"), 1, skinner::kSmartphoneMenu), broadcast_(document),
      panel_map_(document, this, this, L"panelMap"), panel_dashboard_(document, this, L"panelDashBoard") {
    timer_id_ = set_timer(10.0);
    liba::Stopwatch watch;
    // The map the program was left with keeps its view (centre, scale,
    // angle) and the follow setting; only a map newly opened is fitted.
    fit_new_map_ = new_map;
    find_map_plugins();
    fit_new_map_ = true;
    liba::log_stream() << L"**find map plugins" << watch.restart();
    toggle_panel();
    liba::log_stream() << L"**change panel" << watch.elapsed();
}

FormMain::~FormMain() {
    kill_timer(timer_id_);
    // The tracks outlive the form: they must not keep the view of a plug-in
    // entry that goes now.
    if (document_.track()) document_.track()->set_transformation(nullptr);
    if (document_.track_background()) document_.track_background()->set_transformation(nullptr);
    current_index_ = -1;
    while (!plugins_.empty()) plugins_.pop_back();
}

map::PluginLibrary* FormMain::current_plugin() {
    if (current_index_ < 0 || current_index_ >= static_cast<int>(plugins_.size())) return nullptr;
    return plugins_[static_cast<size_t>(current_index_)].get();
}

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
    close_requested_ = true;
    close();
}

void FormMain::on_timer(int id) {
    // The device's idle timer has nothing to reset here: a desktop keeps its
    // screen on by its own rules.
    if (id == timer_id_) return;
    skinner::Form::on_timer(id);
}

bool FormMain::on_key_down(skinner::Key key) {
    if (key == skinner::CALL_END) {
        load_skin_for_screen(*get_properties(), get_properties()->get_skin_file());
        return false;
    }
    return skinner::Form::on_key_down(key);
}

void FormMain::on_position(gps::Driver*, const gps::GPSPoint& point, const liba::DateTime&) {
    ++fixes_;
    settings().set_last_position(point);
    map::PluginLibrary* p = current_plugin();
    if (settings().follow && p) {
        map::Transformation& t = p->transformation;
        const skinner::Point size = panel_map_.map_size();
        t.set(point.longitude, point.latitude, t.scale(), -point.course, size.x, size.y);
    }
    panel_map_.invalidate();
}

// ---- plug-ins ---------------------------------------------------------------

bool FormMain::find_map_plugins() {
    const std::wstring folder = Settings::get_plugins_folder();
    const std::wstring none_name = module_name(L"none"), qzr_name = module_name(L"qzr");
    PluginFinder finder;
    os::Finder::find(finder, liba::path_expanded(folder), L"*" + std::wstring(plat::kModuleSuffixWide), L"*", true);
    plugins_.clear();
    plugins_.push_back(std::make_unique<map::PluginLibrary>(liba::path_join(folder, none_name), &broadcast_));
    plugins_.push_back(std::make_unique<map::PluginLibrary>(liba::path_join(folder, qzr_name), &broadcast_));
    for (const std::wstring& path : finder.files) {
        const std::wstring name = liba::path_file_name(path);
        if (name == none_name || name == qzr_name) continue;
        liba::log_stream() << L"PLUGIN = '" << path << L"' ";
        plugins_.push_back(std::make_unique<map::PluginLibrary>(path, &broadcast_));
        liba::log_stream() << L" valid = '" << plugins_.back()->is_valid() << L"'\n";
    }
    current_index_ = -1;
    for (size_t i = 0; i < plugins_.size(); ++i) {
        if (liba::path_equal(plugins_[i]->path(), settings().map) && plugins_[i]->is_valid()) {
            current_index_ = static_cast<int>(i);
            break;
        }
    }
    if (current_index_ < 0) {
        liba::log_stream() << L"No map plugin has selected\n";
        // A configured plug-in that cannot be used must not end every later
        // start: the empty plug-in takes its place while it can.
        if (!plugins_[0]->is_valid()) liba::fatal_error(L"Formmain::find_map_plugins", L"No map plugin selected\n");
        liba::log_stream() << L"The map plugin '" << settings().map << L"' is not usable; the empty plugin '"
                           << plugins_[0]->path() << L"' is used\n";
        current_index_ = 0;
    }
    map::PluginLibrary* p = current_plugin();
    const skinner::Point size = panel_map_.map_size();
    const gps::GPSPoint view = settings().view_position;
    const double saved_scale = settings().scale;
    p->restore_last_state();
    map::Transformation& t = p->transformation;
    const double s = t.normalize_scale(saved_scale);
    t.set(view.longitude, view.latitude, s, view.course, size.x, size.y);
    liba::log_stream() << L"PLUGIN scale before ='" << saved_scale << L"' after ='" << s << L"' after2 = '" << t.scale()
                       << L"'\n";
    document().notify_views(Hint::of(Hint::kMap));
    return true;
}

void FormMain::on_plugin_menu(const std::wstring& rest) {
    skinner::Point ik{0, 0};
    skinner::parse_point(rest, ik);
    const int i = ik.x, k = ik.y;
    if (i < 0 || i >= static_cast<int>(plugins_.size())) return;
    map::PluginLibrary* entry = plugins_[static_cast<size_t>(i)].get();
    // A plug-in that cannot be used is never called (it offers no entries).
    if (!entry->is_valid()) return;
    liba::log_stream() << L"load new map menu ( " << i << L" " << k << L" )\n";
    map::PluginLibrary* previous = current_plugin();
    if (previous) previous->free_state();
    if (entry->do_menu_action(k, this) != 0) {
        current_index_ = i;
        settings().set_map(entry->path());
        document().notify_views(Hint::of(Hint::kMap));
        log_view(L"Transformation long = ");
    } else if (previous) {
        // Refused or cancelled: the plug-in that was current takes up its
        // last state again (for qzr the map it had open), in the view it had.
        previous->restore_last_state();
        previous->transformation.reapply();
        panel_map_.invalidate();
    }
}

void FormMain::open_map_path(const std::wstring& path) {
    liba::log_stream() << L"***here\n";
    if (plugins_.size() < 2 || !plugins_[1]->is_valid()) {
        // The qzr plug-in cannot be used: the map is only remembered.
        store_map_path(path);
        liba::log_stream() << L"FormMain::open_map_path the qzr plugin is not usable; map path stored = '" << path
                           << L"'\n";
        return;
    }
    if (map::PluginLibrary* p = current_plugin()) p->free_state();
    store_map_path(path);
    current_index_ = 1;
    settings().set_map(plugins_[1]->path());
    plugins_[1]->restore_last_state();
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
    if (!p) return;
    if (hint.map) {
        liba::log_stream() << L"LOAD NEW MAP\n";
        double a = 0, b = 0, c = 0, d = 0;
        p->get_bounding_box(&a, &b, &c, &d);
        liba::log_stream() << L"bounded box = " << a << L" , " << b << L" - " << c << L" , " << d << L"\n";
        log_view(L"on_documnet_refresh MAP Transformation long = ");
        const skinner::Point size = panel_map_.map_size();
        if (fit_new_map_ && p->transformation.fit_with_box(a, b, c, d, size.x, size.y)) settings().set_follow(false);
        log_view(L"on_documnet_refresh MAP 2 Transformation long = ");
    }
    if (hint.map || hint.track) attach_tracks();
    if (hint.transformation) {
        const map::Transformation& t = p->transformation;
        gps::GPSPoint centre(t.longitude(), t.latitude());
        centre.course = t.angle();
        settings().set_last_view(centre, t.scale());
    }
    if (hint.follow && settings().follow) centre_on_last_position();
}

void FormMain::on_command_line(const std::wstring& text) {
    liba::log_stream() << L"FormMain::on_other_instance_started = '" << text << L"'\n";
    if (text == L"close") {
        request_close();
        return;
    }
    skinner::Form::on_command_line(text);
    if (!text.empty()) open_map_path(text);
}
