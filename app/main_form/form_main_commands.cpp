// The main menu and the commands of the main form.
#include "app/dialogs/about_form.h"
#include "app/dialogs/file_dialog.h"
#include "app/document/marks.h"
#include "app/document/track.h"
#include "app/main_form/form_main.h"
#include "app/main_form/program.h"
#include "base/file.h"
#include "base/path.h"
#include "base/xml_attr.h"
#include "gps/controls/mark_dialogs.h"
#include "gps/controls/mark_editor.h"
#include "gps/controls/scanner_form.h"
#include "gps/receiver/comm_port.h"
#include "platform/shell/menu.h"
#include "skinner/controls/message_form.h"
#include "skinner/core/properties.h"
#include "skinner/core/screen.h"
#include "skinner/skinfile/skin_file.h"

namespace {

const wchar_t* const kKmzFilter = L"Google Earth ( *.kmz )";
const wchar_t* const kCvxFilter = L"Cartovel/Runewalk ( *.cvx )";

bool has_points(const Track* track) { return track && !track->has_no_points(); }

}  // namespace

// ---- the main menu ------------------------------------------------------------

skinner::MenuItem FormMain::add_folder_menu(const std::wstring& folder, const std::wstring& current,
                                            const std::wstring& mask, bool recursive, const std::wstring& prefix,
                                            const std::wstring& text, const std::wstring& key) {
    os::FinderCollector files;
    os::Finder::find(files, liba::path_expanded(folder), mask, L"*", recursive);
    if (files.files.size() < 2) return skinner::MenuItem(L"invalid", L"");
    skinner::MenuItem popup(prefix, text);
    const std::wstring base = liba::path_expanded(folder);
    for (const std::wstring& file : files.files) {
        if (!key.empty() && !skinner::skin_file_fits(file, key, skinner::get_screen_size())) continue;
        // A file's name is the user's: a long one is shortened so the menu
        // stays on the screen.
        skinner::MenuItem entry(prefix + liba::path_relative(base, file),
                                plat::fit_menu_caption(liba::path_base_name(file)));
        entry.checked = liba::path_equal(file, current);
        popup.append(entry);
    }
    return popup;
}

// ---- the command table -----------------------------------------------------------

// A row of the main form's command table: one command (or family of
// commands), where the main menu shows its entry, when the entry is shown,
// enabled and checked, and what the command does. The main menu is built
// from the rows in their order, and a command runs the row it names.
struct FormMain::Command {
    // The command's id; for a family, the prefix of its ids, the rest naming
    // the choice (a measure, a skin or language file, a plug-in's entry).
    const wchar_t* id;
    // The sub-menu showing the entry (the id of its row): L"" the main menu
    // itself, null no entry (a soft key, a key or the program sends it).
    const wchar_t* menu;
    bool family = false;
    // What the command does (rest: the family's choice, empty for a single
    // command); null for an entry that only opens its sub-menu.
    void (*run)(FormMain& form, const std::wstring& rest) = nullptr;
    // Null: shown, enabled; not checked.
    bool (*shown)(FormMain& form) = nullptr;
    bool (*enabled)(FormMain& form) = nullptr;
    bool (*checked)(FormMain& form) = nullptr;
    // Adds the entries of the sub-menu made from the state (a family's
    // choices); a sub-menu left empty is not shown when hide_empty is set.
    void (*fill)(FormMain& form, skinner::MenuItem& entry) = nullptr;
    bool hide_empty = false;
    bool separator_before = false;
    bool separator_after = false;
};

const std::vector<FormMain::Command>& FormMain::commands() {
    static const std::vector<Command> table = {
        {.id = L"#ScreenResolution#",
         .menu = nullptr,
         .run =
             [](FormMain& f, const std::wstring&) {
                 f.document().resolution_changed = true;
                 // The skin shown now: the default one when the chosen skin
                 // could not be used at the start.
                 load_skin_for_screen(*f.get_properties(), f.get_properties()->get_skin_file());
             }},
        {.id = L"mitView", .menu = nullptr, .run = [](FormMain& f, const std::wstring&) { f.toggle_panel(); }},
        {.id = L"mitPushpinsShow",
         .menu = nullptr,
         .run =
             [](FormMain& f, const std::wstring&) {
                 Settings& s = f.settings();
                 s.set_pushpins_show(!s.pushpins_show);
             }},

        {.id = L"mitTrack", .menu = L""},
        {.id = L"mitTrackPause",
         .menu = L"mitTrack",
         .run = [](FormMain& f, const std::wstring&) { f.document().set_track_logging(false); },
         .shown = [](FormMain& f) { return f.settings().track_logging; },
         .separator_after = true},
        {.id = L"mitTrackResume",
         .menu = L"mitTrack",
         .run =
             [](FormMain& f, const std::wstring&) {
                 Document& doc = f.document();
                 if (!doc.track()) doc.set_track(L"", false);
                 doc.set_track_logging(true);
             },
         .shown = [](FormMain& f) { return !f.settings().track_logging; },
         .separator_after = true},
        {.id = L"mitTrackNew",
         .menu = L"mitTrack",
         .run =
             [](FormMain& f, const std::wstring&) {
                 if (!f.ask_save_track()) return;
                 Document& doc = f.document();
                 doc.set_track(L"", false);
                 doc.set_track_logging(true);
                 doc.notify_views(Hint::of(Hint::kTrack));
             }},
        {.id = L"mitTrackImport",
         .menu = L"mitTrack",
         .run =
             [](FormMain& f, const std::wstring&) {
                 if (!f.ask_save_track()) return;
                 const std::wstring path = f.ask_track_path();
                 if (path.empty()) return;
                 {
                     skinner::WaitCursor wait;
                     f.document().set_track(path, false);
                     f.document().notify_views(Hint::of(Hint::kTrack));
                 }
                 f.tell_if_no_track(f.document().track(), path, false);
             }},
        {.id = L"mitTrackExport",
         .menu = L"mitTrack",
         .run = [](FormMain& f, const std::wstring&) { f.export_track(true); },
         .enabled = [](FormMain& f) { return has_points(f.document().track()); },
         .separator_after = true},
        {.id = L"mitTrackBackgroundUnLoad",
         .menu = L"mitTrack",
         .run =
             [](FormMain& f, const std::wstring&) {
                 f.document().set_track_background(L"", false);
                 f.document().notify_views(Hint::of(Hint::kTrack));
             },
         .shown = [](FormMain& f) { return f.document().track_background() != nullptr; }},
        {.id = L"mitTrackBackgroundLoad",
         .menu = L"mitTrack",
         .run =
             [](FormMain& f, const std::wstring&) {
                 const std::wstring path = f.ask_track_path();
                 if (path.empty()) return;
                 f.document().set_track_background(path, false);
                 f.document().notify_views(Hint::of(Hint::kTrack));
                 f.tell_if_no_track(f.document().track_background(), path, true);
             },
         .shown = [](FormMain& f) { return f.document().track_background() == nullptr; }},

        {.id = L"mitPushpins", .menu = L"", .separator_after = true},
        {.id = L"mitPushpinsChooseDirection",
         .menu = L"mitPushpins",
         .run =
             [](FormMain& f, const std::wstring&) {
                 Document& doc = f.document();
                 skinner::Properties* properties = f.get_properties();
                 gps::controls::DialogFindMark dialog(&f, properties, L"DialogFindMark", doc.get_marks(),
                                                      properties->translate(L"ChooseDirection"), false, true);
                 const int chosen = dialog.run();
                 if (chosen == -1)
                     f.settings().set_direction(gps::Mark());
                 else if (chosen >= 0 && chosen < doc.get_marks()->count())
                     f.settings().set_direction(doc.get_marks()->marks[static_cast<size_t>(chosen)]);
             }},
        {.id = L"mitPushpinsManager",
         .menu = L"mitPushpins",
         .run =
             [](FormMain& f, const std::wstring&) {
                 Document& doc = f.document();
                 skinner::Properties* properties = f.get_properties();
                 {
                     gps::controls::DialogMarks dialog(&f, properties, L"DialogMarks", L"DialogAddMark",
                                                       L"DialogSelectIcon", doc.get_marks(),
                                                       properties->translate(L"PushpinManager"));
                     skinner::Form::do_modal(&dialog);
                 }
                 doc.notify_views(Hint::of(Hint::kMarks));
             }},

        {.id = L"mitFollow",
         .menu = L"",
         .run =
             [](FormMain& f, const std::wstring&) {
                 if (f.current_plugin() && !f.settings().follow) f.settings().set_follow(true);
             },
         .shown = [](FormMain& f) { return f.panel_map_.is_visible(); },
         .checked = [](FormMain& f) { return f.settings().follow; }},

        {.id = L"mitMap",
         .menu = L"",
         .family = true,
         .run = [](FormMain& f, const std::wstring& rest) { f.on_plugin_menu(rest); },
         .shown = [](FormMain& f) { return !f.plugins_.empty(); },
         .fill =
             [](FormMain& f, skinner::MenuItem& maps) {
                 const auto& entries = f.plugins_.entries();
                 for (size_t i = 0; i < entries.size(); ++i) {
                     entries[i]->add_menu_items(maps, L"mitMap" + std::to_wstring(i) + L" ");
                     maps.add_separator();
                 }
             }},

        {.id = L"mitSettings", .menu = L""},
        {.id = L"mitSettingsGPS",
         .menu = L"mitSettings",
         .run =
             [](FormMain& f, const std::wstring&) {
                 Document& doc = f.document();
                 std::unique_ptr<gps::Driver> driver = doc.take_driver();
                 driver = gps::controls::FormGPSScanner::run(&doc.group(), &f, f.get_properties(), L"GPSSettings",
                                                             std::move(driver));
                 // Also none: the program then shows no receiver.
                 doc.set_driver(std::move(driver));
             }},
        {.id = L"mitMeasure",
         .menu = L"mitSettings",
         .family = true,
         .run =
             [](FormMain& f, const std::wstring& rest) {
                 int measure = 0;
                 if (!liba::parse_measure(rest, &measure)) measure = 0;
                 f.settings().set_measure(measure);
                 f.document().notify_views(Hint::of(Hint::kMeasure));
             },
         .fill =
             [](FormMain& f, skinner::MenuItem& measure) {
                 for (int m = 0; m < 3; ++m) {
                     const std::wstring name = liba::measure_name(m);
                     skinner::MenuItem entry(L"mitMeasure" + name, f.get_properties()->translate(name));
                     entry.checked = f.settings().measure == m;
                     measure.append(entry);
                 }
             }},
        {.id = L"mitSkin",
         .menu = L"mitSettings",
         .family = true,
         .run =
             [](FormMain& f, const std::wstring& rest) {
                 const std::wstring path = liba::path_join(Settings::get_skins_folder(), rest);
                 f.settings().set_skin(path);
                 load_skin_for_screen(*f.get_properties(), path);
             },
         .fill =
             [](FormMain& f, skinner::MenuItem& skins) {
                 skins = add_folder_menu(Settings::get_skins_folder(), f.settings().skin, L"*.skin", true, skins.id,
                                         skins.text, kProductKey);
             },
         .hide_empty = true},
        {.id = L"mitLanguage",
         .menu = L"mitSettings",
         .family = true,
         .run =
             [](FormMain& f, const std::wstring& rest) {
                 const std::wstring path = liba::path_join(Settings::get_languages_folder(), rest);
                 f.settings().set_language(path);
                 f.get_properties()->load_language(path);
             },
         .fill =
             [](FormMain& f, skinner::MenuItem& languages) {
                 languages = add_folder_menu(Settings::get_languages_folder(), f.settings().language, L"*.lng", false,
                                             languages.id, languages.text, L"");
             },
         .hide_empty = true},

        {.id = L"mitGadgets",
         .menu = L"",
         .shown = [](FormMain& f) { return skinner::is_smartphone() && f.panel_dashboard_.is_visible(); },
         .fill = [](FormMain& f, skinner::MenuItem& gadgets) { f.panel_dashboard_.fill_menu(gadgets); },
         .hide_empty = true},

        {.id = L"mitAbout",
         .menu = L"",
         .run =
             [](FormMain& f, const std::wstring&) {
                 dialogs::FormAbout about(&f, f.get_properties(), L"FormAbout", Document::get_title());
                 skinner::Form::do_modal(&about);
             },
         .separator_before = true},
        {.id = L"mitExit",
         .menu = L"",
         .run = [](FormMain& f, const std::wstring&) { f.request_close(); },
         .separator_after = true},
    };
    return table;
}

void FormMain::fill_menu(skinner::MenuItem& root) {
    if (root.id != L"mitMenu") return;
    append_menu_entries(L"", root);
}

void FormMain::append_menu_entries(const std::wstring& menu, skinner::MenuItem& parent) {
    for (const Command& c : commands()) {
        if (!c.menu || menu != c.menu || (c.shown && !c.shown(*this))) continue;
        skinner::MenuItem entry(c.id, get_properties()->translate(c.id));
        if (c.enabled) entry.enabled = c.enabled(*this);
        if (c.checked) entry.checked = c.checked(*this);
        entry.separator_after = c.separator_after;
        append_menu_entries(c.id, entry);
        if (c.fill) c.fill(*this, entry);
        if (c.hide_empty && entry.children.empty()) continue;
        if (c.separator_before) parent.add_separator();
        parent.append(entry);
    }
}

void FormMain::on_command(const std::wstring& id) {
    // A command's own id first, then the families by their prefix; what no
    // row names goes to the dashboard.
    for (const Command& c : commands())
        if (c.run && !c.family && id == c.id) return c.run(*this, std::wstring());
    for (const Command& c : commands())
        if (const std::wstring rest = c.family && c.run ? strip_prefix(id, c.id) : std::wstring(); !rest.empty())
            return c.run(*this, rest);
    panel_dashboard_.on_command(id);
}

bool FormMain::ask_save_track() {
    // A track of marks alone is asked about too: replacing it deletes its
    // marks file, and the marks with it.
    const Track* track = document().track();
    if (!has_points(track) && !(track && track->has_marks())) return true;
    skinner::Properties* properties = get_properties();
    skinner::FormMessage question(this, properties, properties->translate(L"SAVE_TRACK_CAPTION"),
                                  properties->translate(L"SAVE_TRACK_TEXT"), L"MessageYesNoCancel");
    const std::wstring answer = skinner::run_message_form(&question);
    // Only a track that was written may be replaced.
    if (answer == L"btnYes") return export_track(false, true);
    // Only a plain "No" lets the track go unsaved: a question closed any other
    // way (Back, the system) keeps it, as "Cancel" does.
    return answer == L"btnNo";
}

bool FormMain::export_track(bool ask, bool replacing) {
    Track* track = document().track();
    if (!track) return false;
    Settings& s = settings();
    std::wstring path;
    // Only a KMZ written before is written again without asking: an imported
    // old track file is never replaced.
    if (!ask && !s.track.empty() && Track::can_export_to(s.track)) path = s.track;
    if (path.empty()) {
        dialogs::FileRequest request;
        request.owner = this;
        request.properties = get_properties();
        request.title = get_properties()->translate(L"mitTrackExport") + L" KMZ";
        request.save = true;
        request.filters = {{kKmzFilter, L"*.kmz"}};
        request.preselected = kKmzFilter;
        request.smartphone = skinner::is_smartphone();
        path = dialogs::ask_file_path(request);
    }
    if (path.empty()) {
        if (replacing) tell_track_not_saved(std::wstring(), true);
        return false;
    }
    bool written;
    {
        skinner::WaitCursor wait;
        written = track->export_kmz(path);
    }
    if (!written) {
        // The setting keeps naming a file that was written, so a later "Yes"
        // never goes to a path that did not work without asking.
        tell_track_not_saved(path, replacing);
        return false;
    }
    s.set_track(path);
    return true;
}

void FormMain::tell_track_not_saved(const std::wstring& not_written, bool kept) {
    skinner::Properties* properties = get_properties();
    const std::wstring end = kept ? L" " + properties->translate(L"TRACK_KEPT_TEXT") : std::wstring();
    if (not_written.empty()) {
        show_notice(properties->translate(L"TRACK_NOT_SAVED_CAPTION"),
                    properties->translate(L"TRACK_NOT_SAVED_TEXT") + end);
        return;
    }
    // A long path is shortened in its middle, so the reason around it shows
    // whole.
    show_notice(properties->translate(L"TRACK_NOT_SAVED_CAPTION"),
                properties->translate(L"TRACK_NOT_WRITTEN_TEXT") + L" \"", not_written, L"\"." + end,
                skinner::FormMessage::Shorten::kPath);
}

void FormMain::tell_not_saved() {
    skinner::Properties* properties = get_properties();
    const std::vector<std::wstring> paths = std::move(not_saved_);
    not_saved_.clear();
    for (const std::wstring& path : paths)
        show_notice(properties->translate(L"NOT_SAVED_CAPTION"), properties->translate(L"NOT_SAVED_TEXT") + L" \"",
                    liba::path_expanded(path), L"\". " + properties->translate(L"NOT_SAVED_KEPT_TEXT"),
                    skinner::FormMessage::Shorten::kPath);
}

void FormMain::tell_if_no_track(const Track* track, const std::wstring& path, bool background) {
    if (track && track->marks_refused() != gps::MarksLimit::kNone) {
        // The file's marks passed a limit: none were taken, and the file is
        // not the track's to be written over.
        skinner::Properties* properties = get_properties();
        show_notice(properties->translate(L"MARKS_NOT_READ_CAPTION"),
                    properties->translate(L"MARKS_NOT_READ_TEXT") + L" \"", liba::path_file_name(path),
                    L"\". " + properties->translate(gps::controls::marks_limit_key(track->marks_refused())),
                    skinner::FormMessage::Shorten::kPath);
    }
    if (!track || track->missing() == Track::Missing::kNone) return;
    const bool unreadable = track->missing() == Track::Missing::kUnreadable;
    skinner::Properties* properties = get_properties();
    // The file's name (the log names the path), shortened in its middle
    // when even that does not fit the notice of a small screen.
    const std::wstring end = background ? L"\"." : L"\". " + properties->translate(L"TRACK_EMPTY_TEXT");
    show_notice(properties->translate(L"TRACK_NOT_OPENED_CAPTION"),
                properties->translate(unreadable ? L"TRACK_UNREADABLE_TEXT" : L"TRACK_NONE_TEXT") + L" \"",
                liba::path_file_name(path), end, skinner::FormMessage::Shorten::kPath);
}

void FormMain::show_notice(const std::wstring& caption, const std::wstring& text) {
    show_notice(caption, text, std::wstring(), std::wstring(), skinner::FormMessage::Shorten::kEnd);
}

void FormMain::show_notice(const std::wstring& caption, const std::wstring& before, const std::wstring& user,
                           const std::wstring& after, skinner::FormMessage::Shorten how) {
    skinner::show_notice(this, get_properties(), caption, before, user, after, how);
}

std::wstring FormMain::ask_track_path() {
    dialogs::FileRequest request;
    request.owner = this;
    request.properties = get_properties();
    request.title = get_properties()->translate(L"mitTrackImport") + L" KMZ";
    request.save = false;
    request.smartphone = skinner::is_smartphone();
    request.filters = {{kKmzFilter, L"*.kmz"}};
    if (!request.smartphone) request.filters.push_back({kCvxFilter, L"*.cvx"});
    request.preselected = kKmzFilter;
    return dialogs::ask_file_path(request);
}
