/*
 * Keeps the program's list of marks free of equal marks and in the form a marks file gives back,
 * and answers lookups in the mark icon table. Each way in (add_mark, add_marks, set_mark) first
 * passes the mark through keep_as_stored, so the equality checks that follow compare marks as they
 * would be read back. add_marks finds duplicates with MarkIndex, a hash table over the list's own
 * vector keyed by mark_hash, instead of comparing every pair. Icon lookups go through one
 * IconIndex built from IconTable::rows on first use; it holds one id per row, so every mark given
 * an icon by name or by palette cell shares that row's name block.
 */
#include "gps/marks.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "base/xml.h"
#include "util/utf.h"

namespace gps {

namespace {

// A hash that agrees with Mark::operator==: the fields it compares, with
// -0.0 and 0.0 hashed alike (they compare equal).
std::size_t mark_hash(const Mark& m) {
    // v == 0.0 holds for both zeros, so both are hashed as 0.0. The flags are left out, as
    // operator== leaves them out.
    auto number = [](double v) { return std::hash<double>()(v == 0.0 ? 0.0 : v); };
    // The name seeds the hash and each further field is mixed in with shifts of the running h, so
    // the result depends on which field holds which value, not only on the set of values.
    std::size_t h = std::hash<std::string_view>()(m.name.utf8());
    for (std::size_t part : {std::hash<std::string_view>()(m.comment.utf8()),
                             std::hash<std::string_view>()(m.icon.name.utf8()), std::hash<int>()(m.icon.type),
                             number(m.position.latitude), number(m.position.longitude), number(m.position.height)})
        h ^= part + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

// Indexes of distinct marks of a list, in an open-addressed table of at most
// half load (4 bytes a slot): duplicates are found in time about linear in
// the marks, and the index costs far less than the marks it indexes.
class MarkIndex {
public:
    // Sizes the table to the smallest power of two, at least 16, that is at least twice most: most
    // 100 gives 256 slots (128 < 200). With no more than most marks inserted the table stays at
    // most half full, so a probe always meets an empty slot.
    MarkIndex(const std::vector<Mark>& marks, std::size_t most) : marks_(marks) {
        std::size_t size = 16;
        while (size < 2 * most) size *= 2;
        slots_.assign(size, 0);
        mask_ = size - 1;
    }
    // Records marks[i] unless an equal mark is recorded (then false).
    bool insert(std::size_t i) {
        const Mark& m = marks_[i];
        // Linear probing from the hash's slot, wrapping through the mask; it ends because an empty
        // slot always remains.
        for (std::size_t s = mark_hash(m) & mask_;; s = (s + 1) & mask_) {
            const std::uint32_t held = slots_[s];
            if (held == 0) {
                // Stores i + 1 so that 0 can mean an empty slot; positions must fit in 32 bits.
                slots_[s] = static_cast<std::uint32_t>(i + 1);
                return true;
            }
            // The marks themselves are compared, because different marks can share a hash or a
            // probe run.
            if (marks_[held - 1] == m) return false;
        }
    }

private:
    // A reference to the vector, not a copy: slots name positions in it, so the caller may append
    // to it while the index is in use, but must not move a recorded mark.
    const std::vector<Mark>& marks_;
    std::vector<std::uint32_t> slots_;
    // size - 1 for a power-of-two size, so hash & mask_ is always a valid slot.
    std::size_t mask_ = 0;
};

// Whether the text is kept as it is: plain ASCII without a carriage return
// or another control character but tab and line feed, and something in it
// other than those and spaces.
bool stored_as_it_is(std::string_view bytes) {
    // has_text stays false for a text of spaces, tabs and line feeds only, which must be rebuilt
    // so that it becomes empty.
    bool has_text = false;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n')) return false;
        if (c != ' ' && c != '\t' && c != '\n') has_text = true;
    }
    // "" and "a b" answer true; "  " and "\n" answer false.
    return has_text || bytes.empty();
}

void keep_text_as_stored(MarkText& text) {
    const std::string_view bytes = text.utf8();
    if (stored_as_it_is(bytes)) return;
    // Carriage returns are turned into line feeds first; the result then goes through
    // liba::xml_carried_utf8.
    std::string lines;
    lines.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r') {
            lines += bytes[i];
        } else {
            lines += '\n';
            // A CR LF pair yields a single line feed: "a\r\nb" and "a\rb" both give "a\nb".
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        }
    }
    std::string kept = liba::xml_carried_utf8(lines);
    // Checked after the conversion, since what it leaves may be blanks only; an empty result makes
    // from_utf8 return a text with no block.
    if (kept.find_first_not_of(" \t\n") == std::string::npos) kept.clear();
    text = MarkText::from_utf8(kept);
}

}  // namespace

// Only the name and comment are normalized; the icon's name is left as given.
void keep_as_stored(Mark& mark) {
    keep_text_as_stored(mark.name);
    keep_text_as_stored(mark.comment);
}

// Compares with every held mark, so n marks added one at a time compare about n*n/2 pairs;
// add_marks avoids that.
bool Marks::add_mark(const Mark& mark) {
    // Normalized before comparing, so a mark that differs from a held one only in line ends or in
    // text the file would not keep is found equal.
    Mark kept = mark;
    keep_as_stored(kept);
    for (const Mark& m : marks)
        if (m == kept) return false;
    marks.push_back(std::move(kept));
    return true;
}

// Copies the marks and hands them to the moving overload.
int Marks::add_marks(const std::vector<Mark>& more) { return add_marks(std::vector<Mark>(more)); }

int Marks::add_marks(std::vector<Mark>&& more) {
    // Every new mark is normalized before any comparison, as add_mark does.
    for (Mark& m : more) keep_as_stored(m);
    const std::size_t had = marks.size();
    if (had == 0) {
        // Taken over whole, then the duplicates are closed up in place.
        marks.swap(more);
        more.clear();
        MarkIndex held(marks, marks.size());
        std::size_t kept = 0;
        // Compacts in place: kept counts the distinct marks so far, each mark moves down to
        // position kept and is recorded there, and a duplicate left at kept is overwritten by the
        // next. A B A C: A stays at 0, B at 1, the second A is rejected at 2, C moves to 2, kept
        // ends 3.
        for (std::size_t i = 0; i < marks.size(); ++i) {
            if (i != kept) marks[kept] = std::move(marks[i]);
            if (held.insert(kept)) ++kept;
        }
        marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(kept), marks.end());
        // Every mark kept counts as appended, since the list was empty.
        return static_cast<int>(kept);
    }
    // Sized for held plus new marks, so the table stays half full whichever of the new ones are
    // kept.
    MarkIndex held(marks, had + more.size());
    // The list holds no two equal marks, so each held mark is recorded.
    for (std::size_t i = 0; i < had; ++i) held.insert(i);
    marks.reserve(had + more.size());
    int added = 0;
    for (Mark& m : more) {
        // Pushed before the check because MarkIndex records positions in marks; a duplicate is
        // taken off again, leaving the list as it was.
        marks.push_back(std::move(m));
        if (held.insert(marks.size() - 1))
            ++added;
        else
            marks.pop_back();
    }
    // The moved-from marks are dropped; the caller's vector ends empty.
    more.clear();
    return added;
}

bool Marks::set_mark(int index, const Mark& mark) {
    // An index out of range changes nothing and answers false.
    if (index < 0 || index >= count()) return false;
    Mark kept = mark;
    keep_as_stored(kept);
    // The mark at index itself is skipped, so putting back the same or an unchanged mark succeeds.
    for (int i = 0; i < count(); ++i)
        if (i != index && marks[static_cast<std::size_t>(i)] == kept) return false;
    marks[static_cast<std::size_t>(index)] = std::move(kept);
    return true;
}

void Marks::remove_mark(int index) {
    // An index out of range is ignored.
    if (index >= 0 && index < count()) marks.erase(marks.begin() + index);
}

void Marks::keep_first(std::size_t count) {
    // A count at or above the size leaves the list as it is.
    if (count < marks.size()) marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(count), marks.end());
}

// Built once, on the first call. The lookups answer the first row that carries a key, so the order
// of rows decides which row a repeated key finds.
const std::vector<IconTableRow>& IconTable::rows() {
    static const std::vector<IconTableRow> table = {
        {L"pushpin", 0, 0, 32, 32, 3, 224, 0, 32, 32},
        {L"flag", 32, 0, 32, 32, 4, 160, 128, 32, 32},
        {L"down", 64, 0, 32, 32, 4, 128, 128, 32, 32},
        {L"home", 96, 0, 32, 32, 3, 0, 0, 32, 32},
        {L"sight_r", 128, 0, 32, 32, 3, 0, 96, 32, 32},
        {L"dot1_r", 160, 0, 32, 32, 4, 0, 160, 32, 32},
        {L"dot2_r", 192, 0, 32, 32, 4, 32, 160, 32, 32},
        {L"dot3_r", 224, 0, 32, 32, 4, 64, 160, 32, 32},
        {L"globe_r", 256, 0, 32, 32, 3, 96, 160, 32, 32},
        {L"note_r", 288, 0, 32, 32, 3, 192, 32, 32, 32},
        {L"attention_r", 320, 0, 32, 32, 3, 96, 32, 32, 32},
        {L"info_r", 352, 0, 32, 32, 3, 96, 96, 32, 32},
        {L"building", 0, 32, 32, 32, 3, 160, 160, 32, 32},
        {L"mountain", 32, 32, 32, 32, 3, 160, 128, 32, 32},
        {L"shield", 64, 32, 32, 32, 2, 0, 128, 32, 32},
        {L"plus", 96, 32, 32, 32, 2, 224, 224, 32, 32},
        {L"sight", 128, 32, 32, 32, 3, 0, 64, 32, 32},
        {L"dot1", 160, 32, 32, 32, 4, 0, 128, 32, 32},
        {L"dot2", 192, 32, 32, 32, 4, 32, 128, 32, 32},
        {L"dot3", 224, 32, 32, 32, 4, 64, 128, 32, 32},
        {L"globe", 256, 32, 32, 32, 3, 96, 128, 32, 32},
        {L"note", 288, 32, 32, 32, 3, 192, 0, 32, 32},
        {L"attention", 320, 32, 32, 32, 3, 96, 0, 32, 32},
        {L"info", 352, 32, 32, 32, 3, 96, 64, 32, 32},
        {L"coffee_r", 0, 64, 32, 32, 2, 192, 32, 32, 32},
        {L"food_r", 32, 64, 32, 32, 2, 0, 96, 32, 32},
        {L"r_r", 64, 64, 32, 32, 2, 32, 224, 32, 32},
        {L"bar_r", 96, 64, 32, 32, 2, 96, 160, 32, 32},
        {L"dollar_r", 128, 64, 32, 32, 2, 64, 32, 32, 32},
        {L"bed_r", 160, 64, 32, 32, 2, 128, 160, 32, 32},
        {L"refuelling_r", 192, 64, 32, 32, 2, 160, 160, 32, 32},
        {L"shop_r", 224, 64, 32, 32, 3, 64, 160, 32, 32},
        {L"post_r", 256, 64, 32, 32, 2, 224, 160, 32, 32},
        {L"cinema_r", 288, 64, 32, 32, 2, 192, 160, 32, 32},
        {L"photo_r", 320, 64, 32, 32, 4, 192, 96, 32, 32},
        {L"web_r", 352, 64, 32, 32, 4, 160, 96, 32, 32},
        {L"coffee", 0, 96, 32, 32, 2, 192, 0, 32, 32},
        {L"food", 32, 96, 32, 32, 2, 0, 64, 32, 32},
        {L"r", 64, 96, 32, 32, 2, 32, 192, 32, 32},
        {L"bar", 96, 96, 32, 32, 2, 96, 128, 32, 32},
        {L"dollar", 128, 96, 32, 32, 2, 64, 0, 32, 32},
        {L"bed", 160, 96, 32, 32, 2, 128, 128, 32, 32},
        {L"refuelling", 192, 96, 32, 32, 2, 160, 128, 32, 32},
        {L"shop", 224, 96, 32, 32, 3, 64, 128, 32, 32},
        {L"post", 256, 96, 32, 32, 2, 224, 128, 32, 32},
        {L"cinema", 288, 96, 32, 32, 2, 192, 128, 32, 32},
        {L"photo", 320, 96, 32, 32, 4, 192, 64, 32, 32},
        {L"web", 352, 96, 32, 32, 4, 160, 64, 32, 32},
        {L"airport_r", 0, 128, 32, 32, 2, 0, 32, 32, 32},
        {L"stadium_r", 32, 128, 32, 32, 2, 32, 32, 32, 32},
        {L"medicine_r", 64, 128, 32, 32, 2, 192, 96, 32, 32},
        {L"tree_r", 192, 128, 32, 32, 2, 128, 224, 32, 32},
        {L"golf_r", 224, 128, 32, 32, 2, 160, 224, 32, 32},
        {L"car_green_r", 256, 128, 32, 32, 4, 192, 32, 32, 32},
        {L"car_yellow_r", 288, 128, 32, 32, 4, 224, 160, 32, 32},
        {L"car_red_r", 320, 128, 32, 32, 4, 224, 224, 32, 32},
        {L"square_sight_r", 352, 128, 32, 32, 3, 128, 32, 32, 32},
        {L"airport", 0, 160, 32, 32, 2, 0, 0, 32, 32},
        {L"stadium", 32, 160, 32, 32, 2, 32, 0, 32, 32},
        {L"medicine", 64, 160, 32, 32, 3, 192, 64, 32, 32},
        {L"tree", 192, 160, 32, 32, 2, 128, 224, 32, 32},
        {L"golf", 224, 160, 32, 32, 2, 160, 192, 32, 32},
        {L"car_green", 256, 160, 32, 32, 4, 192, 0, 32, 32},
        {L"car_yellow", 288, 160, 32, 32, 4, 224, 192, 32, 32},
        {L"car_red", 320, 160, 32, 32, 4, 224, 128, 32, 32},
        {L"square_sight", 352, 160, 32, 32, 3, 128, 0, 32, 32},
        {L"temperature_r", 0, 192, 32, 32, 4, 192, 160, 32, 32},
        {L"sun_r", 32, 192, 32, 32, 4, 32, 92, 32, 32},
        {L"rain_r", 64, 192, 32, 32, 4, 0, 92, 32, 32},
        {L"cloud_r", 96, 192, 32, 32, 4, 64, 92, 32, 32},
        {L"snow_r", 128, 192, 32, 32, 4, 96, 92, 32, 32},
        {L"thunder_r", 160, 192, 32, 32, 4, 128, 92, 32, 32},
        {L"search_r", 192, 192, 32, 32, 4, 0, 224, 32, 32},
        {L"google_r", 224, 192, 32, 32, 3, 32, 224, 32, 32},
        {L"temperature", 0, 224, 32, 32, 4, 192, 128, 32, 32},
        {L"sun", 32, 224, 32, 32, 4, 32, 64, 32, 32},
        {L"rain", 64, 224, 32, 32, 4, 0, 64, 32, 32},
        {L"cloud", 96, 224, 32, 32, 4, 64, 64, 32, 32},
        {L"snow", 128, 224, 32, 32, 4, 96, 64, 32, 32},
        {L"thunder", 160, 224, 32, 32, 4, 128, 64, 32, 32},
        {L"search", 192, 224, 32, 32, 4, 0, 192, 32, 32},
        {L"google_r", 224, 192, 32, 32, 3, 32, 192, 32, 32},
    };
    return table;
}

std::wstring IconTable::palette_address(int n) { return L"root://icons/palette-" + std::to_wstring(n) + L".png"; }

namespace {

// The lookups of every mark read, by name and by palette cell: each key finds
// the first row that carries it, as a search from the top of the table does.
// The ids it answers are made once, so every mark of an icon shares its name.
struct IconIndex {
    // is_transparent together with std::equal_to<> lets by_name be searched with a string_view,
    // without building a std::string for each lookup.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
    };
    std::vector<IconId> ids;
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> by_name;
    // Keyed by palette address and cell; emplace keeps the first row for a repeated key.
    std::map<std::tuple<std::wstring, int, int, int, int>, std::size_t> by_cell;
    IconIndex() {
        const std::vector<IconTableRow>& table = IconTable::rows();
        for (std::size_t i = 0; i < table.size(); ++i) {
            const IconTableRow& r = table[i];
            // ids[i] stands for rows()[i], so the position either map holds finds both the row and
            // its shared id.
            ids.emplace_back(1, r.name);
            by_name.emplace(ids.back().name.utf8(), i);
            by_cell.emplace(std::make_tuple(IconTable::palette_address(r.palette), r.px, r.py, r.pw, r.ph), i);
        }
    }
    IconId named(std::string_view name) const {
        const auto found = by_name.find(name);
        // An unknown name gives a default IconId: type 0 and an empty name.
        return found == by_name.end() ? IconId() : ids[found->second];
    }
};

// Built once, on the first lookup, and kept for the rest of the run.
const IconIndex& icon_index() {
    static const IconIndex index;
    return index;
}

}  // namespace

// Only the id's name is looked up, so an id of type 0 carrying a row's name still finds it; when
// false the outputs are left untouched.
bool IconTable::find_by_id(const IconId& id, std::wstring& address, int& x, int& y, int& w, int& h) {
    const auto found = icon_index().by_name.find(id.name.utf8());
    if (found == icon_index().by_name.end()) return false;
    const IconTableRow& r = rows()[found->second];
    address = palette_address(r.palette);
    x = r.px;
    y = r.py;
    w = r.pw;
    h = r.ph;
    return true;
}

// The address must equal palette_address's text exactly, and all four cell numbers must match.
IconId IconTable::find_by_palette(const std::wstring& address, int x, int y, int w, int h) {
    const auto found = icon_index().by_cell.find(std::make_tuple(address, x, y, w, h));
    return found == icon_index().by_cell.end() ? IconId() : icon_index().ids[found->second];
}

// Converted to UTF-8 because the index keys are the names' UTF-8 bytes.
IconId IconTable::find_by_name(const std::wstring& name) { return icon_index().named(util::utf8_from_wide(name)); }

// A static of its own: its name block is not the one the index's pushpin id holds, though the two
// compare equal.
const IconId& IconTable::pushpin() {
    static const IconId icon(1, L"pushpin");
    return icon;
}

}  // namespace gps
