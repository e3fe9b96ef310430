#pragma once
// The third step of reading a KML document: the elements the XML reader
// reports, walked down to the Placemarks, and the marks taken from them (what
// is read is told in kml_reader.h).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gps/archive/kml_reader.h"
#include "gps/marks.h"

namespace gps::kml_read {

// Element names the reading looks at.
enum class Name : std::uint8_t {
    other,
    kml,
    document,
    placemark,
    name,
    description,
    style,
    icon_style,
    icon,
    href,
    x,
    y,
    w,
    h,
    point,
    coordinates,
    line_string,
    folder,
};

// What an open element is to the reading.
enum class Role : std::uint8_t {
    none,
    root,
    document,  // kml's Document, a Folder, or a Document in a Folder: Placemarks and Folders in it are read
    placemark,
    name,
    description,
    style,
    icon_style,
    icon,
    href,
    x,
    y,
    w,
    h,
    point,
    coordinates,
};

// The first text of an element as the program has always read it: its first
// run of text (up to a child element, a comment, a processing instruction or
// a CDATA section) that is not white space alone, or its first CDATA section.
struct Capture {
    std::string value;
    bool done = false;
    bool too_long = false;
    std::size_t limit = kMaxKmlText;
    bool skip_leading_space = false;
    std::string run;
    bool run_has_text = false;
    bool run_cdata = false;

    void start();
    // False when the text passed a limit that refuses the document (the
    // limit kMaxKmlText; a text past a smaller limit is cut and too_long).
    bool text(const char* s, std::size_t n);
    // The end of a run of text.
    void boundary();
};

// One Placemark being read.
struct Placemark {
    bool style_seen = false, icon_style_seen = false, icon_seen = false;
    bool href_seen = false, x_seen = false, y_seen = false, w_seen = false, h_seen = false;
    bool coordinates_seen = false;  // in the Point being read
    bool has_point = false;         // a Point whose coordinates were read
    bool has_line = false;
    std::string style_id;
    std::string name, description;
    Capture href, x, y, w, h;
    GPSPoint position;

    void start();
};

// The icons of the marks read so far by what decides them: a file of many
// marks names few icons.
class IconCache {
public:
    const IconId& icon_of(const Placemark& p);

private:
    std::string key_;
    std::unordered_map<std::string, IconId> icons_;
};

// The walk: the XML reader's events in, the marks out. Once it failed or the
// root element ended, the reader is to stop.
class PlacemarkWalk {
public:
    void start(const char* name, const char** atts);
    void end();
    void characters(const char* s, std::size_t n);
    // A comment, a processing instruction or the end of a CDATA section: a
    // run of text ends.
    void boundary();
    void cdata_start();

    // Refuses the document (the first reason is kept), for passing limit
    // when it names one.
    void refuse(const std::wstring& why, MarksLimit limit = MarksLimit::kNone);
    // Refuses the document for want of memory, allocating nothing.
    void out_of_memory() noexcept;
    bool failed() const { return failed_; }
    // The root element closed: the rest is not read.
    bool ended() const { return ended_; }
    std::wstring error() const;
    MarksLimit limit_passed() const { return limit_; }
    std::vector<Mark>& marks() { return marks_; }
    int tracks() const { return tracks_; }
    // The Placemarks that are neither a mark nor a track (another geometry,
    // no coordinates).
    int unread() const { return unread_; }

private:
    // Counts a name not among those read; false past the limits.
    bool note_name(const char* s);
    Capture* capture_of(Role r);
    Role child_role(Role parent, Name n, const char** atts);
    void placemark_ended();
    // The texts the marks would hold with what is read now; false (and the
    // document refused) past kMaxKmlTexts.
    bool texts_within_budget();

    std::vector<Mark> marks_;     // the marks read so far
    std::size_t texts_held_ = 0;  // the bytes of their names and descriptions
    int tracks_ = 0;
    int unread_ = 0;
    std::wstring error_;
    MarksLimit limit_ = MarksLimit::kNone;
    bool failed_ = false;
    bool no_memory_ = false;
    bool ended_ = false;
    bool document_seen_ = false;

    std::vector<Role> open_;  // the roles of the open elements
    Placemark placemark_;
    Capture text_;  // name, description or coordinates being read
    Capture* capture_ = nullptr;
    IconCache icons_;
    std::wstring coordinates_;
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
    };
    std::unordered_set<std::string, NameHash, std::equal_to<>> names_;
    std::size_t name_bytes_ = 0;
};

}  // namespace gps::kml_read
