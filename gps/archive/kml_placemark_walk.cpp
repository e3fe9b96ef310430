/*
 * Builds marks from an XML reader's events: the start and end of each element, its text in pieces,
 * and the boundary and CDATA-start points between text runs. open_ holds one Role per open
 * element, with each child's role chosen by child_role from its parent's. capture_ points at the
 * Capture that gathers text for the innermost element, or is null when that text is not wanted. A
 * Placemark's fields collect in placemark_, and when it closes placemark_ended turns it into a
 * Mark with an icon from IconCache, or counts it as a track or as unread. Limits on depth, names,
 * text and marks go through refuse, which keeps the first reason.
 */
#include "gps/archive/kml_placemark_walk.h"

#include <cstring>

#include "base/text.h"
#include "gps/archive/kml.h"
#include "util/utf.h"

namespace gps::kml_read {

namespace {

// Split by first character so most names cost one compare. h, x, y and w are the single-letter
// names, which is how 'href' and 'h' are told apart.
Name name_of(const char* s) {
    switch (s[0]) {
        case 'k': return std::strcmp(s, "kml") == 0 ? Name::kml : Name::other;
        case 'D': return std::strcmp(s, "Document") == 0 ? Name::document : Name::other;
        case 'P':
            return std::strcmp(s, "Placemark") == 0 ? Name::placemark
                   : std::strcmp(s, "Point") == 0   ? Name::point
                                                    : Name::other;
        case 'n': return std::strcmp(s, "name") == 0 ? Name::name : Name::other;
        case 'd': return std::strcmp(s, "description") == 0 ? Name::description : Name::other;
        case 'S': return std::strcmp(s, "Style") == 0 ? Name::style : Name::other;
        case 'I':
            return std::strcmp(s, "IconStyle") == 0 ? Name::icon_style
                   : std::strcmp(s, "Icon") == 0    ? Name::icon
                                                    : Name::other;
        case 'h': return std::strcmp(s, "href") == 0 ? Name::href : s[1] == 0 ? Name::h : Name::other;
        case 'x': return s[1] == 0 ? Name::x : Name::other;
        case 'y': return s[1] == 0 ? Name::y : Name::other;
        case 'w': return s[1] == 0 ? Name::w : Name::other;
        case 'c': return std::strcmp(s, "coordinates") == 0 ? Name::coordinates : Name::other;
        case 'L': return std::strcmp(s, "LineString") == 0 ? Name::line_string : Name::other;
        case 'F': return std::strcmp(s, "Folder") == 0 ? Name::folder : Name::other;
        default: return Name::other;
    }
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Gives zero for a value cut at its limit or one parse_int_wide refuses, so a missing or bad cell
// number reads as 0.
int integer_of(const Capture& c) {
    if (c.too_long) return 0;
    const std::wstring text = util::wide_from_utf8(c.value);
    int value = 0;
    const wchar_t* first = text.c_str();
    return liba::parse_int_wide(value, first, first + text.size()) ? value : 0;
}

// The icon name a Style id carries before its last dot; none when it is too
// long to be a name of the table (those are short).
std::string_view style_icon_name(const std::string& style_id, bool& named) {
    // The last dot divides, so 'pin.red.3' gives 'pin.red'. No dot, or a dot past position 64,
    // gives no name.
    const std::size_t dot = style_id.rfind('.');
    named = dot != std::string::npos && dot <= 64;
    return named ? std::string_view(style_id).substr(0, dot) : std::string_view();
}

// The icon of a mark: the icon named in the Style id when it agrees with the
// palette cell, else the table's row of the palette cell.
IconId placemark_icon(const Placemark& p) {
    const std::wstring address = p.href.too_long ? std::wstring() : util::wide_from_utf8(p.href.value);
    const int x = integer_of(p.x), y = integer_of(p.y), w = integer_of(p.w), h = integer_of(p.h);
    bool has_name = false;
    const std::string_view name = style_icon_name(p.style_id, has_name);
    // The name wins only when the entry it finds has type 1 and that entry's address and cell
    // equal the file's exactly. An address cut at its limit counts as empty.
    if (has_name) {
        IconId named = IconTable::find_by_name(util::wide_from_utf8(name));
        std::wstring a;
        int nx, ny, nw, nh;
        if (named.type == 1 && IconTable::find_by_id(named, a, nx, ny, nw, nh) && a == address && nx == x && ny == y &&
            nw == w && nh == h)
            return named;
    }
    return IconTable::find_by_palette(address, x, y, w, h);
}

}  // namespace

// ---- the text of an element ----------------------------------------------------------

void Capture::start() {
    value.clear();
    run.clear();
    done = too_long = run_has_text = run_cdata = false;
}

bool Capture::text(const char* s, std::size_t n) {
    if (done) return true;
    // Only the start of a run is trimmed. While run stays empty, blanks are also dropped from
    // later pieces.
    if (skip_leading_space && run.empty()) {
        while (n > 0 && space(*s)) {
            ++s;
            --n;
        }
    }
    if (!run_has_text)
        for (std::size_t i = 0; i < n && !run_has_text; ++i) run_has_text = !space(s[i]);
    // The run is cut at limit and too_long is set. Only a capture whose limit is kMaxKmlText
    // answers false, which fails the walk; other fields are kept cut. For example, with limit 64,
    // a run of 60 and 10 new bytes, 4 are appended.
    if (run.size() + n > limit) {
        too_long = true;
        n = run.size() < limit ? limit - run.size() : 0;
        run.append(s, n);
        return limit != kMaxKmlText;
    }
    run.append(s, n);
    return true;
}

void Capture::boundary() {
    // Only the first run that held non-blank text, or came from CDATA, becomes the value, and
    // later runs are discarded. In '<name> <b/>Bob</name>' the blank before <b/> is dropped and
    // 'Bob' is kept.
    if (!done && (run_cdata || run_has_text)) {
        value.swap(run);
        done = true;
    }
    run.clear();
    run_has_text = false;
    run_cdata = false;
}

void Placemark::start() {
    *this = Placemark();
    href.limit = kMaxKmlIconAddress;
    for (Capture* c : {&x, &y, &w, &h}) c->limit = 64;
}

const IconId& IconCache::icon_of(const Placemark& p) {
    key_.clear();
    bool has_name = false;
    key_ += style_icon_name(p.style_id, has_name);
    for (const Capture* c : {&p.href, &p.x, &p.y, &p.w, &p.h}) {
        key_ += '\0';
        // Each capture follows a NUL. A capture cut at its limit is keyed by a fixed marker
        // instead of its cut text, because placemark_icon reads such a capture as empty or 0
        // whatever it holds.
        key_ += c->too_long ? "\x01" : c->value;
    }
    const auto found = icons_.find(key_);
    if (found != icons_.end()) return found->second;
    // The whole cache is dropped at 1024 entries, which bounds its size.
    if (icons_.size() >= 1024) icons_.clear();
    return icons_.emplace(key_, placemark_icon(p)).first->second;
}

// ---- the walk ----------------------------------------------------------------------------

void PlacemarkWalk::refuse(const std::wstring& why, MarksLimit limit) {
    // Only the first reason and limit are kept. Once failed_ is set, start, end and characters do
    // nothing.
    if (!failed_) {
        error_ = why;
        limit_ = limit;
    }
    failed_ = true;
}

void PlacemarkWalk::out_of_memory() noexcept {
    // Running out of memory is reported only when it is the first failure.
    if (!failed_) no_memory_ = true;
    failed_ = true;
}

std::wstring PlacemarkWalk::error() const { return no_memory_ ? L"not enough memory to read it" : error_; }

// Most elements repeat a name already counted: looked up without a copy.
bool PlacemarkWalk::note_name(const char* s) {
    const std::string_view name(s);
    if (names_.find(name) != names_.end()) return true;
    // A repeated name costs nothing, while a new one must fit both the count and the total byte
    // budget.
    if (names_.size() >= kMaxKmlNames || name_bytes_ + name.size() > kMaxKmlNameBytes) return false;
    names_.emplace(name);
    name_bytes_ += name.size();
    return true;
}

Capture* PlacemarkWalk::capture_of(Role r) {
    switch (r) {
        case Role::name:
        case Role::description:
        // These three share text_, since only one of them is open at a time and end moves its
        // value out when it closes.
        case Role::coordinates: return &text_;
        case Role::href: return &placemark_.href;
        case Role::x: return &placemark_.x;
        case Role::y: return &placemark_.y;
        case Role::w: return &placemark_.w;
        case Role::h: return &placemark_.h;
        default: return nullptr;
    }
}

Role PlacemarkWalk::child_role(Role parent, Name n, const char** atts) {
    Placemark& p = placemark_;
    switch (parent) {
        case Role::root:
            if (n == Name::document && !document_seen_) {
                // kml's Document holds the Placemarks: those before it
                // straight under kml are not read.
                document_seen_ = true;
                marks_.clear();
                texts_held_ = 0;
                tracks_ = 0;
                unread_ = 0;
                return Role::document;
            }
            if (n == Name::placemark && !document_seen_) {
                p.start();
                return Role::placemark;
            }
            // Before the Document, a Folder straight under kml holds Placemarks as a Document
            // would. After it, kml's other children are skipped.
            if (n == Name::folder && !document_seen_) return Role::document;
            return Role::none;
        case Role::document:
            // Folders, and Documents within them, hold Placemarks too (as
            // deep as the nesting limit lets them).
            if (n == Name::folder || n == Name::document) return Role::document;
            if (n != Name::placemark) return Role::none;
            p.start();
            return Role::placemark;
        case Role::placemark:
            switch (n) {
                case Name::name: return Role::name;
                case Name::description: return Role::description;
                // Each Point reads its own first coordinates, but has_point stays set once an
                // earlier Point set it.
                case Name::point: p.coordinates_seen = false; return Role::point;
                case Name::line_string: p.has_line = true; return Role::none;
                case Name::style:
                    // Only a Placemark's first Style is read. The attributes come as name/value
                    // pairs ending in a null, and the last 'id' wins.
                    if (p.style_seen) return Role::none;
                    p.style_seen = true;
                    for (const char** a = atts; *a; a += 2)
                        if (std::strcmp(a[0], "id") == 0) p.style_id = a[1];
                    return Role::style;
                default: return Role::none;
            }
        case Role::style:
            if (n != Name::icon_style || p.icon_style_seen) return Role::none;
            p.icon_style_seen = true;
            return Role::icon_style;
        case Role::icon_style:
            if (n != Name::icon || p.icon_seen) return Role::none;
            p.icon_seen = true;
            return Role::icon;
        case Role::icon: {
            // Each icon field is read from its first element only, and repeats are skipped.
            const auto first = [](bool& seen, Role r) {
                if (seen) return Role::none;
                seen = true;
                return r;
            };
            switch (n) {
                case Name::href: return first(p.href_seen, Role::href);
                case Name::x: return first(p.x_seen, Role::x);
                case Name::y: return first(p.y_seen, Role::y);
                case Name::w: return first(p.w_seen, Role::w);
                case Name::h: return first(p.h_seen, Role::h);
                default: return Role::none;
            }
        }
        case Role::point:
            if (n != Name::coordinates || p.coordinates_seen) return Role::none;
            p.coordinates_seen = true;
            return Role::coordinates;
        default: return Role::none;
    }
}

void PlacemarkWalk::start(const char* name, const char** atts) {
    if (failed_) return;
    // Checked before the push, so open_ never holds more than kMaxKmlDepth roles.
    if (open_.size() >= static_cast<std::size_t>(kMaxKmlDepth)) {
        refuse(L"elements nested more than " + std::to_wstring(kMaxKmlDepth) + L" deep");
        return;
    }
    const Name n = name_of(name);
    bool names_ok = n != Name::other || note_name(name);
    // Each element name outside the known set, and each attribute name other than 'id' and
    // 'xmlns', counts toward the name limits.
    for (const char** a = atts; *a && names_ok; a += 2)
        if (std::strcmp(a[0], "id") != 0 && std::strcmp(a[0], "xmlns") != 0) names_ok = note_name(a[0]);
    if (!names_ok) {
        refuse(L"more than " + std::to_wstring(kMaxKmlNames) + L" distinct names or " +
               std::to_wstring(kMaxKmlNameBytes) + L" bytes of them");
        return;
    }
    if (capture_) capture_->boundary();  // a child ends the text before it
    Role r;
    if (open_.empty()) {
        if (n != Name::kml) {
            refuse(L"not KML: its root element is '" + kml_clean_text(util::wide_from_utf8(name)) + L"'");
            return;
        }
        r = Role::root;
    } else {
        r = child_role(open_.back(), n, atts);
    }
    open_.push_back(r);
    capture_ = capture_of(r);
    if (capture_) {
        capture_->start();
        // Only passing kMaxKmlText, the limit for name and description, fails the walk. The other
        // captures are kept cut.
        capture_->limit = r == Role::coordinates                                           ? 4096
                          : (r == Role::x || r == Role::y || r == Role::w || r == Role::h) ? 64
                          : r == Role::href                                                ? kMaxKmlIconAddress
                                                                                           : kMaxKmlText;
        capture_->skip_leading_space = r == Role::coordinates;
    }
}

bool PlacemarkWalk::texts_within_budget() {
    const Placemark& p = placemark_;
    // Counts what earlier marks hold, the current Placemark's name and description, and text_
    // while it is the capture. So an oversized text is refused while it streams in.
    const std::size_t reading = capture_ == &text_ ? text_.run.size() + text_.value.size() : 0;
    if (texts_held_ + p.name.size() + p.description.size() + reading <= kMaxKmlTexts) return true;
    refuse(L"its marks hold more than " + std::to_wstring(kMaxKmlTexts) + L" bytes of text", MarksLimit::kTexts);
    return false;
}

void PlacemarkWalk::placemark_ended() {
    Placemark& p = placemark_;
    // A Placemark with an icon style of its own is a mark (as the program
    // writes them); so is one with a Point whatever its style (a shared
    // style, none): it takes the pushpin, as a new mark does.
    if (p.icon_seen || p.has_point) {
        // Both limits are checked before anything is added, so a refused mark leaves marks_ and
        // texts_held_ unchanged.
        if (marks_.size() >= kMaxKmlMarks) {
            refuse(L"more than " + std::to_wstring(kMaxKmlMarks) + L" marks", MarksLimit::kCount);
            return;
        }
        if (!texts_within_budget()) return;
        texts_held_ += p.name.size() + p.description.size();
        Mark m;
        m.global = true;
        m.invariable = false;
        // A mark with its own icon style gets its icon from the cache, and one with only a Point
        // gets the pushpin.
        m.icon = p.icon_seen ? icons_.icon_of(p) : IconTable::pushpin();
        m.name = MarkText::from_utf8(p.name);
        m.comment = MarkText::from_utf8(p.description);
        m.position = p.position;
        marks_.push_back(std::move(m));
    } else if (p.has_line) {
        // A Placemark with a LineString but no mark is counted as a track, and any other as
        // unread; neither is kept.
        ++tracks_;
    } else {
        ++unread_;
    }
}

void PlacemarkWalk::end() {
    if (failed_ || open_.empty()) return;
    const Role r = open_.back();
    open_.pop_back();
    // The element's last text run is settled before its value is taken.
    if (capture_) capture_->boundary();
    Placemark& p = placemark_;
    switch (r) {
        case Role::name: p.name.swap(text_.value); break;
        case Role::description: p.description.swap(text_.value); break;
        case Role::coordinates:
            coordinates_.clear();
            util::append_wide_from_utf8(coordinates_, text_.value);
            // A place is kept as the file would be written again: to six
            // decimals. Numbers that name no place (too large to be an
            // angle, or not finite) give no point.
            {
                GPSPoint& at = p.position;
                const double longitude = at.longitude, latitude = at.latitude;
                // If the parsed numbers name no place, the previous position is restored and
                // has_point is left as it was.
                if (parse_coordinates(coordinates_, at)) {
                    const bool place = names_a_place(at.longitude, at.latitude);
                    at.longitude = place ? stored_mark_angle(at.longitude) : longitude;
                    at.latitude = place ? stored_mark_angle(at.latitude) : latitude;
                    if (place) p.has_point = true;
                }
            }
            break;
        case Role::placemark: placemark_ended(); break;
        case Role::root: ended_ = true; break;
        default: break;
    }
    // Text after a child continues in the parent's capture, as a new run.
    capture_ = open_.empty() ? nullptr : capture_of(open_.back());
}

void PlacemarkWalk::characters(const char* s, std::size_t n) {
    if (failed_ || !capture_) return;
    if (!capture_->text(s, n))
        refuse(L"a text of more than " + std::to_wstring(kMaxKmlText) + L" bytes", MarksLimit::kText);
    else if (capture_ == &text_ && (open_.back() == Role::name || open_.back() == Role::description))
        texts_within_budget();
}

void PlacemarkWalk::boundary() {
    if (capture_) capture_->boundary();
}

void PlacemarkWalk::cdata_start() {
    boundary();
    // A CDATA section starts a run of its own that counts even when empty or blank, so
    // '<name><![CDATA[]]></name>' gives an empty, settled name.
    if (capture_) capture_->run_cdata = true;
}

}  // namespace gps::kml_read
