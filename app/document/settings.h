#pragma once
// Every user choice of the program and the little state that must survive a
// restart, with their two files in the program folder:
//
//   "%app_path%/settings.ini"      the choices; rewritten whole (temporary
//                                  file, sync, rename) after every setter
//   "%app_path%/settings_tmp.ini"  the last GPS position and the map view;
//                                  replaced by a rename on every change, made
//                                  durable by sync_last() (at each track flush)
//                                  and when the settings end
//
// A file is only written when its text would change: each save compares the
// text it would write with the one last read from or written to the file
// (and rewrites it when the file is gone), so a run that changes nothing
// writes nothing.
//
// A file that exists but does not read as a "Settings" document is moved
// aside as ".bad" before anything is written in its place; the program then
// starts on the defaults. So is one whose reading finds no memory (the
// allocation that fails fails that load, not the program; values taken from
// the file before it stay). Numbers are written in the C locale.
#include <functional>
#include <map>
#include <string>

#include "app/document/hint.h"
#include "gps/marks.h"
#include "gps/point.h"

namespace liba {
class XmlNode;
}

class Settings {
public:
    // Told the hints the setters send (direction, follow, position).
    using Notify = std::function<void(const Hint&)>;

    // Defaults, then settings.ini, then settings_tmp.ini.
    explicit Settings(Notify notify = Notify());
    // Writes settings_tmp.ini when it changed and makes it durable;
    // settings.ini is not written.
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    void load();
    // Writes settings.ini when its text changed. A write that fails (also
    // for want of memory) keeps the old file and tells on_not_saved, once
    // until a save succeeds again.
    void save();
    void load_last();
    // Replaces settings_tmp.ini (no sync) when its text changes; a failure is
    // logged only (the file is written again at every change of the view).
    void save_last();
    // Makes the last settings_tmp.ini durable (nothing to do when it was not
    // replaced since the last sync).
    void sync_last();

    void set_direction(const gps::Mark& mark);  // save, then the hint "direction"
    void set_last_icon(const gps::IconId& icon);
    void set_skin(const std::wstring& path);
    void set_language(const std::wstring& path);
    void set_track_logging(bool on);  // saves although the flag is not in the file
    void set_track(const std::wstring& path);
    void set_background_track(const std::wstring& path);
    void set_pushpins_show(bool show);
    void set_follow(bool follow);   // the hint "follow", then save
    void set_measure(int measure);  // the caller sends the hint "measure"
    void set_max_speed(int max_speed);
    void set_map(const std::wstring& path);
    void set_last_position(const gps::GPSPoint& point);             // the hint "position", then save_last
    void set_last_view(const gps::GPSPoint& centre, double scale);  // save_last, no hint
    void set_dashboard_gadget(const std::wstring& slot, const std::wstring& gadget, bool no_save);

    std::wstring get_track() const { return track; }
    std::wstring get_background_track() const { return background_track; }
    gps::Mark get_direction() const { return direction; }
    std::wstring get_language() const { return language; }
    gps::GPSPoint get_last_position() const { return last_position; }
    // Whether the map view (view_position, scale) is one that was saved: read
    // from settings_tmp.ini or set since. False on the defaults.
    bool has_saved_view() const { return view_saved_; }
    // A slot not present is added with an empty gadget name first.
    std::wstring get_dashboard_gadget(const std::wstring& slot);

    static std::wstring get_skins_folder() { return L"%app_path%/skins/"; }
    // The skin shipped with the program, for both device kinds: the skin
    // setting's default, and the skin a start falls back to when the chosen
    // one does not load.
    static std::wstring get_default_skin() { return get_skins_folder() + L"Default.skin"; }
    static std::wstring get_languages_folder() { return L"%app_path%/languages/"; }
    static std::wstring get_plugins_folder() { return L"%app_path%/plugins/"; }
    static std::wstring settings_file() { return L"%app_path%/settings.ini"; }
    static std::wstring last_file() { return L"%app_path%/settings_tmp.ini"; }

    // The files of mask under folder (sub-folders too when asked), in the
    // order the folder walk reports them: wanted itself when it is one of
    // them, else the first, else the empty text.
    static std::wstring pick_existing_file(const std::wstring& folder, const std::wstring& wanted,
                                           const std::wstring& mask, bool include_subfolders);

    // The fields; the parts that need one read it directly.
    gps::IconId last_icon;
    std::wstring skin = get_default_skin();
    std::wstring language = L"%app_path%/languages/English.lng";
    std::wstring volume = L"VolumeLow";
    bool track_logging = false;  // never in the file: off after every start
    std::wstring track;
    std::wstring background_track;
    gps::Mark direction;
    bool pushpins_show = true;
    bool follow = true;
    gps::GPSPoint last_position{83.0, 55.0};
    gps::GPSPoint view_position{35.813689, 9.638731};
    double scale = 10.0;
    int measure = 0;
    std::map<std::wstring, std::wstring> dashboard;  // slot -> gadget, in slot order
    int max_speed = 100;
    std::wstring map;

    // Told the path of settings.ini when a save of it failed.
    std::function<void(const std::wstring& path)> on_not_saved;

private:
    void notify(const Hint& hint);
    // The document root "Settings" of a settings file, or a null node. A file
    // that exists but is not such a document is moved aside first; blocked
    // tells whether it could not be moved (then it must not be replaced).
    // text gets the file's bytes when it reads as such a document, else "".
    static liba::XmlNode load_root(const std::wstring& path, bool& blocked, std::string& text);
    void load_file();
    void load_last_file();
    // save() and save_last() up to the write; whether the file holds the text.
    bool save_file();
    void save_last_file();
    // Logs that the file at path could not be loaded for want of memory and
    // moves it aside; whether it could not be moved (text is emptied).
    static bool refused_for_memory(const std::wstring& path, std::string& text);
    // Whether text is what the file at path already holds (on_disk: the
    // bytes last read from or written to it, "" when unknown).
    static bool unchanged_on_disk(const std::wstring& path, const std::string& on_disk, const std::string& text);
    void read_appearance(const liba::XmlNode& appearance);
    void read_preference(const liba::XmlNode& preference);
    void read_direction(const liba::XmlNode& element);

    Notify notify_;
    bool save_blocked_ = false;
    bool last_blocked_ = false;
    std::string saved_text_;      // settings.ini as last read or written
    std::string last_text_;       // settings_tmp.ini as last read or written
    bool last_unsynced_ = false;  // settings_tmp.ini replaced since the last sync
    bool view_saved_ = false;
    bool not_saved_told_ = false;  // on_not_saved was told of the last failure
};
