#include "app/document/settings.h"

#include <new>

#include "app/document/keep_aside.h"
#include "app/document/path_attribute.h"
#include "base/file.h"
#include "base/log.h"
#include "base/path.h"
#include "base/xml.h"
#include "base/xml_attr.h"
#include "platform/sys/module.h"
#include "util/replace_file.h"

namespace {

bool valid_max_speed(int v) { return v == 10 || v == 50 || v == 100 || v == 200 || v == 300; }

// Reads an int attribute into a local preset to 0: the value, or 0 when absent.
int int_or_zero(const liba::XmlNode& element, const wchar_t* name) {
    int v = 0;
    liba::get_attribute_int(element, name, v);
    return v;
}

}  // namespace

Settings::Settings(Notify notify) : notify_(std::move(notify)) {
    liba::Stopwatch watch;
    map = std::wstring(L"%app_path%/plugins/none") + plat::kModuleSuffixWide;
    set_dashboard_gadget(L"Up", L"speedometer", true);
    set_dashboard_gadget(L"DownLeft", L"watch", true);
    set_dashboard_gadget(L"DownRight", L"sky", true);
    load();
    load_last();
    liba::log_stream() << L"* LOAD SETTINGS = " << watch.elapsed() << L"\n";
}

Settings::~Settings() {
    save_last();
    sync_last();
}

void Settings::notify(const Hint& hint) {
    if (notify_) notify_(hint);
}

liba::XmlNode Settings::load_root(const std::wstring& path, bool& blocked, std::string& text) {
    blocked = false;
    text.clear();
    if (!file_exists(path)) return liba::XmlNode();
    std::string bytes;
    liba::XmlNode doc;
    if (os::read_whole_file(path, bytes)) doc = liba::xml_load_buffer(bytes.data(), bytes.size());
    liba::XmlNode root = liba::xml_find_child(doc, L"Settings");
    if (root.is_element()) {
        text = std::move(bytes);
        return root;
    }
    blocked = keep_aside(path).empty();
    return liba::XmlNode();
}

std::wstring Settings::pick_existing_file(const std::wstring& folder, const std::wstring& wanted,
                                          const std::wstring& mask, bool include_subfolders) {
    os::FinderCollector found;
    os::Finder::find(found, folder, mask, L"*", include_subfolders);
    if (found.files.empty()) return std::wstring();
    for (const std::wstring& f : found.files)
        if (liba::path_equal(f, wanted)) return wanted;
    return found.files.front();
}

void Settings::read_appearance(const liba::XmlNode& appearance) {
    liba::get_attribute_bool(appearance, L"pushpins_show", pushpins_show);
    std::wstring wanted;
    get_path_attribute(appearance, L"skin", wanted);
    if (wanted.empty()) wanted = skin;
    skin = pick_existing_file(get_skins_folder(), wanted, L"*.skin", true);
    wanted.clear();
    get_path_attribute(appearance, L"language", wanted);
    if (wanted.empty()) wanted = language;
    language = pick_existing_file(get_languages_folder(), wanted, L"*.lng", false);
}

void Settings::read_preference(const liba::XmlNode& preference) {
    liba::get_attribute_text(preference, L"volume", volume);
    liba::get_attribute_measure(preference, L"measure", measure);
    liba::get_attribute_bool(preference, L"follow", follow);
    get_path_attribute(preference, L"track", track);
    get_path_attribute(preference, L"background_track", background_track);
    // A library path saved on the device (".dll") names the same stem here.
    if (get_path_attribute(preference, L"map", map)) map = plat::native_module_path(map);
    // Plug-ins are found in the folder's sub-folders too, and one chosen
    // there stays the choice.
    map = pick_existing_file(get_plugins_folder(), map, std::wstring(L"*") + plat::kModuleSuffixWide, true);
    liba::get_attribute_int(preference, L"max_speed", max_speed);
    if (!valid_max_speed(max_speed)) max_speed = 100;
    last_icon.type = int_or_zero(preference, L"lsi_type");
    std::wstring icon;
    if (liba::get_attribute_text(preference, L"lsi_name", icon)) last_icon.name = icon;
}

void Settings::read_direction(const liba::XmlNode& element) {
    // The destination's texts go to and from the file as UTF-8, as a mark
    // holds them: a long name is never widened.
    std::string text;
    if (liba::xml_get_attribute_utf8(element, L"name", text)) direction.name = gps::MarkText::from_utf8(text);
    if (liba::xml_get_attribute_utf8(element, L"comment", text)) direction.comment = gps::MarkText::from_utf8(text);
    direction.icon.type = int_or_zero(element, L"id_type");
    if (liba::xml_get_attribute_utf8(element, L"id_name", text)) direction.icon.name = gps::MarkText::from_utf8(text);
    direction.position.read_xml(element);
}

void Settings::load() {
    try {
        load_file();
    } catch (const std::bad_alloc&) {
        // What was taken from the file before stays; the destination, the
        // one value long enough to be taken in part, is cleared.
        direction = gps::Mark();
        save_blocked_ = refused_for_memory(settings_file(), saved_text_);
    }
}

bool Settings::refused_for_memory(const std::wstring& path, std::string& text) {
    text.clear();
    liba::log_stream() << L"Settings: '" << liba::path_expanded(path) << L"' not loaded: not enough memory\n";
    return keep_aside(path).empty();
}

void Settings::load_file() {
    // Without a "Settings" root every section is absent: the values stay,
    // but the paths are still matched against the files present and the
    // speed and icon rules still apply (a null node finds no attribute).
    const liba::XmlNode root = load_root(settings_file(), save_blocked_, saved_text_);
    read_appearance(liba::xml_find_child(root, L"Appearance"));
    read_preference(liba::xml_find_child(root, L"Preference"));
    read_direction(liba::xml_find_child(root, L"Direction"));
    const liba::XmlNode dashboard_node = liba::xml_find_child(root, L"Dashboard");
    for (liba::XmlNode tool = liba::xml_first_child(dashboard_node); tool; tool = liba::xml_next_sibling(tool)) {
        if (!tool.is_element()) continue;
        std::wstring id, panel;
        liba::get_attribute_text(tool, L"id", id);
        liba::get_attribute_text(tool, L"panel", panel);
        dashboard[id] = panel;
    }
}

void Settings::save() {
    if (save_blocked_) {
        liba::log_stream() << L"Settings::save skipped: the unreadable settings file could not be moved aside\n";
        return;
    }
    bool saved = false;
    try {
        saved = save_file();
    } catch (const std::bad_alloc&) {
        // As a failed write: the old file stays, the temporary file is gone.
        liba::log_stream() << L"Settings::save failed '" << liba::path_expanded(settings_file())
                           << L"': not enough memory\n";
    }
    if (saved) {
        not_saved_told_ = false;
    } else if (!not_saved_told_) {
        not_saved_told_ = true;
        if (on_not_saved) on_not_saved(settings_file());
    }
}

bool Settings::save_file() {
    liba::XmlNode doc = liba::xml_new_document();
    liba::XmlNode root = liba::xml_add_element(doc, L"Settings");
    liba::XmlNode appearance = liba::xml_add_element(root, L"Appearance");
    set_path_attribute(appearance, L"skin", skin);
    set_path_attribute(appearance, L"language", language);
    liba::set_attribute_bool(appearance, L"pushpins_show", pushpins_show);
    liba::XmlNode preference = liba::xml_add_element(root, L"Preference");
    liba::set_attribute_int(preference, L"max_speed", max_speed);
    liba::set_attribute_text(preference, L"volume", volume);
    liba::set_attribute_measure(preference, L"measure", measure);
    liba::set_attribute_bool(preference, L"follow", follow);
    set_path_attribute(preference, L"track", track);
    set_path_attribute(preference, L"background_track", background_track);
    set_path_attribute(preference, L"map", map);
    liba::set_attribute_int(preference, L"lsi_type", last_icon.type);
    liba::xml_set_attribute_utf8(preference, L"lsi_name", last_icon.name.utf8());
    liba::XmlNode direction_node = liba::xml_add_element(root, L"Direction");
    liba::xml_set_attribute_utf8(direction_node, L"name", direction.name.utf8());
    liba::xml_set_attribute_utf8(direction_node, L"comment", direction.comment.utf8());
    liba::set_attribute_int(direction_node, L"id_type", direction.icon.type);
    liba::xml_set_attribute_utf8(direction_node, L"id_name", direction.icon.name.utf8());
    direction.position.write_xml(direction_node);
    liba::XmlNode dashboard_node = liba::xml_add_element(root, L"Dashboard");
    for (const auto& [slot, gadget] : dashboard) {
        liba::XmlNode tool = liba::xml_add_element(dashboard_node, L"Tool");
        liba::set_attribute_text(tool, L"id", slot);
        liba::set_attribute_text(tool, L"panel", gadget);
    }
    std::string text;
    if (liba::xml_save_buffer(doc, text) && unchanged_on_disk(settings_file(), saved_text_, text)) return true;
    if (!text.empty() && os::write_file_atomically(settings_file(), text.data(), text.size())) {
        saved_text_ = std::move(text);
        return true;
    }
    liba::log_stream() << L"Settings::save failed '" << liba::path_expanded(settings_file()) << L"'\n";
    return false;
}

void Settings::load_last() {
    try {
        load_last_file();
    } catch (const std::bad_alloc&) {
        last_blocked_ = refused_for_memory(last_file(), last_text_);
    }
}

void Settings::load_last_file() {
    const liba::XmlNode root = load_root(last_file(), last_blocked_, last_text_);
    if (!root) return;
    last_position.read_xml(liba::xml_find_child(root, L"Last"));
    const liba::XmlNode tr = liba::xml_find_child(root, L"Tr");
    if (!tr) return;
    view_position.read_xml(tr);
    liba::get_attribute_double(tr, L"Scale", scale);
    view_saved_ = true;
}

void Settings::save_last() {
    try {
        save_last_file();
    } catch (const std::bad_alloc&) {
        liba::log_stream() << L"Settings::save_last failed '" << liba::path_expanded(last_file())
                           << L"': not enough memory\n";
    }
}

void Settings::save_last_file() {
    if (last_blocked_) return;
    liba::XmlNode doc = liba::xml_new_document();
    liba::XmlNode root = liba::xml_add_element(doc, L"Settings");
    last_position.write_xml(liba::xml_add_element(root, L"Last"));
    liba::XmlNode tr = liba::xml_add_element(root, L"Tr");
    liba::set_attribute_double(tr, L"Scale", scale);
    view_position.write_xml(tr);
    std::string text;
    if (!liba::xml_save_buffer(doc, text)) {
        liba::log_stream() << L"Settings::save_last failed '" << liba::path_expanded(last_file()) << L"'\n";
        return;
    }
    if (unchanged_on_disk(last_file(), last_text_, text)) return;
    if (util::replace_file_unsynced(liba::path_expanded_narrow(last_file()), text)) {
        last_text_ = std::move(text);
        last_unsynced_ = true;
    } else {
        liba::log_stream() << L"Settings::save_last failed '" << liba::path_expanded(last_file()) << L"'\n";
    }
}

void Settings::sync_last() {
    if (last_blocked_ || !last_unsynced_) return;
    if (util::sync_file(liba::path_expanded_narrow(last_file()))) last_unsynced_ = false;
}

bool Settings::unchanged_on_disk(const std::wstring& path, const std::string& on_disk, const std::string& text) {
    return !on_disk.empty() && on_disk == text && file_exists(path);
}

void Settings::set_direction(const gps::Mark& mark) {
    direction = mark;
    save();
    notify(Hint::of(Hint::kDirection));
}

void Settings::set_last_icon(const gps::IconId& icon) {
    last_icon = icon;
    save();
}

void Settings::set_skin(const std::wstring& path) {
    skin = path;
    save();
}

void Settings::set_language(const std::wstring& path) {
    language = path;
    save();
}

void Settings::set_track_logging(bool on) {
    track_logging = on;
    save();
}

void Settings::set_track(const std::wstring& path) {
    track = path;
    save();
}

void Settings::set_background_track(const std::wstring& path) {
    background_track = path;
    save();
}

void Settings::set_pushpins_show(bool show) {
    pushpins_show = show;
    save();
}

void Settings::set_follow(bool on) {
    follow = on;
    notify(Hint::of(Hint::kFollow));
    save();
}

void Settings::set_measure(int value) {
    measure = value;
    save();
}

void Settings::set_max_speed(int value) {
    max_speed = value;
    save();
}

void Settings::set_map(const std::wstring& path) {
    map = path;
    save();
}

void Settings::set_last_position(const gps::GPSPoint& point) {
    last_position = point;
    notify(Hint::of(Hint::kPosition));
    save_last();
}

void Settings::set_last_view(const gps::GPSPoint& centre, double value) {
    view_position = centre;
    scale = value;
    view_saved_ = true;
    save_last();
}

void Settings::set_dashboard_gadget(const std::wstring& slot, const std::wstring& gadget, bool no_save) {
    dashboard[slot] = gadget;
    if (!no_save) save();
}

std::wstring Settings::get_dashboard_gadget(const std::wstring& slot) { return dashboard[slot]; }
