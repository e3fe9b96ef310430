#pragma once
// The application's view of one recorded route: it owns the multi-level track
// storage (ten level files "~.0" .. "~.9" in its folder), loads it, appends
// GPS fixes to it while track logging is on, projects it onto the map view
// whenever the view changes, and exports it with its marks as KMZ.
//
// Folders: the current track lives in "%app_path%/track/", the background
// track in "%app_path%/track_bkgr/"; each also holds "marks.kml", the marks
// of its track (a zipped KMZ despite the name). The storage is always named
// "~": an imported archive's track is brought in under that name, so the next
// start resumes it.
//
// Construction (path, background, backup):
//   backup true              resume from the folder (the track's marks from
//                            its "marks.kml")
//   backup false, path ""    a new, empty track ("marks.kml" deleted)
//   backup false, "*.cvx"    the old single-file format, imported (exact,
//                            lower-case extension)
//   backup false, otherwise  a KMZ archive: its marks, and its first track
//                            (none: the track starts empty)
// The last three store path as the settings' track (or background track)
// path and send the hint "marks". An archive that gave no track (it holds
// none, or its track could not be brought in) leaves the track empty with
// the archive's marks; as the current track it leaves the track path empty,
// so that no later save writes the empty track over that file. missing()
// tells which it was.
//
// Drawing (the map view) uses the last projection: segments() of point keys
// and projected_points() with their screen positions.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/document/hint.h"
#include "base/document.h"
#include "gps/archive/kml_reader.h"
#include "gps/marks.h"
#include "gps/receiver/control_group.h"
#include "gps/storage/track.h"
#include "gps/transformation.h"

class Document;

class Track : public liba::Document<Document, Hint>::View, public gps::Track::LineProcessor, public gps::Control {
public:
    // One end point of a visible segment: degrees, and its screen position
    // in the map view's pixels (on_screen false when the map gave none).
    struct ProjectedPoint {
        double longitude = 0.0;
        double latitude = 0.0;
        int x = 0;
        int y = 0;
        bool on_screen = false;
    };
    // A visible segment, by the level-0 keys of its ends.
    struct Segment {
        int from = 0;
        int to = 0;
    };

    // Points handed out per projection, from the finest level that fits.
    static constexpr int kRenderQuota = 1000;

    // Attaches to the document's views and, unless background, listens to
    // its GPS group.
    Track(Document& document, const std::wstring& path, bool background, bool backup);
    // Removes the track's marks from the Document's marks, closes the storage.
    ~Track() override;

    // Why the archive given at construction gave no track.
    enum class Missing {
        kNone,        // it gave one, or no archive was given
        kNoTrack,     // it holds none (a file of another program, not an archive)
        kUnreadable,  // its track could not be brought in
    };
    Missing missing() const { return missing_; }
    // The limit for which the archive's marks were refused (none were
    // taken; as the current track, the track path does not name the file).
    gps::MarksLimit marks_refused() const { return marks_refused_; }

    // The current map view (not owned; null: none); re-projects.
    void set_transformation(gps::Transformation* transformation);
    gps::Transformation* transformation() const { return transformation_; }
    // Re-projects on the hint "transformation".
    void update(const Hint& hint) override;
    // Appends the fix while track logging is on, then re-projects.
    void on_position(gps::Driver* driver, const gps::GPSPoint& point, const liba::DateTime& time) override;
    void on_line(const gps::TrackPosition& from, const gps::TrackPosition& to) override;

    // The track (its line, when it has points), its level files and its
    // marks as a KMZ archive at path.
    // False for the background track or when the archive was not written.
    bool export_kmz(const std::wstring& path);
    bool has_no_points() const;
    // Whether the document holds marks of this track (not global, and
    // invariable as the track is background): the marks export_kmz writes
    // with it and the track's end takes away.
    bool has_marks() const;
    bool is_storage_closed() const;
    bool is_background() const { return background_; }
    gps::Track* storage() const { return storage_.get(); }

    const std::map<int, ProjectedPoint>& projected_points() const { return projected_; }
    const std::vector<Segment>& segments() const { return segments_; }

    // Whether a saved track path may be written again by an export without
    // asking: only a ".kmz" file (any case). A track imported from an old
    // ".cvx" file keeps that path, and the original must never be replaced
    // by an archive.
    static bool can_export_to(const std::wstring& path);

    // "%app_path%/track/" or "%app_path%/track_bkgr/".
    static std::wstring folder_of(bool background);

    // What an old track import did.
    struct OldImport {
        int points = 0;        // records stored as points
        int skipped = 0;       // records that name no place: a latitude or
                               // longitude not a number or infinite, a
                               // latitude beyond +-90 or a longitude beyond
                               // +-360 degrees
        int heights_held = 0;  // heights not a number or beyond what a point
                               // record holds, stored as 0 or the nearest limit
    };
    // Reads an old ".cvx" track into the (just emptied) storage's level 0 and
    // rebuilds the other levels; records that name no place are skipped, and
    // both counts are logged. Stops at the first record the file does not
    // hold whole.
    static OldImport import_old(const std::wstring& path, gps::Track& storage);

private:
    // A mark of this track: not global, and invariable as the track is
    // background.
    bool owns(const gps::Mark& m) const { return !m.global && m.invariable == background_; }
    void reproject();
    // Opens "~" in the folder: read-only for the background track unless
    // for_writing (emptying it, an old track import).
    void open_storage(bool for_writing = false);
    // Opens the storage for writing when it is not, then flushes and clears it.
    void empty_storage();
    // Adds the marks of the file as this track's; an allocation that fails
    // on the way fails that, not the start (a file of the track folder is
    // then kept aside).
    void add_file_marks(const std::wstring& path, bool is_track_folder_file);
    void take_file_marks(const std::wstring& path, bool is_track_folder_file);
    // The first track of the archive brought in as "~" in the folder;
    // kNoTrack when the archive holds none, kUnreadable when it could not be
    // extracted.
    Missing import_kmz_track(const std::wstring& path);

    std::map<int, ProjectedPoint> projected_;
    std::vector<Segment> segments_;
    Document& document_;
    gps::Transformation* transformation_ = nullptr;
    std::unique_ptr<gps::Track> storage_;
    bool background_;
    std::wstring folder_;
    Missing missing_ = Missing::kNone;
    gps::MarksLimit marks_refused_ = gps::MarksLimit::kNone;
};
