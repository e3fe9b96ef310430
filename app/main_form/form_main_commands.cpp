// The main menu and the commands of the main form.
#include "app/dialogs/about_form.h"
#include "app/dialogs/file_dialog.h"
#include "app/document/marks.h"
#include "app/document/track.h"
#include "app/main_form/form_main.h"
#include "base/file.h"
#include "base/path.h"
#include "base/xml_attr.h"
#include "gps/controls/mark_dialogs.h"
#include "gps/controls/scanner_form.h"
#include "gps/receiver/comm_port.h"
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
        skinner::MenuItem entry(prefix + liba::path_relative(base, file), liba::path_base_name(file));
        entry.checked = liba::path_equal(file, current);
        popup.append(entry);
    }
    return popup;
}

void FormMain::fill_menu(skinner::MenuItem& root) {
    if (root.id != L"mitMenu") return;
    auto tr = [this](const std::wstring& key) { return get_properties()->translate(key); };
    auto item = [&tr](const std::wstring& id) { return skinner::MenuItem(id, tr(id)); };
    Settings& s = settings();

    skinner::MenuItem track = item(L"mitTrack");
    skinner::MenuItem logging = item(s.track_logging ? L"mitTrackPause" : L"mitTrackResume");
    logging.separator_after = true;
    track.append(logging);
    track.append(item(L"mitTrackNew"));
    track.append(item(L"mitTrackImport"));
    skinner::MenuItem export_entry = item(L"mitTrackExport");
    export_entry.enabled = has_points(document().track());
    export_entry.separator_after = true;
    track.append(export_entry);
    track.append(item(document().track_background() ? L"mitTrackBackgroundUnLoad" : L"mitTrackBackgroundLoad"));
    root.append(track);

    skinner::MenuItem pushpins = item(L"mitPushpins");
    pushpins.append(item(L"mitPushpinsChooseDirection"));
    pushpins.append(item(L"mitPushpinsManager"));
    pushpins.separator_after = true;
    root.append(pushpins);

    if (panel_map_.is_visible()) {
        skinner::MenuItem follow = item(L"mitFollow");
        follow.checked = s.follow;
        root.append(follow);
    }

    if (!plugins_.empty()) {
        skinner::MenuItem maps = item(L"mitMap");
        for (size_t i = 0; i < plugins_.size(); ++i) {
            plugins_[i]->add_menu_items(maps, L"mitMap" + std::to_wstring(i) + L" ");
            maps.add_separator();
        }
        root.append(maps);
    }

    skinner::MenuItem settings_menu = item(L"mitSettings");
    settings_menu.append(item(L"mitSettingsGPS"));
    skinner::MenuItem measure = item(L"mitMeasure");
    for (int m = 0; m < 3; ++m) {
        const std::wstring name = liba::measure_name(m);
        skinner::MenuItem entry(L"mitMeasure" + name, tr(name));
        entry.checked = s.measure == m;
        measure.append(entry);
    }
    settings_menu.append(measure);
    skinner::MenuItem skins =
        add_folder_menu(Settings::get_skins_folder(), s.skin, L"*.skin", true, L"mitSkin", tr(L"mitSkin"), kProductKey);
    if (!skins.children.empty()) settings_menu.append(skins);
    skinner::MenuItem languages = add_folder_menu(Settings::get_languages_folder(), s.language, L"*.lng", false,
                                                  L"mitLanguage", tr(L"mitLanguage"), L"");
    if (!languages.children.empty()) settings_menu.append(languages);
    root.append(settings_menu);

    if (skinner::is_smartphone() && panel_dashboard_.is_visible()) {
        skinner::MenuItem gadgets = item(L"mitGadgets");
        panel_dashboard_.fill_menu(gadgets);
        if (!gadgets.children.empty()) root.append(gadgets);
    }

    root.add_separator();
    root.append(item(L"mitAbout"));
    skinner::MenuItem exit_entry = item(L"mitExit");
    exit_entry.separator_after = true;
    root.append(exit_entry);
}

// ---- the commands ---------------------------------------------------------------

void FormMain::on_command(const std::wstring& id) {
    Document& doc = document();
    Settings& s = settings();
    skinner::Properties* properties = get_properties();
    if (id == L"#ScreenResolution#") {
        doc.resolution_changed = true;
        skinner::Point origin, work_area;
        skinner::get_work_area(origin, work_area, false);
        properties->load_skin(s.skin, skinner::get_screen_size(), work_area);
    } else if (id == L"mitView") {
        toggle_panel();
    } else if (id == L"mitExit") {
        request_close();
    } else if (id == L"mitTrackImport") {
        if (!ask_save_track()) return;
        const std::wstring path = ask_track_path();
        if (path.empty()) return;
        skinner::WaitCursor wait;
        doc.set_track(path, false);
        doc.notify_views(Hint::of(Hint::kTrack));
    } else if (id == L"mitTrackExport") {
        export_track(true);
    } else if (id == L"mitTrackNew") {
        if (!ask_save_track()) return;
        doc.set_track(L"", false);
        doc.set_track_logging(true);
        doc.notify_views(Hint::of(Hint::kTrack));
    } else if (id == L"mitTrackResume") {
        if (!doc.track()) doc.set_track(L"", false);
        doc.set_track_logging(true);
    } else if (id == L"mitTrackPause") {
        doc.set_track_logging(false);
    } else if (id == L"mitTrackBackgroundLoad") {
        const std::wstring path = ask_track_path();
        if (path.empty()) return;
        doc.set_track_background(path, false);
        doc.notify_views(Hint::of(Hint::kTrack));
    } else if (id == L"mitTrackBackgroundUnLoad") {
        doc.set_track_background(L"", false);
        doc.notify_views(Hint::of(Hint::kTrack));
    } else if (id == L"mitPushpinsShow") {
        s.set_pushpins_show(!s.pushpins_show);
    } else if (id == L"mitPushpinsChooseDirection") {
        gps::controls::DialogFindMark dialog(this, properties, L"DialogFindMark", doc.get_marks(),
                                             properties->translate(L"ChooseDirection"), false, true);
        const int chosen = dialog.run();
        if (chosen == -1)
            s.set_direction(gps::Mark());
        else if (chosen >= 0 && chosen < doc.get_marks()->count())
            s.set_direction(doc.get_marks()->marks[static_cast<size_t>(chosen)]);
    } else if (id == L"mitPushpinsManager") {
        {
            gps::controls::DialogMarks dialog(this, properties, L"DialogMarks", L"DialogAddMark", L"DialogSelectIcon",
                                              doc.get_marks(), properties->translate(L"PushpinManager"));
            skinner::Form::do_modal(&dialog);
        }
        doc.notify_views(Hint::of(Hint::kMarks));
    } else if (id == L"mitFollow") {
        if (current_plugin() && !s.follow) s.set_follow(true);
    } else if (id == L"mitSettingsGPS") {
        std::unique_ptr<gps::Driver> driver = doc.take_driver();
        driver = gps::controls::FormGPSScanner::run(&doc.group(), this, properties, L"GPSSettings", std::move(driver));
        if (driver) doc.set_driver(std::move(driver));
    } else if (id == L"mitAbout") {
        dialogs::FormAbout about(this, properties, L"FormAbout", Document::get_title());
        skinner::Form::do_modal(&about);
    } else if (const std::wstring rest = strip_prefix(id, L"mitMeasure"); !rest.empty()) {
        int measure = 0;
        if (!liba::parse_measure(rest, &measure)) measure = 0;
        s.set_measure(measure);
        doc.notify_views(Hint::of(Hint::kMeasure));
    } else if (const std::wstring skin = strip_prefix(id, L"mitSkin"); !skin.empty()) {
        const std::wstring path = liba::path_join(Settings::get_skins_folder(), skin);
        s.set_skin(path);
        skinner::Point origin, work_area;
        skinner::get_work_area(origin, work_area, false);
        properties->load_skin(path, skinner::get_screen_size(), work_area);
    } else if (const std::wstring language = strip_prefix(id, L"mitLanguage"); !language.empty()) {
        const std::wstring path = liba::path_join(Settings::get_languages_folder(), language);
        s.set_language(path);
        properties->load_language(path);
    } else if (const std::wstring plugin = strip_prefix(id, L"mitMap"); !plugin.empty()) {
        on_plugin_menu(plugin);
    } else {
        panel_dashboard_.on_command(id);
    }
}

bool FormMain::ask_save_track() {
    if (!has_points(document().track())) return true;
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
    std::wstring text = not_written.empty()
                            ? properties->translate(L"TRACK_NOT_SAVED_TEXT")
                            : properties->translate(L"TRACK_NOT_WRITTEN_TEXT") + L" \"" + not_written + L"\".";
    if (kept) text += L" " + properties->translate(L"TRACK_KEPT_TEXT");
    skinner::FormMessage notice(this, properties, properties->translate(L"TRACK_NOT_SAVED_CAPTION"), text,
                                L"MessageOk");
    skinner::run_message_form(&notice);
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
