#pragma once
// The program's pushpin marks: one list, stored in three KMZ archives by the
// marks' two flags:
//
//   global  invariable  belongs to             stored in
//   true    any         nobody                 "%my_documents%/marks.kmz"
//   false   false       the current track      "%app_path%/track/marks.kml" (not
//                                              made while the track has none)
//   false   true        the background track   "%app_path%/track_bkgr/marks.kml",
//                                              only while the background path is set
//
// On the hint "marks" the list is written back and the destination repaired:
// kept when an equal mark exists, moved to that mark as a file gave it back
// (the files keep six decimals of a degree and no height), else to the first
// mark at the same latitude and longitude (to six decimals), else cleared.
//
// A marks file that exists but cannot be read is moved aside as ".bad"; one
// that cannot even be moved is never written over in this run. So is one
// whose reading, or the taking of its marks into the list, finds no memory:
// the allocation that fails fails that load, not the program. Every archive
// is written to a temporary name and renamed into place, and only when the
// marks it would hold differ from those last read from or written to it (or
// it is gone): a run that changes no mark writes no archive. Before the
// first write over a file that is not as the program writes it (a file of
// another program: Placemarks it does not read, Folders, shared styles,
// other elements; or a file it never read), that file is kept beside it as
// ".original" (keep_aside.h); when it cannot be, it is not written over.
// The marks are written as a stream (gps::KMZWriter), in memory about the
// size of the compressed file; a save that finds no memory fails as a failed
// write does.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/document/hint.h"
#include "base/file.h"
#include "base/document.h"
#include "gps/archive/kml.h"
#include "gps/marks.h"

class Document;

// What reading a marks archive found.
enum class MarksFileRead {
    kMissing,    // no file: nothing added
    kRead,       // every mark of the file added (the file may hold none)
    kKeptAside,  // unreadable: moved aside as ".bad", nothing added
    kBlocked,    // unreadable and could not be moved: must not be replaced
};
// Reads the marks of the archive at path into marks (each added unless an
// equal one is there), all or nothing; source, when given, describes the
// document read.
MarksFileRead read_marks_file(const std::wstring& path, gps::Marks& marks, gps::KmlSource* source = nullptr);

class Marks : public gps::Marks, public liba::Document<Document, Hint>::View {
public:
    // Attaches to the document's views and loads path.
    Marks(Document& document, const std::wstring& path);

    bool load();
    void save();
    void update(const Hint& hint) override;

    const std::wstring& path() const { return path_; }
    // A marks file that must not be written in this run (it exists, could
    // not be read and could not be moved aside).
    void keep_unwritten(const std::wstring& path);
    // The marks the archive at path was just read with, in the file's order,
    // and the document they came from (written marks are noted by save
    // itself).
    void note_on_disk(const std::wstring& path, const std::vector<gps::Mark>& held, const gps::KmlSource& source);
    // The marks of the file at path could not be taken into the list (an
    // allocation failed): the marks beyond the first `had` are taken away
    // again, and the file is kept aside as one that could not be read.
    void not_taken(const std::wstring& path, std::size_t had);

    static std::wstring track_marks_file(bool background);

private:
    // Writes the marks of that owner to path (only_when_needed: not when
    // there are none and path holds no file).
    // Not written (a write that failed, or found no memory: the file keeps
    // what it held) is told to the document, once until a save of that file
    // succeeds again.
    bool write(const std::wstring& path, bool global, bool invariable, bool only_when_needed = false);
    bool write_or_throw(const std::wstring& path, bool global, bool invariable, bool only_when_needed);

    // What a file holds, as far as this run knows it.
    struct OnDisk {
        std::vector<gps::Mark> marks;  // its marks, in order
        gps::KmlSource source;         // the document they were read from (none: written by this run)
        os::PathStatus state;          // the file as it was read or written
    };
    // Whether the existing file at path may be written over: it is as the
    // program writes it, or it was kept as it was first.
    bool may_write_over(const std::wstring& path, const OnDisk* known);

    Document& document_;
    std::wstring path_;
    std::set<std::wstring> unwritable_;
    std::map<std::wstring, OnDisk> on_disk_;  // normalised path -> what it holds
    std::set<std::wstring> not_saved_told_;   // normalised paths whose last save failed, told
    // Normalised paths -> the file that was found as the program writes it,
    // was written by it or was kept as it was: it may be written over.
    std::map<std::wstring, os::PathStatus> trusted_;
};
