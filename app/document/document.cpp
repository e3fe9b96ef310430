/*
 * Builds the program's data and keeps its GPS driver, its tracks and their durability in step. The
 * constructor routes settings changes to notify_views and failed saves to tell_not_saved, removes
 * stale temporaries, and then opens the current and background tracks named by the settings.
 * Failed saves wait in a queue until a listener is set. Flushing makes the current track's storage
 * and the last settings durable; track_appended starts a flush whose level-file syncs run behind,
 * once flush_interval_ seconds have passed since the last flush.
 */
#include "app/document/document.h"

#include "app/document/marks.h"
#include "app/document/stale_files.h"
#include "app/document/track.h"

Document::Document()
    : settings_([this](const Hint& hint) { notify_views(hint); }), group_(*this),
      marks_(std::make_unique<Marks>(*this, L"%my_documents%/marks.kmz")) {
    liba::log_stream() << L"Document::Document\n";
    settings_.on_not_saved = [this](const std::wstring& path) { tell_not_saved(path); };
    remove_stale_temporaries_at_start();
    set_track(settings_.get_track(), true);
    set_track_background(settings_.get_background_track(), true);
    notify_views(Hint::of(Hint::kMarks));
}

Document::~Document() { flush(); }

void Document::set_driver(std::unique_ptr<gps::Driver> driver) {
    // Assigning the driver already held would destroy it while still keeping its pointer;
    // releasing the argument leaves the object owned once.
    if (driver.get() == driver_.get()) {
        (void)driver.release();  // it is ours already
    } else {
        // The old driver (and its reader thread) ends before the new one takes over.
        driver_.reset();
        driver_ = std::move(driver);
    }
    // The listeners heard the driver before, or none while it was handed
    // out; what the driver says now may differ (a receiver lost meanwhile, a
    // new driver that has heard nothing yet).
    group_.on_state(driver_.get());
}

std::unique_ptr<gps::Driver> Document::take_driver() {
    std::unique_ptr<gps::Driver> driver = std::move(driver_);
    group_.on_state(nullptr);
    return driver;
}

gps::Marks* Document::get_marks() const { return marks_.get(); }

void Document::tell_not_saved(const std::wstring& path) {
    // With no listener yet, the path is kept, duplicates included, for the next listener.
    if (not_saved_listener_)
        not_saved_listener_(path);
    else
        not_saved_.push_back(path);
}

void Document::set_not_saved_listener(NotSavedListener listener) {
    not_saved_listener_ = std::move(listener);
    // Setting an empty listener keeps the queue for a later one.
    if (!not_saved_listener_) return;
    for (const std::wstring& path : not_saved_) not_saved_listener_(path);
    not_saved_.clear();
}

bool Document::set_track(const std::wstring& path, bool backup) {
    liba::log_stream() << L"Document::set_track\n";
    settings_.set_track_logging(false);
    // The old track is destroyed before the new one is built, so the two never exist at the same
    // time.
    track_.reset();
    track_ = std::make_unique<Track>(*this, path, false, backup);
    return true;
}

bool Document::set_track_background(const std::wstring& path, bool backup) {
    liba::log_stream() << L"Document::set_track_background\n";
    track_background_.reset();
    track_background_ = std::make_unique<Track>(*this, path, true, backup);
    if (path.empty()) track_background_.reset();
    return true;
}

void Document::set_track_logging(bool on) {
    // Without a current track, the logging setting is left untouched.
    if (!track_) return;
    settings_.set_track_logging(on);
    if (!on) flush();
}

void Document::flush() {
    // A failed flush is only logged; the settings are still synced and the timer still restarts.
    if (track_ && track_->storage() && !track_->storage()->flush())
        liba::log_stream() << L"Document::flush: the recording could not be made durable\n";
    settings_.sync_last();
    since_flush_.restart();
}

void Document::flush_behind() {
    if (track_ && track_->storage() && !track_->storage()->flush_behind())
        liba::log_stream() << L"Document::flush: the recording could not be made durable\n";
    settings_.sync_last();
    since_flush_.restart();
}

void Document::track_appended() {
    // With the 10-second default, a fix at 9.9 s flushes nothing, and the first fix at 10 s or
    // later flushes. With no fixes arriving, nothing is flushed.
    if (since_flush_.elapsed() >= flush_interval_) flush_behind();
}
