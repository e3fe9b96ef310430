#include "app/document/marks.h"

#include <malloc.h>

#include <cstdio>
#include <new>

#include "app/document/document.h"
#include "app/document/keep_aside.h"
#include "base/file.h"
#include "base/log.h"
#include "base/path.h"
#include "gps/archive/kml.h"

namespace {

// A coordinate as the marks files and settings.ini keep it: six decimals.
std::string stored_coordinate(double degrees) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", degrees);
    return text;
}

// Whether two marks stand at one place as the files keep it: a mark read
// back from an archive has lost what lies below the sixth decimal (and its
// height), and is still the place it was made at.
bool same_stored_place(const gps::GPSPoint& a, const gps::GPSPoint& b) {
    return stored_coordinate(a.latitude) == stored_coordinate(b.latitude) &&
           stored_coordinate(a.longitude) == stored_coordinate(b.longitude);
}

bool same_stored_mark(const gps::Mark& a, const gps::Mark& b) {
    return a.name == b.name && a.comment == b.comment && a.icon == b.icon && same_stored_place(a.position, b.position);
}

}  // namespace

MarksFileRead read_marks_file(const std::wstring& path, gps::Marks& marks, gps::KmlSource* source) {
    if (!file_exists(path)) return MarksFileRead::kMissing;
    gps::Marks read;
    gps::GoogleEarthKMZ archive(path);
    if (archive.read_marks(read, source)) {
        marks.add_marks(std::move(read.marks));
        return MarksFileRead::kRead;
    }
    // Without its readers this program can read no marks file: the file is
    // not to blame, and is neither moved nor written over.
    if (!gps::kml_reader_available() || !gps::zip_reader_available()) {
        liba::log_stream() << L"Marks: '" << liba::path_expanded(path) << L"' not read: a reader library is missing\n";
        return MarksFileRead::kBlocked;
    }
    return keep_aside(path).empty() ? MarksFileRead::kBlocked : MarksFileRead::kKeptAside;
}

Marks::Marks(Document& document, const std::wstring& path) : document_(document), path_(path) {
    document_.attach_view(this);
    load();
}

bool Marks::load() {
    const std::size_t had = marks.size();
    try {
        gps::Marks read;
        gps::KmlSource source;
        const MarksFileRead result = read_marks_file(path_, read, &source);
        if (result == MarksFileRead::kBlocked) keep_unwritten(path_);
        if (result == MarksFileRead::kRead) note_on_disk(path_, read.marks, source);
        add_marks(std::move(read.marks));
    } catch (const std::bad_alloc&) {
        not_taken(path_, had);
    }
    return true;
}

void Marks::not_taken(const std::wstring& path, std::size_t had) {
    keep_first(had);
    on_disk_.erase(liba::path_normalise(path));
    liba::log_stream() << L"Marks: '" << liba::path_expanded(path) << L"' not loaded: not enough memory\n";
    if (keep_aside(path).empty()) keep_unwritten(path);
}

void Marks::keep_unwritten(const std::wstring& path) { unwritable_.insert(liba::path_normalise(path)); }

void Marks::note_on_disk(const std::wstring& path, const std::vector<gps::Mark>& held, const gps::KmlSource& source) {
    on_disk_[liba::path_normalise(path)] = OnDisk{held, source, os::path_status(liba::path_expanded_narrow(path))};
}

bool Marks::may_write_over(const std::wstring& path, const OnDisk* known) {
    const std::wstring key = liba::path_normalise(path);
    const os::PathStatus now = os::path_status(liba::path_expanded_narrow(path));
    if (!now.found) return true;
    // The very file found as the program writes it, written by it, or kept
    // (also when a write failed since and what it holds is no longer known);
    // a file put in its place since then is looked at afresh.
    const auto trusted = trusted_.find(key);
    if (trusted != trusted_.end() && trusted->second.same_file_state(now)) return true;
    if ((known && known->state.same_file_state(now) && gps::written_alike(known->marks, known->source)) ||
        !keep_original(path).empty()) {
        trusted_[key] = now;
        return true;
    }
    keep_unwritten(path);
    return false;
}

std::wstring Marks::track_marks_file(bool background) {
    return liba::path_join(background ? L"%app_path%/track_bkgr/" : L"%app_path%/track/", L"marks.kml");
}

bool Marks::write(const std::wstring& path, bool global, bool invariable, bool only_when_needed) {
    bool written = false;
    try {
        written = write_or_throw(path, global, invariable, only_when_needed);
    } catch (const std::bad_alloc&) {
        // As a failed write: the old file stays (the writer gave up its
        // temporary file, and what was known of the file was let go before
        // it began).
        try {
            liba::log_stream() << L"Marks::save: writing '" << liba::path_expanded(path)
                               << L"' failed: not enough memory\n";
        } catch (const std::bad_alloc&) {}
    }
    // Told once until a save of that file succeeds again: a full disk fails
    // every save that follows. Without the memory to note it, a file that
    // was written is still not told as unsaved.
    try {
        const std::wstring key = liba::path_normalise(path);
        if (written) {
            not_saved_told_.erase(key);
        } else if (not_saved_told_.insert(key).second) {
            document_.tell_not_saved(path);
        }
    } catch (const std::bad_alloc&) {}
    return written;
}

bool Marks::write_or_throw(const std::wstring& path, bool global, bool invariable, bool only_when_needed) {
    if (unwritable_.count(liba::path_normalise(path))) {
        liba::log_stream() << L"Marks::save: '" << liba::path_expanded(path)
                           << L"' left as it is (it could not be read, or not kept as it was)\n";
        return false;
    }
    const auto owned = [global, invariable](const gps::Mark& m) {
        return global ? m.global : (!m.global && m.invariable == invariable);
    };
    // The archive already holding these marks, in this order, is left as it
    // is (compared in place: a list of many marks is not copied for it).
    const std::wstring key = liba::path_normalise(path);
    const auto known = on_disk_.find(key);
    if (known != on_disk_.end() && file_exists(path)) {
        auto next = known->second.marks.begin();
        bool same = true;
        for (const gps::Mark& m : marks) {
            if (!owned(m)) continue;
            if (next == known->second.marks.end() || *next != m) {
                same = false;
                break;
            }
            ++next;
        }
        if (same && next == known->second.marks.end()) return true;
    }
    gps::MarksTally tally;
    for (const gps::Mark& m : marks)
        if (owned(m)) tally.add(m);
    // No marks and no file: the same to whoever reads it.
    if (only_when_needed && tally.count == 0 && !file_exists(path)) return true;
    // A file that would not read back is not written (the dialogs refuse
    // what would pass a limit; this holds for every way in).
    if (const gps::MarksLimit limit = tally.limit(); limit != gps::MarksLimit::kNone) {
        liba::log_stream() << L"Marks::save: '" << liba::path_expanded(path) << L"' not written: it would hold "
                           << gps::marks_limit_text(limit) << L"\n";
        return false;
    }
    if (!may_write_over(path, known != on_disk_.end() ? &known->second : nullptr)) {
        liba::log_stream() << L"Marks::save: '" << liba::path_expanded(path) << L"' left as it is\n";
        return false;
    }
    if (known != on_disk_.end()) on_disk_.erase(known);
    // The room for the note of the file written is made first: once the file
    // is written, a note that found no memory would leave the program's own
    // file untrusted, to be kept as another program's at the next save.
    const std::string system_path = liba::path_expanded_narrow(path);
    os::PathStatus& trusted = trusted_[key];
    // Written straight from the list; what the file holds is noted once it
    // is written and the writer's memory is freed, so that a save costs no
    // more than the list and one copy of it, as the start does.
    bool written;
    {
        gps::KMZWriter writer(path);
        for (const gps::Mark& m : marks)
            if (owned(m)) writer.add_mark(m.position, m.name, m.comment, m.icon);
        written = writer.finish();
    }
    // What the writer held goes back to the system before the copy is made
    // (the compressing pool keeps blocks for the next stream, its threads
    // keep freed memory in arenas of their own).
    gps::ParallelDeflate::release_spare_blocks();
    ::malloc_trim(0);
    if (written) {
        trusted = os::path_status(system_path);
        try {
            OnDisk& noted = on_disk_[key];
            noted.state = trusted;
            noted.marks.reserve(tally.count);
            for (const gps::Mark& m : marks)
                if (owned(m)) noted.marks.push_back(m);
        } catch (const std::bad_alloc&) {
            // Written all the same; the next save writes it again.
            on_disk_.erase(key);
        }
        return true;
    }
    liba::log_stream() << L"Marks::save: writing '" << liba::path_expanded(path) << L"' failed\n";
    return false;
}

void Marks::save() {
    const Settings& settings = document_.settings();
    write(path_, true, false);
    // The current track's marks are written whether or not the track was
    // saved anywhere yet: a track recorded here is resumed from its folder at
    // the next start, and its marks with it.
    write(track_marks_file(false), false, false, true);
    if (!settings.background_track.empty()) write(track_marks_file(true), false, true);
}

void Marks::update(const Hint& hint) {
    if (!hint.marks) return;
    save();
    Settings& settings = document_.settings();
    const gps::Mark d = settings.get_direction();
    if (d == gps::Mark()) return;
    for (const gps::Mark& m : marks)
        if (m == d) return;
    // The destination's mark as read back from a file (a track opened from
    // the archive it was exported to) is still the destination; otherwise
    // the first mark at its place takes over.
    for (const gps::Mark& m : marks)
        if (same_stored_mark(m, d)) {
            settings.set_direction(m);
            return;
        }
    for (const gps::Mark& m : marks)
        if (same_stored_place(m.position, d.position)) {
            settings.set_direction(m);
            return;
        }
    settings.set_direction(gps::Mark());
}
