#pragma once
// Marks (named pushpins), their icon identity and the mark icon table, which
// translates an icon to the KML palette cell that stands for it in KML files.
#include <string>
#include <vector>

#include "gps/mark_text.h"
#include "gps/point.h"

namespace gps {

struct IconId {
    int type = 0;   // 0 no icon, 1 an icon of the mark icon table
    MarkText name;  // shared by the marks that show the icon

    IconId() = default;
    IconId(int t, MarkText n) : type(t), name(std::move(n)) {}
    bool operator==(const IconId& o) const { return type == o.type && name == o.name; }
    bool operator!=(const IconId& o) const { return !(*this == o); }
};

struct Mark {
    bool global = false;
    bool invariable = false;
    IconId icon;
    MarkText name;
    MarkText comment;
    GPSPoint position;

    Mark() = default;
    Mark(const GPSPoint& p, MarkText n, MarkText c, bool g, bool inv, IconId i)
        : global(g), invariable(inv), icon(std::move(i)), name(std::move(n)), comment(std::move(c)), position(p) {}
    // The two flags are not compared.
    bool operator==(const Mark& o) const {
        return position == o.position && name == o.name && comment == o.comment && icon == o.icon;
    }
    bool operator!=(const Mark& o) const { return !(*this == o); }
};

// A mark's name and comment made what its marks file gives back, however
// they came (typed, pasted, a text event, another program's file): line ends
// as line feeds (a carriage return, with or without the line feed after it:
// an XML reader makes one line feed of both), without the characters and
// bytes XML cannot carry, and empty when nothing but spaces, tabs and line
// ends is left (a file reads such a text as none). A text already so is left
// as it is (its block shared).
void keep_as_stored(Mark& mark);

// The program's list of marks. It holds every mark as its file gives it back
// (keep_as_stored) and never two equal marks, so that a list written and read
// again is the same list.
class Marks {
public:
    explicit Marks(std::wstring name = std::wstring()) : name(std::move(name)) {}
    // Appends the mark (as stored) unless an equal one is already there
    // (then false).
    bool add_mark(const Mark& mark);
    // add_mark for each mark in order, in time about linear in the marks
    // held and added (not their product); answers how many were appended.
    int add_marks(const std::vector<Mark>& more);
    // The same, taking the marks over (into an empty list without copying).
    int add_marks(std::vector<Mark>&& more);
    // Puts mark (as stored) in the place of the one at index, unless another
    // mark equal to it is there (then false and nothing changes): an edit
    // never makes two equal marks, as add_mark never adds one.
    bool set_mark(int index, const Mark& mark);
    void remove_mark(int index);
    int count() const { return static_cast<int>(marks.size()); }
    // Takes away every mark after the first `count` (what a read that
    // failed halfway had added).
    void keep_first(std::size_t count);

    std::vector<Mark> marks;
    std::wstring name;
};

// One row of the mark icon table.
struct IconTableRow {
    const wchar_t* name;
    int x, y, w, h;      // cell in the icon picture "google.bmp"
    int palette;         // N of "root://icons/palette-N.png"
    int px, py, pw, ph;  // cell in the palette picture
};

class IconTable {
public:
    static const std::vector<IconTableRow>& rows();
    static std::wstring palette_address(int n);
    // The first row whose name equals the id's name (the type is not looked at).
    static bool find_by_id(const IconId& id, std::wstring& address, int& x, int& y, int& w, int& h);
    // {1, name} of the first row with this palette address and cell; {0, ""} when none.
    static IconId find_by_palette(const std::wstring& address, int x, int y, int w, int h);
    // {1, name} when a row carries this name; {0, ""} otherwise.
    static IconId find_by_name(const std::wstring& name);
    // The icon a mark takes when nothing chose another (a new mark, a mark
    // read without an icon style of its own): the pushpin.
    static const IconId& pushpin();
};

}  // namespace gps
