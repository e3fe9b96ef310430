#pragma once
// The one object that holds the program's data: the settings, the GPS
// listener group, the GPS driver, the marks, the current track and the
// optional background track. It is also the subject of document/view: whoever
// changes something of common interest calls notify_views(hint) and every
// view (liba::Document<Document, Hint>::View) gets update(hint), in the order
// the views attached:
//   the marks, the current track, the background track (when loaded), then
//   the main form, the map panel and the gadgets as they are built; a track
//   that replaces another is appended at the end.
// A view is given the Document when it is made, attaches itself in its
// constructor (document.attach_view(this)) and leaves the list in its
// destructor.
//
// The program builds one Document at its start (app/main_form/program.h) and
// hands it to whoever needs it: the tracks and marks it makes itself, the
// main form, the map panel and control, the dashboard and its gadgets. A
// second one is the fatal report. UI thread only.
//
// Crash safety of a recording: while track logging is on, the current track's
// level files and settings_tmp.ini are made durable at least every
// flush_interval() seconds of fixes (checked at each appended fix) and at
// every clean end, so a kill loses at most that much of the recording.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/document/gps_group.h"
#include "app/document/hint.h"
#include "app/document/settings.h"
#include "base/document.h"
#include "base/log.h"
#include "gps/receiver/nmea.h"

class Marks;
class Track;

class Document : public liba::Document<Document, Hint> {
public:
    // Settings (defaults, settings.ini, settings_tmp.ini), the empty group,
    // the marks of "%my_documents%/marks.kmz", then the current and
    // background tracks resumed from their folders; views are told "marks".
    Document();
    // Flushes the recording, then destroys the background track, the current
    // track, the marks, the driver, the group and the settings in that order.
    virtual ~Document();

    Settings& settings() { return settings_; }
    ControlGPSGroupFilteredAndTrackLogging& group() { return group_; }

    // The driver reports to group(); the Document owns it. A new one
    // replaces (and deletes) the old one; null leaves none. Either way, and
    // when a driver handed out comes back, every listener of group() hears
    // the driver's state at once (on_state), so that nothing shows what the
    // driver before said: with none, what a receiver that sends nothing
    // shows.
    void set_driver(std::unique_ptr<gps::Driver> driver);
    // Hands the driver over (for the port scanner form); none is left, and
    // the listeners hear so.
    std::unique_ptr<gps::Driver> take_driver();
    gps::Driver* driver() const { return driver_.get(); }

    Marks* marks() const { return marks_.get(); }
    // The list part of the marks, or null.
    gps::Marks* get_marks() const;
    // The current track: present from the end of construction on.
    Track* track() const { return track_.get(); }
    // The background track, or null.
    Track* track_background() const { return track_background_.get(); }

    // Switches track logging off, then replaces the current track by
    // Track(path, false, backup). Always true.
    bool set_track(const std::wstring& path, bool backup);
    // Replaces the background track; an empty path leaves none. Always true.
    bool set_track_background(const std::wstring& path, bool backup);
    // Only while a current track exists. Switching off flushes the recording.
    void set_track_logging(bool on);

    static std::wstring get_title() { return L"Wayrune v1.11"; }

    // A save of one of the user's files failed (a write that failed, or
    // found no memory): the file keeps what it held. Told to the listener
    // (the main form, which shows it), with the file's path; what failed
    // before there was one (the start) is told to it when it is set.
    void tell_not_saved(const std::wstring& path);
    using NotSavedListener = std::function<void(const std::wstring& path)>;
    void set_not_saved_listener(NotSavedListener listener);

    // Set by the main form when it re-applied the skin for a new screen
    // resolution; the dashboard re-places its gadgets and clears it.
    bool resolution_changed = false;

    // Makes the current track's level files and settings_tmp.ini durable.
    void flush();
    // Called by the current track after each appended fix: flushes when the
    // interval has passed since the last flush, the level files' syncs left
    // to the track's writer thread (a slow disk does not hold up the fixes).
    void track_appended();
    static constexpr double kDefaultFlushInterval = 10.0;
    void set_flush_interval(double seconds) { flush_interval_ = seconds; }
    double flush_interval() const { return flush_interval_; }

private:
    // flush() with the level files' syncs done behind.
    void flush_behind();

    Settings settings_;
    ControlGPSGroupFilteredAndTrackLogging group_;
    std::unique_ptr<gps::Driver> driver_;
    std::unique_ptr<Marks> marks_;
    std::unique_ptr<Track> track_;
    std::unique_ptr<Track> track_background_;
    double flush_interval_ = kDefaultFlushInterval;
    NotSavedListener not_saved_listener_;
    std::vector<std::wstring> not_saved_;  // told before there was a listener
    liba::Stopwatch since_flush_;
};
