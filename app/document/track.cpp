#include "app/document/track.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "app/document/document.h"
#include "app/document/keep_aside.h"
#include "app/document/marks.h"
#include "base/file.h"
#include "base/log.h"
#include "base/path.h"
#include "gps/archive/kml.h"

namespace {

const wchar_t* bool_text(bool b) { return b ? L"true" : L"false"; }

// A track name taken from an archive: a bare file name, nothing that could
// point elsewhere.
bool bare_name(const std::wstring& name) {
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"/\\") == std::wstring::npos;
}

}  // namespace

std::wstring Track::folder_of(bool background) { return background ? L"%app_path%/track_bkgr/" : L"%app_path%/track/"; }

Track::Track(Document& document, const std::wstring& path, bool background, bool backup)
    : gps::Control(background ? nullptr : &document.group()), document_(document), background_(background),
      folder_(folder_of(background)) {
    document_.attach_view(this);
    liba::log_stream() << L"load track path='" << path << L"' backup='" << bool_text(backup) << L"'\n";
    os::create_directories(folder_of(false));
    os::create_directories(folder_of(true));
    if (backup) {
        add_file_marks(liba::path_join(folder_, L"marks.kml"), true);
        open_storage();
        liba::log_stream() << L"load track length = '" << storage_->count(0) << L"'\n";
        return;
    }
    if (path.empty()) {
        os::delete_file(liba::path_join(folder_, L"marks.kml"));
        empty_storage();
    } else if (liba::path_extension(path) == L"cvx") {
        empty_storage();
        import_old(path, *storage_);
    } else {
        add_file_marks(path, false);
        missing_ = import_kmz_track(path);
        if (missing_ != Missing::kNone) {
            // Nothing to show under the archive's name: the previous
            // recording must not reappear as if it were the archive's.
            empty_storage();
        }
        if (!storage_) open_storage();
    }
    // Written for the last time: the background track is only drawn.
    if (background_ && !storage_->read_only()) open_storage();
    if (background_)
        document_.settings().set_background_track(path);
    else  // a file that gave no track, or whose marks were refused, is not this track's: a save must not write over it
        document_.settings().set_track(
            missing_ == Missing::kNone && marks_refused_ == gps::MarksLimit::kNone ? path : std::wstring());
    document_.notify_views(Hint::of(Hint::kMarks));
}

Track::~Track() {
    if (Marks* marks = document_.marks()) {
        for (int i = marks->count() - 1; i >= 0; --i) {
            const gps::Mark& m = marks->marks[static_cast<std::size_t>(i)];
            if (owns(m)) marks->remove_mark(i);
        }
    }
    storage_.reset();
}

void Track::open_storage(bool for_writing) {
    // The background track is never appended to: opened read-only, its files
    // stay as they are, and levels that disagree with level 0 are only left
    // out of drawing.
    const gps::Track::Mode mode = background_ && !for_writing ? gps::Track::Mode::read_only : gps::Track::Mode::record;
    storage_.reset();
    storage_ = std::make_unique<gps::Track>(liba::path_join(folder_, L"~"), mode);
}

void Track::empty_storage() {
    if (!storage_ || storage_->read_only()) open_storage(true);
    if (!storage_->flush()) liba::log_stream() << L"load track: the old recording could not be written out\n";
    storage_->clear();
}

void Track::add_file_marks(const std::wstring& path, bool is_track_folder_file) {
    Marks* marks = document_.marks();
    const std::size_t had = marks ? marks->marks.size() : 0;
    try {
        take_file_marks(path, is_track_folder_file);
    } catch (const std::bad_alloc&) {
        // The track opens without them; a file of the track folder is kept
        // aside, the user's archive is left as it is.
        if (marks && is_track_folder_file)
            marks->not_taken(path, had);
        else if (marks)
            marks->keep_first(had);
        if (!is_track_folder_file) liba::log_stream() << L"load track: no marks read from '" << path << L"'\n";
    }
}

void Track::take_file_marks(const std::wstring& path, bool is_track_folder_file) {
    gps::Marks read;
    Marks* marks = document_.marks();
    if (is_track_folder_file) {
        // A damaged marks file of the track folder is kept aside, or, when
        // that fails, never written over.
        gps::KmlSource source;
        const MarksFileRead result = read_marks_file(path, read, &source);
        if (result == MarksFileRead::kBlocked && marks) marks->keep_unwritten(path);
        if (result == MarksFileRead::kRead && marks) marks->note_on_disk(path, read.marks, source);
    } else {
        gps::GoogleEarthKMZ archive(path);
        gps::KmlSource source;
        if (!archive.read_marks(read, &source)) {
            liba::log_stream() << L"load track: no marks read from '" << path << L"'\n";
            marks_refused_ = source.refused_for;
        }
    }
    if (!marks) return;
    for (gps::Mark& m : read.marks) {
        m.global = false;
        m.invariable = background_;
    }
    marks->add_marks(std::move(read.marks));
}

Track::Missing Track::import_kmz_track(const std::wstring& path) {
    gps::GoogleEarthKMZ archive(path);
    std::wstring name;
    for (const std::wstring& n : archive.list_tracks())
        if (bare_name(n)) {
            name = n;
            break;
        }
    if (name.empty()) {
        liba::log_stream() << L"load track: '" << path << L"' holds no track\n";
        return Missing::kNoTrack;
    }
    // Brought in as "~" (through a temporary folder, levels rebuilt, renamed
    // into place level 0 last), so the next start resumes it.
    storage_.reset();
    const bool ok = archive.import_track(name, liba::path_join(folder_, L"~"));
    if (!ok)
        liba::log_stream() << L"load track: the track '" << name << L"' of '" << path << L"' could not be imported\n";
    open_storage();
    return ok ? Missing::kNone : Missing::kUnreadable;
}

void Track::set_transformation(gps::Transformation* transformation) {
    transformation_ = transformation;
    reproject();
}

void Track::update(const Hint& hint) {
    if (hint.transformation) reproject();
}

void Track::reproject() {
    liba::log_stream() << L"Track::update transformation valid = '" << bool_text(transformation_ != nullptr) << L"'\n";
    if (!transformation_ || !storage_) return;
    liba::log_stream() << L"Track::update\n";
    projected_.clear();
    segments_.clear();
    const gps::GPSPoint centre(transformation_->longitude(), transformation_->latitude());
    storage_->render(gps::Track::RenderRequest(centre, transformation_->get_extent(), 0.0), kRenderQuota, this);
    liba::log_stream() << L"Track::update transformation position ='" << centre.longitude << L" , " << centre.latitude
                       << L"'  points size = '" << static_cast<int>(projected_.size()) << L"'\n";
    for (auto& [key, p] : projected_) {
        double x = std::numeric_limits<double>::quiet_NaN(), y = x;
        const int given = transformation_->convert_to_screen(p.longitude, p.latitude, &x, &y);
        p.on_screen = given != 0 && std::isfinite(x) && std::isfinite(y);
        p.x = p.on_screen ? gps::to_pixel(x) : 0;
        p.y = p.on_screen ? gps::to_pixel(y) : 0;
    }
}

void Track::on_line(const gps::TrackPosition& from, const gps::TrackPosition& to) {
    for (const gps::TrackPosition* end : {&from, &to}) {
        if (projected_.count(end->index)) continue;
        ProjectedPoint p;
        p.longitude = end->longitude * gps::kRecordToAngle;
        p.latitude = end->latitude * gps::kRecordToAngle;
        projected_.emplace(end->index, p);
    }
    segments_.push_back(Segment{from.index, to.index});
}

void Track::on_position(gps::Driver*, const gps::GPSPoint& point, const liba::DateTime&) {
    if (!storage_ || !document_.settings().track_logging) return;
    if (!storage_->append(point, false)) liba::log_stream() << L"Track::on_position: the fix could not be stored\n";
    reproject();
    if (!background_) document_.track_appended();
}

bool Track::export_kmz(const std::wstring& path) {
    if (background_ || !storage_) return false;
    Settings& settings = document_.settings();
    const bool logging = settings.track_logging;
    settings.set_track_logging(false);
    bool ok = false;
    try {
        gps::KMZWriter writer(path);
        const unsigned char black[3] = {0, 0, 0};
        // A track of marks alone has no line: other readers take a line
        // without coordinates for a track point at 0,0.
        if (storage_->count(0) > 0) writer.add_track(*storage_, 0, storage_->count(0), L"", L"", black, 1);
        writer.add_track_files(*storage_);
        if (const Marks* marks = document_.marks())
            for (const gps::Mark& m : marks->marks)
                if (owns(m)) writer.add_mark(m.position, m.name, m.comment, m.icon);
        ok = writer.finish();
    } catch (const std::bad_alloc&) {
        // As a failed write: the writer gave up its temporary file, the old
        // archive stays.
        liba::log_stream() << L"Track::export_kmz: '" << path << L"' not written: not enough memory\n";
    }
    settings.set_track_logging(logging);
    return ok;
}

bool Track::can_export_to(const std::wstring& path) {
    return liba::to_lower_copy(liba::path_extension(path)) == L"kmz";
}

bool Track::has_no_points() const { return !storage_ || storage_->count(0) == 0; }

bool Track::has_marks() const {
    const Marks* marks = document_.marks();
    return marks &&
           std::any_of(marks->marks.begin(), marks->marks.end(), [this](const gps::Mark& m) { return owns(m); });
}

bool Track::is_storage_closed() const { return !storage_ || !storage_->is_open(); }
