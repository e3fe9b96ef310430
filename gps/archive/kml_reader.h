#pragma once
// Reading the marks of a KML document as a stream: the text comes in pieces
// (as a KMZ entry is inflated or a file is read) and is parsed as it comes
// by expat, so memory follows the marks kept, not the document's size.
//
// What is read: the root element "kml"; the Placemarks that are children of
// kml's first "Document" child, or of kml itself when it has none, and those
// in the "Folder"s within (and Documents within those), as deep as the
// nesting limit. A Placemark whose first "Style" child has a first
// "IconStyle" child holding an "Icon" is a mark, with that icon; so is one
// with a "Point" child whose coordinates read, whatever its style (a shared
// one named by "styleUrl", or none): it takes the pushpin. Of the others, one
// with a "LineString" child is a track (counted, not kept); the rest (another
// geometry, no coordinates) are counted as not read. A mark's name and
// comment are the first text of its last "name" and "description" children,
// its position the first tuple of the first "coordinates" of each "Point"
// child (rounded to the six decimals the writer keeps; a tuple whose
// numbers name no place gives none), its icon the Style's id and the Icon's
// href, x, y, w, h. The list the marks go into holds their texts as
// gps::keep_as_stored makes them.
//
// The text is read leniently where other programs' files are known to stray
// from XML (an undefined entity such as "&nbsp;" is kept as it is written,
// control characters are dropped, bytes that are not UTF-8 are read as
// Latin-1, UTF-16 and UTF-32 documents and the Latin-1 and Windows-1252
// encodings are converted) and strictly where a document could make the
// reader grow or loop: no entity of a document type is ever expanded nor any
// external file read (a document type with declarations is refused), and one
// tag, comment or declaration, one text of a Placemark, the nesting and the
// distinct names have limits (below), and so have the marks a document
// holds, their count and their texts together. A refused document gives no
// marks and a reason for the log; so does one whose reading found no memory
// (the allocation that failed fails the read, not the program).
//
// The reading goes in three steps, each in a file of its own: the bytes to
// UTF-8 (kml_decoder.h), the markup bounded and mended (kml_lexer.h), and
// expat's elements walked to the marks (kml_placemark_walk.h).
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "gps/marks.h"

namespace gps {

// The longest markup read: one tag with its attributes, comment, processing
// instruction or document type, in bytes.
constexpr std::size_t kMaxKmlMarkup = std::size_t{1} << 20;
// The longest text of a Placemark that is read (a name, a description), in
// bytes of UTF-8.
constexpr std::size_t kMaxKmlText = std::size_t{16} << 20;
// The most text the marks of one document hold in all (their names and
// descriptions), in bytes of UTF-8: far above any real marks file (ten
// thousand marks of a page of text each hold 40 MiB), and the most a file
// can make the program keep in texts.
constexpr std::size_t kMaxKmlTexts = std::size_t{64} << 20;
// The most marks one document holds (2^20): a little over the million the
// program is measured with, far over any real marks file. A mark takes 128
// bytes beyond its texts, so these two bound what any document costs.
constexpr std::size_t kMaxKmlMarks = std::size_t{1} << 20;
// An icon address longer than this names no icon of the table (theirs are
// short): it is read as no address, the mark keeps the default icon.
constexpr std::size_t kMaxKmlIconAddress = 1024;
// The deepest nesting of elements.
constexpr int kMaxKmlDepth = 256;
// The most distinct element and attribute names, and their bytes together.
constexpr std::size_t kMaxKmlNames = 10000;
constexpr std::size_t kMaxKmlNameBytes = std::size_t{1} << 20;

// Which of the limits of a document's marks a document passes (or would,
// written): its count, their texts together, one text.
enum class MarksLimit { kNone, kCount, kTexts, kText };

class KmlReader {
public:
    KmlReader();
    ~KmlReader();
    KmlReader(const KmlReader&) = delete;
    KmlReader& operator=(const KmlReader&) = delete;

    // Parses the next piece of the text; false once the text is refused or
    // is not KML (error() says why). Pieces after the root element's end
    // are not looked at.
    bool add(const char* data, std::size_t n);
    // Ends the text; true when it was a whole KML document.
    bool finish();

    // The marks read, in document order (global, not invariable), once
    // finish() answered true.
    std::vector<Mark>& marks();
    // The track Placemarks seen.
    int tracks() const;
    // The Placemarks neither read as marks nor counted as tracks.
    int unread() const;
    // Why the text was refused ("" while it is not).
    std::wstring error() const;
    // The limit of the marks that refused it, if one did.
    MarksLimit limit_passed() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Whether the XML reader (expat, opened at the first document read) can be
// loaded; when it cannot, no document reads and the files are not to blame.
bool kml_reader_available();

}  // namespace gps
