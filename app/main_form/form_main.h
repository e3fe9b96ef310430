#pragma once
// The program's one top-level form: the menu bar with its two soft keys
// ("mitView" switches between the map and the dashboard, "mitMenu" opens the
// main menu), the map panel and the dashboard panel. It owns the list of map
// plug-ins (map::PluginList) and has one of them current; the map view
// reaches it through map::MapHost. It is given the program's
// Document, and hands it on to the map panel and the dashboard; as a view of
// the Document it keeps the map side in step with the hints; as a GPS
// listener it stores each accepted fix and moves the view while follow is on.
//
// The form closes only after "mitExit" or a "close" handed over by a second
// start (or a termination signal, which the program turns into that "close");
// every other close request leaves it open.
#include <memory>
#include <string>
#include <vector>

#include "app/dashboard/panel_dashboard.h"
#include "app/document/document.h"
#include "app/map/map_host.h"
#include "app/map/panel_map.h"
#include "app/map/plugin_list.h"
#include "app/map/transformation_broadcast.h"
#include "gps/receiver/control_group.h"
#include "skinner/controls/message_form.h"
#include "skinner/core/form.h"
#include "skinner/menus/menu_item.h"
#include "skinner/menus/menu_main.h"

class FormMain : public skinner::Form,
                 public liba::Document<Document, Hint>::View,
                 public gps::Control,
                 public map::MapHost {
public:
    // new_map: the start names the map to show (a map file on the command
    // line): the first view is fitted to the map's box, as it is when no view
    // was saved (a first start, or settings_tmp.ini gone). Otherwise the
    // start shows the view and follow setting the program was left with.
    FormMain(Document& document, skinner::Properties* properties, bool new_map = false);
    ~FormMain() override;

    // The main menu (root "mitMenu"); nothing for any other root.
    void fill_menu(skinner::MenuItem& root) override;
    // Every command of the form; ids it does not know go to the dashboard.
    void on_command(const std::wstring& id) override;
    bool on_key_down(skinner::Key key) override;
    void on_timer(int id) override;
    bool can_close() override { return close_requested_; }
    // A second start's command line: "close", empty, or a map file path.
    void on_command_line(const std::wstring& command_line) override;
    void update(const Hint& hint) override;
    void on_position(gps::Driver* driver, const gps::GPSPoint& point, const liba::DateTime& time) override;
    void on_state(gps::Driver*) override {}
    void on_sentence(gps::Driver*, const std::wstring&) override {}

    map::PluginLibrary* current_plugin() override;
    void toggle_panel();
    // Makes the qzr plug-in current with the map at path (when it is usable;
    // otherwise only the path is stored).
    void open_map_path(const std::wstring& path);
    // Asks to close as "mitExit" does.
    void request_close();

    // Builds the plug-in list, selects the configured plug-in (the fatal
    // report when no plug-in at all can be used), restores its state and the
    // saved view, and sends the "map" hint.
    bool find_map_plugins();

    // A popup of the folder's files matching mask (id prefix + path relative
    // to the folder, checked when it is current), or an entry with id
    // "invalid" and no children when there are fewer than two to choose.
    // With a product key only skins that serve the screen are listed.
    static skinner::MenuItem add_folder_menu(const std::wstring& folder, const std::wstring& current,
                                             const std::wstring& mask, bool recursive, const std::wstring& prefix,
                                             const std::wstring& text, const std::wstring& key);

    // Asks whether to save the current track before it is replaced, when it
    // has points or marks of its own (nothing to lose otherwise); false
    // when the user cancelled, or said yes and the track was not saved (then
    // a notice said so): the track must stay.
    bool ask_save_track();
    // Writes the current track as a KMZ file (asking for the name when ask
    // is set or no track path is known); the track path setting names the
    // file once it was written. True when it was; an archive that could not
    // be written is told in a notice, and so is a cancelled file question
    // while replacing (the track was about to be replaced: the notice says
    // it is kept).
    bool export_track(bool ask, bool replacing = false);
    // The notice that the track was not saved: the path that could not be
    // written (empty: none was chosen), and that the track is kept.
    void tell_track_not_saved(const std::wstring& not_written, bool kept);
    // The notice that the file at path, just opened as track (background: as
    // the second track), gave none: it holds none, or its track could not be
    // read (Track::missing); nothing when it gave one. Then the notice that
    // its marks were not read, naming the limit they pass, when they were
    // refused for one (Track::marks_refused).
    void tell_if_no_track(const Track* track, const std::wstring& path, bool background);
    // The notices that files were not saved (Document::tell_not_saved), one
    // a file, shown from the message loop: a save fails deep inside what the
    // user did, which the notice must not interrupt.
    void tell_not_saved();
    // A notice with its OK, on the skin's "MessageOk"; a skin made before that
    // form has only the questions, and the notice then shows on
    // "MessageYesNo" with its "Yes" as the one button, captioned OK (logged
    // once).
    void show_notice(const std::wstring& caption, const std::wstring& text);
    // The same around a user's text (before + user + after), the user's part
    // shortened as far as the notice needs (skinner::FormMessage).
    void show_notice(const std::wstring& caption, const std::wstring& before, const std::wstring& user,
                     const std::wstring& after, skinner::FormMessage::Shorten how);
    // A track file to load, empty when cancelled.
    std::wstring ask_track_path();

    // The program's document and its settings.
    Document& document() { return document_; }
    Settings& settings() { return document_.settings(); }

    bool close_requested() const { return close_requested_; }
    int current_index() const { return plugins_.current_index(); }
    const std::vector<std::unique_ptr<map::PluginLibrary>>& plugins() const { return plugins_.entries(); }
    map::PanelMap& panel_map() { return panel_map_; }
    PanelDashBoard& panel_dashboard() { return panel_dashboard_; }
    int timer_id() const { return timer_id_; }
    // Accepted GPS fixes heard since the start.
    long fixes() const { return fixes_; }

    static constexpr const wchar_t* kProductKey = L"Wayrune_1.0";
    static constexpr int kCallEndKey = 57;

private:
    struct Command;
    // The main menu's commands, in the menu's order: the one table both
    // fill_menu and on_command read.
    static const std::vector<Command>& commands();
    // The entries of the rows shown in menu (L"": the main menu) into parent.
    void append_menu_entries(const std::wstring& menu, skinner::MenuItem& parent);
    void on_plugin_menu(const std::wstring& rest);
    void attach_tracks();
    void centre_on_last_position();
    void log_view(const wchar_t* prefix);

    Document& document_;
    // The files not saved yet to be told, and the form timer that tells them
    // from the message loop (0: none set).
    std::vector<std::wstring> not_saved_;
    int not_saved_timer_ = 0;
    bool close_requested_ = false;
    // Whether a "map" hint fits the view to the map's box (false while the
    // start restores the saved view of a map it did not newly open).
    bool fit_new_map_ = true;
    int timer_id_ = 0;
    long fixes_ = 0;
    // The form is a view of the Document before its panels are, so it hears
    // each hint before the map panel does.
    bool attached_;
    skinner::ControlMenuMain menu_;
    skinner::MenuMainButton view_;
    skinner::MenuMainSubMenu more_;
    map::TransformationBroadcast broadcast_;
    map::PluginList plugins_;
    map::PanelMap panel_map_;
    PanelDashBoard panel_dashboard_;
};

// The rest of text behind prefix when text starts with it, else empty.
std::wstring strip_prefix(const std::wstring& text, const std::wstring& prefix);
