#pragma once
// KML documents and KMZ archives: marks and tracks leave and enter the
// program as zip archives holding "Doc.kml" and, for a track, its level files.
//
// Documents are built and read in memory: nothing is written into the
// program folder. An exported archive is written to a temporary file beside
// the target and renamed over it only when it is complete, so a failed
// export leaves the old file as it was.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/stream.h"
#include "gps/archive/kml_reader.h"
#include "gps/archive/parallel_deflate.h"
#include "gps/archive/zip.h"
#include "gps/marks.h"
#include "gps/point.h"
#include "gps/storage/track.h"
#include "util/replace_file.h"

namespace gps {

// Reads one "lon,lat[,alt]" tuple from the front of text and removes it
// (through the whitespace that ends it). Longitude and latitude are set;
// the altitude is skipped. False, and text unchanged, when no tuple is there.
bool parse_coordinates(std::wstring& text, GPSPoint& point);
// The angle of a track record (in units of 360 / 2^32 degree) as "%.6f"
// writes it; the characters written to out (at most 12, no terminator).
std::size_t format_record_angle(std::int32_t units, char* out);
// A mark's position as a marks file keeps it: the longitude and latitude
// rounded to the six decimals the writer writes (the nearest double to that
// text), nothing else (no height). Marks are read and made with it, so a mark
// written and read again stands where it stood, and two marks that stand
// apart are written apart.
GPSPoint stored_mark_position(double longitude, double latitude);
// One angle of it (an angle that names a place: within +-360 degrees).
double stored_mark_angle(double degrees);
// "FF" + blue + green + red as upper-case hexadecimal: the KML colour of a line.
std::wstring kml_color(const unsigned char color[3]);
// The text without the characters XML 1.0 cannot carry (control
// characters other than tab, line feed and carriage return; surrogates;
// U+FFFE, U+FFFF).
std::wstring kml_clean_text(const std::wstring& text);

// What the limits of a marks file count of its marks: the reader refuses a
// document of more than kMaxKmlMarks marks, more than kMaxKmlTexts bytes of
// UTF-8 in their names and comments together, or one text of more than
// kMaxKmlText bytes; so none is ever written.
struct MarksTally {
    std::size_t count = 0;
    std::size_t text_bytes = 0;
    std::size_t longest_text = 0;

    void add(std::size_t name_bytes, std::size_t comment_bytes);
    // A mark's texts as the mark holds them: never shorter than what a file
    // carries of them.
    void add(const Mark& mark) { add(mark.name.utf8().size(), mark.comment.utf8().size()); }
    // The limit passed, if one is.
    MarksLimit limit() const;
};

// The KML document a marks file or an export holds, written as a stream:
// each Placemark's text is made when it is added and compressed at once, so
// the document costs about its compressed size, whatever the marks it holds
// (reading goes through KmlReader). The text is the program's own form: the
// declaration, kml with its namespace, and its Document holding every mark
// Placemark, then every track Placemark, in the order they were added,
// indented by one space a level.
class KMLDocument {
public:
    KMLDocument();
    ~KMLDocument();
    KMLDocument(const KMLDocument&) = delete;
    KMLDocument& operator=(const KMLDocument&) = delete;

    // Appends a mark Placemark: description, name, Style/IconStyle/Icon (the
    // palette cell of the icon's row of the mark icon table, or an empty Icon
    // when the icon has none), Point/coordinates.
    void add_mark(const GPSPoint& position, const MarkText& name, const MarkText& comment, const IconId& icon);
    // Appends a track Placemark whose coordinates are the bytes of piece
    // (deflated by the caller).
    void add_track(const std::wstring& name, const std::wstring& description, const unsigned char color[3], int width,
                   DeflatedPiece coordinates);

    // The limit of the reader its marks passed (MarksTally), if one did: the
    // document is then not written.
    MarksLimit limit() const { return limit_; }

    // Writes the document as the entry entry_name of the archive; false
    // (nothing usable written) when the document is not ok or the archive
    // failed.
    bool write_entry(ZipWriter& archive, const std::wstring& entry_name);

private:
    // Makes the marks' compressed text ready to be spliced.
    bool finish_marks();

    std::unique_ptr<ParallelDeflate> mark_deflate_;
    DeflatedPiece mark_text_;
    std::string buffer_;  // the text of the marks not yet handed to the deflater
    MarksTally tally_;    // of the marks added, their texts as written
    int styles_ = 0;
    // Per track: the text before its coordinates, its coordinates, the text after.
    std::vector<std::string> track_heads_;
    std::vector<DeflatedPiece> track_coordinates_;
    bool ok_ = true;
    MarksLimit limit_ = MarksLimit::kNone;
};

// The limit named for the log ("more than 1048576 marks", ...).
std::wstring marks_limit_text(MarksLimit limit);
// The limit the marks stored in one file with mark (both global, or the
// marks of one track: neither global, with the same invariable flag) would
// pass with mark added to them, or put in place of the mark at index.
MarksLimit limit_passed_by(const std::vector<Mark>& marks, const Mark& mark, int index = -1);

// Level-0 points of a track through a window of records.
class TrackReader : public liba::StreamReader {
public:
    TrackReader(Track& track, int window_records);
    GPSPoint read_point(int index);
    int read(void* buffer, int n) override;
    int skip(int n) override;

private:
    Track& track_;
    std::vector<unsigned char> window_;
    int window_records_;
    int window_start_ = 0;
    int window_count_ = 0;
    int position_ = 0;
};

// The document a marks file was read from: enough to tell later whether the
// program writing the marks read from it would write that very file again.
struct KmlSource {
    bool archive_of_document_alone = false;      // a zip archive of the one entry "Doc.kml"
    std::uint32_t crc = 0;                       // the CRC-32 of the document's bytes
    std::uint64_t size = 0;                      // and their count
    MarksLimit refused_for = MarksLimit::kNone;  // the limit that refused it, if one did
};

// Whether a marks file written with these marks (KMZWriter: the archive of
// "Doc.kml" alone) holds the very document of source: false for a file of
// another program, or one that held anything these marks do not (Placemarks
// not read, Folders, shared styles, other elements or entries).
bool written_alike(const std::vector<Mark>& marks, const KmlSource& source);

class GoogleEarthKMZ {
public:
    // mode 0 reads, mode 1 creates the archive at path.
    explicit GoogleEarthKMZ(const std::wstring& path, int mode = 0);
    virtual ~GoogleEarthKMZ();
    GoogleEarthKMZ(const GoogleEarthKMZ&) = delete;
    GoogleEarthKMZ& operator=(const GoogleEarthKMZ&) = delete;

    bool is_open() const { return reader_ && reader_->is_open(); }
    bool add_file(const std::wstring& local_path, const std::wstring& folder);
    std::vector<std::wstring> list_entries();
    // Copies one entry into folder under the file-name part of its name.
    // Refused (false, logged, nothing left behind): unsafe names, entries
    // larger than the track format allows or than the free space, damaged data.
    bool extract_entry(const std::wstring& entry, const std::wstring& folder);
    // Imports the archive's track name as the track target (a base path:
    // files target.0 .. target.9). Only the archive's level 0 is taken (its
    // other level files are never trusted): it is extracted into a temporary
    // folder beside the target, levels 1..9 are rebuilt from it there, and
    // the ten files are renamed into place, level 0 last. Interrupted at any
    // point, the target opened for recording is the old track or the new one,
    // whole. False, the target untouched, when the archive holds no level 0
    // of that name, the entry is damaged or larger than the track format
    // allows, or the free space cannot hold it with its rebuilt levels.
    // The caller closes any Track open on target first.
    bool import_track(const std::wstring& name, const std::wstring& target);
    // import_track (name, folder/name).
    bool extract(const std::wstring& name, const std::wstring& folder);
    // Test hook: called at each step of an import ("extracted", "rebuilt",
    // "renamed 9" .. "renamed 0"); empty removes it.
    static void set_import_hook(std::function<void(const std::string& step)> hook);
    // Base names of the entries with the extension "0" or "1", once each.
    std::vector<std::wstring> list_tracks();
    // Adds the marks of the archive's KML document (or of the file itself
    // when it is plain KML), read as a stream (KmlReader): all of them, or
    // none and false when no KML document was read (the reason is logged).
    // An allocation that fails while reading fails the read in the same way.
    // Placemarks that are neither marks nor tracks are counted in one line
    // of the log. source, when given, describes the document read.
    bool read_marks(Marks& marks, KmlSource* source = nullptr);

    ZipReader* reader() { return reader_.get(); }
    ZipWriter* writer() { return writer_.get(); }

private:
    bool read_marks_whole(Marks& marks, KmlSource* source);

    std::wstring path_;
    std::unique_ptr<ZipReader> reader_;
    std::unique_ptr<ZipWriter> writer_;
};

// Reads the marks of a KML text into marks; the count of Placemarks taken
// as marks (duplicates included), or -1 (nothing added) when the text is not
// KML or is refused (or its reading found no memory). tracks, when given,
// gets the count of track Placemarks.
int read_kml_marks(std::string_view text, Marks& marks, int* tracks = nullptr);

class KMZWriter {
public:
    explicit KMZWriter(const std::wstring& path);
    // Completes the archive when finish was not called; when it is left by
    // an exception, gives it up instead (the target untouched).
    ~KMZWriter();
    KMZWriter(const KMZWriter&) = delete;
    KMZWriter& operator=(const KMZWriter&) = delete;

    void add_mark(const GPSPoint& position, const MarkText& name, const MarkText& comment, const IconId& icon);
    // Points from (inclusive) to to (exclusive), both clamped to the track.
    // They are read and compressed at once (the document keeps a mark where
    // they go), so the track need not stay open; a point that cannot be
    // read fails the export.
    void add_track(Track& track, int from, int to, const std::wstring& name, const std::wstring& description,
                   const unsigned char color[3], int width);
    // Copies the level files N.0 .. N.9 into the archive, the track flushed
    // and its levels compared whole with level 0 first (Track::
    // check_levels_whole: a level that differs is rebuilt; when it cannot
    // be, the export fails).
    bool add_track_files(Track& track);
    // Copies the level files name.0 .. name.9 that exist into the archive,
    // as they are on disk (for a track no one records into). It may run on
    // another thread while this one opens the track and adds its points
    // (add_track); nothing else may be called meanwhile.
    bool add_track_files(const std::wstring& name);
    // Adds "Doc.kml", closes the archive and puts it in place of the target.
    // False (and the target untouched) when anything failed.
    bool finish();
    bool ok() const { return ok_; }

private:
    std::wstring path_;
    std::unique_ptr<util::ReplacementFile> replacement_;
    std::unique_ptr<GoogleEarthKMZ> archive_;
    KMLDocument document_;
    // add_track and add_track_files(name) may run at once on two threads.
    std::atomic<bool> ok_{true};
    bool finished_ = false;
    int exceptions_at_start_ = std::uncaught_exceptions();
};

}  // namespace gps
