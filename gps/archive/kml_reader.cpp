#include "gps/archive/kml_reader.h"

#include <expat.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "gps/archive/kml.h"
#include "gps/storage/storage_log.h"
#include "platform/sys/module.h"
#include "util/utf.h"

namespace gps {

namespace kml_read {

// ---- expat, opened at the first document ------------------------------------------

struct Expat {
    decltype(&::XML_ParserCreate) ParserCreate = nullptr;
    decltype(&::XML_ParserFree) ParserFree = nullptr;
    decltype(&::XML_SetUserData) SetUserData = nullptr;
    decltype(&::XML_SetElementHandler) SetElementHandler = nullptr;
    decltype(&::XML_SetCharacterDataHandler) SetCharacterDataHandler = nullptr;
    decltype(&::XML_SetCommentHandler) SetCommentHandler = nullptr;
    decltype(&::XML_SetProcessingInstructionHandler) SetProcessingInstructionHandler = nullptr;
    decltype(&::XML_SetCdataSectionHandler) SetCdataSectionHandler = nullptr;
    decltype(&::XML_SetStartDoctypeDeclHandler) SetStartDoctypeDeclHandler = nullptr;
    decltype(&::XML_SetEntityDeclHandler) SetEntityDeclHandler = nullptr;
    decltype(&::XML_Parse) Parse = nullptr;
    decltype(&::XML_StopParser) StopParser = nullptr;
    decltype(&::XML_GetErrorCode) GetErrorCode = nullptr;
    decltype(&::XML_ErrorString) ErrorString = nullptr;
    decltype(&::XML_GetCurrentLineNumber) GetCurrentLineNumber = nullptr;
};

bool bind_expat(plat::Module m, Expat& x) {
    using plat::module_function;
    return module_function(m, "XML_ParserCreate", x.ParserCreate) &&
           module_function(m, "XML_ParserFree", x.ParserFree) && module_function(m, "XML_SetUserData", x.SetUserData) &&
           module_function(m, "XML_SetElementHandler", x.SetElementHandler) &&
           module_function(m, "XML_SetCharacterDataHandler", x.SetCharacterDataHandler) &&
           module_function(m, "XML_SetCommentHandler", x.SetCommentHandler) &&
           module_function(m, "XML_SetProcessingInstructionHandler", x.SetProcessingInstructionHandler) &&
           module_function(m, "XML_SetCdataSectionHandler", x.SetCdataSectionHandler) &&
           module_function(m, "XML_SetStartDoctypeDeclHandler", x.SetStartDoctypeDeclHandler) &&
           module_function(m, "XML_SetEntityDeclHandler", x.SetEntityDeclHandler) &&
           module_function(m, "XML_Parse", x.Parse) && module_function(m, "XML_StopParser", x.StopParser) &&
           module_function(m, "XML_GetErrorCode", x.GetErrorCode) &&
           module_function(m, "XML_ErrorString", x.ErrorString) &&
           module_function(m, "XML_GetCurrentLineNumber", x.GetCurrentLineNumber);
}

const Expat* open_expat() {
    std::string why;
    const Expat* lib = plat::open_library_once<Expat>(WR_EXPAT_SONAME, bind_expat, why);
    static bool told = false;
    if (!lib && !told) {
        told = true;
        storage_log(L"KML: can't load the XML reader: " + liba::to_wide(why) + L"\n");
    }
    return lib;
}

// ---- bytes to UTF-8 ------------------------------------------------------------------

// Turns the document's bytes into UTF-8 that holds only characters XML
// allows: the encoding is found from a byte-order mark, the first bytes or
// the declaration; bytes that are not UTF-8 in a UTF-8 document are read as
// Latin-1; control characters (but tab, line feed, carriage return) and
// U+FFFE, U+FFFF are dropped.
class Decoder {
public:
    // Appends what n more bytes decode to; at_end decodes what is pending.
    void decode(const unsigned char* p, std::size_t n, bool at_end, std::string& out);

private:
    enum class Mode { detect, utf8, utf16le, utf16be, utf32le, utf32be, latin1, cp1252 };
    void detect(bool at_end);
    void put(std::uint32_t c, std::string& out);
    void run(const unsigned char* p, std::size_t n, bool at_end, std::string& out);

    Mode mode_ = Mode::detect;
    std::string pending_;     // bytes not decoded yet (detection, a split sequence)
    std::uint32_t high_ = 0;  // a UTF-16 high surrogate waiting for its pair
};

bool xml_char(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

void Decoder::put(std::uint32_t c, std::string& out) {
    if (!xml_char(c)) return;
    util::append_utf8(out, c);
}

std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The encoding named by the XML declaration at the start of text, lower
// case; "" when there is none.
std::string declared_encoding(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
    if (text.compare(at, 5, "<?xml") != 0) return std::string();
    const std::size_t end = text.find("?>", at);
    const std::string decl = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const std::size_t key = decl.find("encoding");
    if (key == std::string::npos) return std::string();
    std::size_t q = decl.find_first_of("\"'", key);
    if (q == std::string::npos) return std::string();
    const std::size_t close = decl.find(decl[q], q + 1);
    if (close == std::string::npos) return std::string();
    return lower_ascii(decl.substr(q + 1, close - q - 1));
}

void Decoder::detect(bool at_end) {
    const auto b = [this](std::size_t i) { return static_cast<unsigned char>(pending_[i]); };
    const std::size_t n = pending_.size();
    if (n < 4 && !at_end) return;
    if (n >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
        pending_.erase(0, 3);
        mode_ = Mode::utf8;
        return;
    }
    if (n >= 4 && b(0) == 0 && b(1) == 0 && b(2) == 0xFE && b(3) == 0xFF) {
        pending_.erase(0, 4);
        mode_ = Mode::utf32be;
        return;
    }
    if (n >= 4 && b(0) == 0xFF && b(1) == 0xFE && b(2) == 0 && b(3) == 0) {
        pending_.erase(0, 4);
        mode_ = Mode::utf32le;
        return;
    }
    if (n >= 2 && b(0) == 0xFE && b(1) == 0xFF) {
        pending_.erase(0, 2);
        mode_ = Mode::utf16be;
        return;
    }
    if (n >= 2 && b(0) == 0xFF && b(1) == 0xFE) {
        pending_.erase(0, 2);
        mode_ = Mode::utf16le;
        return;
    }
    if (n >= 4 && b(0) == 0 && b(1) == 0 && b(2) == 0 && b(3) == '<') {
        mode_ = Mode::utf32be;
        return;
    }
    if (n >= 4 && b(0) == '<' && b(1) == 0 && b(2) == 0 && b(3) == 0) {
        mode_ = Mode::utf32le;
        return;
    }
    if (n >= 2 && b(0) == 0 && b(1) == '<') {
        mode_ = Mode::utf16be;
        return;
    }
    if (n >= 2 && b(0) == '<' && b(1) == 0) {
        mode_ = Mode::utf16le;
        return;
    }
    // A byte encoding: the declaration, when there is one, names it. Wait
    // for its end (it is short).
    if (!at_end && pending_.find("?>") == std::string::npos && n < 512) return;
    const std::string e = declared_encoding(pending_);
    if (e == "iso-8859-1" || e == "iso8859-1" || e == "iso_8859-1" || e == "latin1" || e == "latin-1" || e == "l1" ||
        e == "us-ascii" || e == "ascii")
        mode_ = Mode::latin1;
    else if (e == "windows-1252" || e == "cp1252")
        mode_ = Mode::cp1252;
    else
        mode_ = Mode::utf8;  // UTF-8, none, or one not known here: as UTF-8
}

// Windows-1252's characters at 0x80..0x9F (0 where it has none: the byte's
// own value is taken).
const std::uint16_t kCp1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void Decoder::run(const unsigned char* p, std::size_t n, bool at_end, std::string& out) {
    std::size_t i = 0;
    switch (mode_) {
        case Mode::utf8:
            while (i < n) {
                // Plain ASCII in runs.
                std::size_t j = i;
                while (j < n && p[j] < 0x80 && (p[j] >= 0x20 || p[j] == 0x9 || p[j] == 0xA || p[j] == 0xD)) ++j;
                out.append(reinterpret_cast<const char*>(p + i), j - i);
                i = j;
                if (i >= n) break;
                if (p[i] < 0x80) {  // a control character
                    ++i;
                    continue;
                }
                const std::size_t want = p[i] >= 0xF0 ? 4 : p[i] >= 0xE0 ? 3 : 2;
                if (n - i < want && !at_end) break;  // a sequence split between pieces
                int len = 1;
                const long c = util::decode_utf8(p + i, p + n, len);
                if (c < 0) {
                    put(p[i], out);  // not UTF-8: the byte as Latin-1
                    i += 1;
                } else {
                    put(static_cast<std::uint32_t>(c), out);
                    i += static_cast<std::size_t>(len);
                }
            }
            break;
        case Mode::latin1:
        case Mode::cp1252:
            for (; i < n; ++i) {
                std::uint32_t c = p[i];
                if (mode_ == Mode::cp1252 && c >= 0x80 && c < 0xA0 && kCp1252[c - 0x80]) c = kCp1252[c - 0x80];
                put(c, out);
            }
            break;
        case Mode::utf16le:
        case Mode::utf16be:
            for (; i + 2 <= n; i += 2) {
                const std::uint32_t u = mode_ == Mode::utf16le ? (p[i] | (p[i + 1] << 8)) : ((p[i] << 8) | p[i + 1]);
                if (util::is_high_surrogate(u)) {
                    if (high_) put(util::kReplacementCharacter, out);
                    high_ = u;
                    continue;
                }
                if (util::is_low_surrogate(u)) {
                    put(high_ ? 0x10000 + ((high_ - 0xD800) << 10) + (u - 0xDC00) : util::kReplacementCharacter, out);
                    high_ = 0;
                    continue;
                }
                if (high_) put(util::kReplacementCharacter, out);
                high_ = 0;
                put(u, out);
            }
            break;
        case Mode::utf32le:
        case Mode::utf32be:
            for (; i + 4 <= n; i += 4) {
                const std::uint32_t u =
                    mode_ == Mode::utf32le
                        ? (p[i] | (p[i + 1] << 8) | (p[i + 2] << 16) | (static_cast<std::uint32_t>(p[i + 3]) << 24))
                        : ((static_cast<std::uint32_t>(p[i]) << 24) | (p[i + 1] << 16) | (p[i + 2] << 8) | p[i + 3]);
                put(util::is_scalar_value(u) ? u : util::kReplacementCharacter, out);
            }
            break;
        case Mode::detect: break;
    }
    if (i < n && !at_end) pending_.assign(reinterpret_cast<const char*>(p + i), n - i);
}

void Decoder::decode(const unsigned char* p, std::size_t n, bool at_end, std::string& out) {
    if (mode_ == Mode::detect || !pending_.empty()) {
        pending_.append(reinterpret_cast<const char*>(p), n);
        if (mode_ == Mode::detect) detect(at_end);
        if (mode_ == Mode::detect) return;
        std::string held;
        held.swap(pending_);
        run(reinterpret_cast<const unsigned char*>(held.data()), held.size(), at_end, out);
        return;
    }
    run(p, n, at_end, out);
}

// ---- the markup, bounded and mended --------------------------------------------------

// Walks the UTF-8 text as XML's lexical structure goes (text, tags with
// their quoted values, comments, processing instructions, CDATA sections,
// declarations) without building anything, to bound what the XML reader
// must hold at once and to mend what it would refuse but the program has
// always read:
//  - one piece of markup (a tag, comment, processing instruction or
//    declaration, which the reader holds whole) is at most kMaxKmlMarkup
//    bytes; text and CDATA stream through the reader in pieces;
//  - a "&" that does not start one of XML's own references ("&amp;",
//    "&lt;", "&gt;", "&quot;", "&apos;", "&#N;", "&#xH;" of a character XML
//    allows) stands for itself ("&nbsp;" stays the text "&nbsp;");
//  - "<" in an attribute value and ">" after "]]" in text stand for themselves;
//  - white space before the first markup is left out.
class Lexer {
public:
    // Appends the mended text of in to out; false when markup passed the limit.
    bool lex(std::string_view in, std::string& out);
    // At the end: a reference cut off is taken as text.
    void end(std::string& out);

private:
    enum class State { text, lt, bang, tag, quoted, comment, pi, cdata, decl, ref };
    void reference_done(char terminator, std::string& out);
    // Back to text at the end of a piece of markup, which is measured.
    void markup_ended() {
        state_ = State::text;
        last_[0] = last_[1] = 0;
        if (emitted_ - markup_start_ > kMaxKmlMarkup) too_long_ = true;
    }
    bool in_markup() const {
        return state_ != State::text && state_ != State::cdata && !(state_ == State::ref && ref_from_ == State::text);
    }

    State state_ = State::text;
    State ref_from_ = State::text;  // the state a reference was met in
    char quote_ = 0;                // the quote of the value or declaration part
    int brackets_ = 0;              // of a document type's internal part
    std::string bang_;              // what follows "<!" until the kind is known
    std::string ref_;               // the reference after "&"
    char last_[2] = {0, 0};         // the two characters before, in the current state's terms
    bool started_ = false;          // anything but white space seen
    bool too_long_ = false;         // a piece of markup passed the limit
    std::uint64_t emitted_ = 0;
    std::uint64_t markup_start_ = 0;
};

bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '_' ||
           c == '.' || c == '-' || c == ':';
}

bool valid_reference(const std::string& r) {
    if (r == "amp" || r == "lt" || r == "gt" || r == "quot" || r == "apos") return true;
    if (r.size() < 2 || r[0] != '#') return false;
    const bool hex = r[1] == 'x';
    const std::size_t first = hex ? 2 : 1;
    if (r.size() == first || r.size() - first > 8) return false;
    std::uint32_t v = 0;
    for (std::size_t i = first; i < r.size(); ++i) {
        const char c = r[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        if (v > 0x10FFFF) return false;
    }
    return xml_char(v);
}

void Lexer::reference_done(char terminator, std::string& out) {
    if (terminator == ';' && valid_reference(ref_))
        out += '&';
    else
        out += "&amp;";
    out += ref_;
    if (terminator == ';') out += ';';
    emitted_ += ref_.size() + 6;
    ref_.clear();
    state_ = ref_from_;
}

void Lexer::end(std::string& out) {
    if (state_ == State::ref) reference_done(0, out);
}

bool Lexer::lex(std::string_view in, std::string& out) {
    const char* p = in.data();
    const char* const e = p + in.size();
    const auto emit = [&](const char* from, const char* to) {
        out.append(from, static_cast<std::size_t>(to - from));
        emitted_ += static_cast<std::uint64_t>(to - from);
    };
    const auto emit_char = [&](char c) {
        out += c;
        ++emitted_;
    };
    const auto remember = [this](char c) {
        last_[0] = last_[1];
        last_[1] = c;
    };
    while (p < e) {
        switch (state_) {
            case State::text: {
                if (!started_) {
                    while (p < e && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
                    if (p == e) break;
                    started_ = true;
                }
                const char* q = p;
                while (q < e && *q != '<' && *q != '&' && *q != '>') ++q;
                if (q - p >= 2) {
                    last_[0] = q[-2];
                    last_[1] = q[-1];
                } else if (q - p == 1) {
                    remember(q[-1]);
                }
                emit(p, q);
                p = q;
                if (p == e) break;
                const char c = *p++;
                if (c == '<') {
                    state_ = State::lt;
                    markup_start_ = emitted_;
                    emit_char('<');
                } else if (c == '&') {
                    state_ = State::ref;
                    ref_from_ = State::text;
                } else {  // '>'
                    if (last_[0] == ']' && last_[1] == ']') {
                        out += "&gt;";
                        emitted_ += 4;
                    } else {
                        emit_char('>');
                    }
                    remember('>');
                }
                break;
            }
            case State::lt: {
                const char c = *p++;
                emit_char(c);
                if (c == '!') {
                    state_ = State::bang;
                    bang_.clear();
                } else if (c == '?') {
                    state_ = State::pi;
                    last_[0] = last_[1] = 0;
                } else if (c == '>') {
                    markup_ended();
                } else {
                    state_ = State::tag;
                }
                break;
            }
            case State::bang: {
                const char c = *p++;
                emit_char(c);
                bang_ += c;
                if (bang_ == "--") {
                    state_ = State::comment;
                    last_[0] = last_[1] = 0;
                } else if (bang_ == "[CDATA[") {
                    state_ = State::cdata;
                    last_[0] = last_[1] = 0;
                } else if (std::string_view("--").substr(0, bang_.size()) != bang_ &&
                           std::string_view("[CDATA[").substr(0, bang_.size()) != bang_) {
                    state_ = State::decl;
                    quote_ = 0;
                    brackets_ = 0;
                    if (c == '>') markup_ended();
                    if (c == '[') brackets_ = 1;
                    if (c == '"' || c == '\'') quote_ = c;
                }
                break;
            }
            case State::tag: {
                const char* q = p;
                while (q < e && *q != '>' && *q != '"' && *q != '\'') ++q;
                emit(p, q);
                p = q;
                if (p == e) break;
                const char c = *p++;
                emit_char(c);
                if (c == '>') {
                    markup_ended();
                } else {
                    state_ = State::quoted;
                    quote_ = c;
                }
                break;
            }
            case State::quoted: {
                const char* q = p;
                while (q < e && *q != quote_ && *q != '<' && *q != '&') ++q;
                emit(p, q);
                p = q;
                if (p == e) break;
                const char c = *p++;
                if (c == '<') {
                    out += "&lt;";
                    emitted_ += 4;
                } else if (c == '&') {
                    state_ = State::ref;
                    ref_from_ = State::quoted;
                } else {
                    emit_char(c);
                    state_ = State::tag;
                }
                break;
            }
            case State::ref: {
                const char c = *p;
                if (c == ';') {
                    ++p;
                    reference_done(';', out);
                } else if (name_char(c) && ref_.size() < 32) {
                    ++p;
                    ref_ += c;
                } else {
                    reference_done(0, out);  // the character is looked at again in its own state
                }
                break;
            }
            case State::comment:
            case State::pi:
            case State::cdata: {
                // Ends at "-->", "?>" or "]]>".
                const char* q = p;
                while (q < e && *q != '>') ++q;
                if (q - p >= 2) {
                    last_[0] = q[-2];
                    last_[1] = q[-1];
                } else if (q - p == 1) {
                    remember(q[-1]);
                }
                emit(p, q);
                p = q;
                if (p == e) break;
                ++p;
                emit_char('>');
                const bool closes = state_ == State::comment ? last_[0] == '-' && last_[1] == '-'
                                    : state_ == State::pi    ? last_[1] == '?'
                                                             : last_[0] == ']' && last_[1] == ']';
                remember('>');
                if (closes) {
                    if (state_ == State::cdata) {
                        state_ = State::text;
                        last_[0] = last_[1] = 0;
                    } else {
                        markup_ended();
                    }
                }
                break;
            }
            case State::decl: {
                const char c = *p++;
                emit_char(c);
                if (quote_) {
                    if (c == quote_) quote_ = 0;
                } else if (c == '"' || c == '\'') {
                    quote_ = c;
                } else if (c == '[') {
                    ++brackets_;
                } else if (c == ']') {
                    if (brackets_ > 0) --brackets_;
                } else if (c == '>' && brackets_ == 0) {
                    markup_ended();
                }
                break;
            }
        }
    }
    if (in_markup() && emitted_ - markup_start_ > kMaxKmlMarkup) too_long_ = true;
    return !too_long_;
}

// ---- the document ----------------------------------------------------------------------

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
};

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
        default: return Name::other;
    }
}

// What an open element is to the reading.
enum class Role : std::uint8_t {
    none,
    root,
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

    void start() {
        value.clear();
        run.clear();
        done = too_long = run_has_text = run_cdata = false;
    }
    // False when the text passed a limit that refuses the document.
    bool text(const char* s, std::size_t n) {
        if (done) return true;
        if (skip_leading_space && run.empty()) {
            while (n > 0 && (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')) {
                ++s;
                --n;
            }
        }
        if (!run_has_text)
            for (std::size_t i = 0; i < n && !run_has_text; ++i)
                run_has_text = !(s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n');
        if (run.size() + n > limit) {
            too_long = true;
            n = run.size() < limit ? limit - run.size() : 0;
            run.append(s, n);
            return limit != kMaxKmlText;
        }
        run.append(s, n);
        return true;
    }
    void boundary() {
        if (!done && (run_cdata || run_has_text)) {
            value.swap(run);
            done = true;
        }
        run.clear();
        run_has_text = false;
        run_cdata = false;
    }
};

// One Placemark being read.
struct Placemark {
    bool style_seen = false, icon_style_seen = false, icon_seen = false;
    bool href_seen = false, x_seen = false, y_seen = false, w_seen = false, h_seen = false;
    bool coordinates_seen = false;  // in the Point being read
    bool has_line = false;
    std::string style_id;
    std::string name, description;
    Capture href, x, y, w, h;
    GPSPoint position;

    void start() {
        *this = Placemark();
        for (Capture* c : {&x, &y, &w, &h}) c->limit = 64;
    }
};

int integer_of(const Capture& c) {
    if (c.too_long) return 0;
    const std::wstring text = util::wide_from_utf8(c.value);
    int value = 0;
    const wchar_t* first = text.c_str();
    return liba::parse_int_wide(value, first, first + text.size()) ? value : 0;
}

// The icon of a mark: the icon named in the Style id when it agrees with the
// palette cell, else the table's row of the palette cell.
IconId icon_of(const Placemark& p) {
    const std::wstring address = util::wide_from_utf8(p.href.value);
    const int x = integer_of(p.x), y = integer_of(p.y), w = integer_of(p.w), h = integer_of(p.h);
    const std::wstring id = util::wide_from_utf8(p.style_id);
    const std::size_t dot = id.rfind(L'.');
    if (dot != std::wstring::npos) {
        IconId named = IconTable::find_by_name(id.substr(0, dot));
        std::wstring a;
        int nx, ny, nw, nh;
        if (named.type == 1 && IconTable::find_by_id(named, a, nx, ny, nw, nh) && a == address && nx == x && ny == y &&
            nw == w && nh == h)
            return named;
    }
    return IconTable::find_by_palette(address, x, y, w, h);
}

// The icons of the marks read so far by what decides them: a file of many
// marks names few icons.
class IconCache {
public:
    const IconId& icon_of(const Placemark& p) {
        key_.clear();
        const std::size_t dot = p.style_id.rfind('.');
        if (dot != std::string::npos) key_.append(p.style_id, 0, dot);
        for (const Capture* c : {&p.href, &p.x, &p.y, &p.w, &p.h}) {
            key_ += '\0';
            key_ += c->too_long ? "\x01" : c->value;
        }
        const auto found = icons_.find(key_);
        if (found != icons_.end()) return found->second;
        if (icons_.size() >= 1024) icons_.clear();
        return icons_.emplace(key_, kml_read::icon_of(p)).first->second;
    }

private:
    std::string key_;
    std::unordered_map<std::string, IconId> icons_;
};

}  // namespace kml_read

struct KmlReader::State {
    using Capture = kml_read::Capture;
    using Expat = kml_read::Expat;
    using Name = kml_read::Name;
    using Role = kml_read::Role;
    using Placemark = kml_read::Placemark;

    const Expat* expat = nullptr;
    XML_Parser parser = nullptr;
    kml_read::Decoder decoder;
    kml_read::Lexer lexer;
    std::string decoded, lexed;

    // The marks read so far (handed out once the document is whole).
    std::vector<Mark> marks;
    int tracks = 0;
    std::wstring error;
    bool failed = false;
    bool ended = false;  // the root element closed: the rest is not read
    bool document_seen = false;

    std::vector<Role> open;  // the roles of the open elements
    Placemark placemark;
    Capture text;  // name, description or coordinates being read
    Capture* capture = nullptr;
    kml_read::IconCache icons;
    std::wstring coordinates;
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
    };
    std::unordered_set<std::string, NameHash, std::equal_to<>> names;
    std::size_t name_bytes = 0;
    bool in_cdata = false;

    void refuse(const std::wstring& why) {
        if (!failed) error = why;
        failed = true;
        if (parser) expat->StopParser(parser, XML_FALSE);
    }

    // Counts a name not among those read; false past the limits. Most
    // elements repeat a name already counted: looked up without a copy.
    bool note_name(const char* s) {
        const std::string_view name(s);
        if (names.find(name) != names.end()) return true;
        if (names.size() >= kMaxKmlNames || name_bytes + name.size() > kMaxKmlNameBytes) return false;
        names.emplace(name);
        name_bytes += name.size();
        return true;
    }

    Capture* capture_of(Role r) {
        switch (r) {
            case Role::name:
            case Role::description:
            case Role::coordinates: return &text;
            case Role::href: return &placemark.href;
            case Role::x: return &placemark.x;
            case Role::y: return &placemark.y;
            case Role::w: return &placemark.w;
            case Role::h: return &placemark.h;
            default: return nullptr;
        }
    }

    Role child_role(Role parent, Name n, const char** atts) {
        Placemark& p = placemark;
        switch (parent) {
            case Role::root:
                if (n == Name::document && !document_seen) {
                    // kml's Document holds the Placemarks: those before it
                    // straight under kml are not read.
                    document_seen = true;
                    marks.clear();
                    tracks = 0;
                    return Role::document;
                }
                if (n == Name::placemark && !document_seen) {
                    p.start();
                    return Role::placemark;
                }
                return Role::none;
            case Role::document:
                if (n != Name::placemark) return Role::none;
                p.start();
                return Role::placemark;
            case Role::placemark:
                switch (n) {
                    case Name::name: return Role::name;
                    case Name::description: return Role::description;
                    case Name::point: p.coordinates_seen = false; return Role::point;
                    case Name::line_string: p.has_line = true; return Role::none;
                    case Name::style:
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

    void start(const char* name, const char** atts) {
        if (open.size() >= static_cast<std::size_t>(kMaxKmlDepth)) {
            refuse(L"elements nested more than " + std::to_wstring(kMaxKmlDepth) + L" deep");
            return;
        }
        const Name n = kml_read::name_of(name);
        bool names_ok = n != Name::other || note_name(name);
        for (const char** a = atts; *a && names_ok; a += 2)
            if (std::strcmp(a[0], "id") != 0 && std::strcmp(a[0], "xmlns") != 0) names_ok = note_name(a[0]);
        if (!names_ok) {
            refuse(L"more than " + std::to_wstring(kMaxKmlNames) + L" distinct names or " +
                   std::to_wstring(kMaxKmlNameBytes) + L" bytes of them");
            return;
        }
        if (capture) capture->boundary();  // a child ends the text before it
        Role r;
        if (open.empty()) {
            if (n != Name::kml) {
                refuse(L"not KML: its root element is '" + kml_clean_text(util::wide_from_utf8(name)) + L"'");
                return;
            }
            r = Role::root;
        } else {
            r = child_role(open.back(), n, atts);
        }
        open.push_back(r);
        capture = capture_of(r);
        if (capture) {
            capture->start();
            capture->limit = r == Role::coordinates                                           ? 4096
                             : (r == Role::x || r == Role::y || r == Role::w || r == Role::h) ? 64
                                                                                              : kMaxKmlText;
            capture->skip_leading_space = r == Role::coordinates;
        }
    }

    void end() {
        if (open.empty()) return;
        const Role r = open.back();
        open.pop_back();
        if (capture) capture->boundary();
        Placemark& p = placemark;
        switch (r) {
            case Role::name: p.name.swap(text.value); break;
            case Role::description: p.description.swap(text.value); break;
            case Role::coordinates:
                coordinates.clear();
                util::append_wide_from_utf8(coordinates, text.value);
                parse_coordinates(coordinates, p.position);
                break;
            case Role::placemark:
                if (p.icon_seen) {
                    Mark m;
                    m.global = true;
                    m.invariable = false;
                    m.icon = icons.icon_of(p);
                    m.name = util::wide_from_utf8(p.name);
                    m.comment = util::wide_from_utf8(p.description);
                    m.position = p.position;
                    marks.push_back(std::move(m));
                } else if (p.has_line) {
                    ++tracks;
                }
                break;
            case Role::root:
                ended = true;
                expat->StopParser(parser, XML_FALSE);
                break;
            default: break;
        }
        capture = open.empty() ? nullptr : capture_of(open.back());
    }

    void characters(const char* s, int n) {
        if (capture && !capture->text(s, static_cast<std::size_t>(n)))
            refuse(L"a text of more than " + std::to_wstring(kMaxKmlText) + L" bytes");
    }

    void boundary() {
        if (capture) capture->boundary();
    }

    static void XMLCALL on_start(void* s, const XML_Char* name, const XML_Char** atts) {
        static_cast<State*>(s)->start(name, atts);
    }
    static void XMLCALL on_end(void* s, const XML_Char*) { static_cast<State*>(s)->end(); }
    static void XMLCALL on_characters(void* s, const XML_Char* text, int n) {
        static_cast<State*>(s)->characters(text, n);
    }
    static void XMLCALL on_comment(void* s, const XML_Char*) { static_cast<State*>(s)->boundary(); }
    static void XMLCALL on_pi(void* s, const XML_Char*, const XML_Char*) { static_cast<State*>(s)->boundary(); }
    static void XMLCALL on_cdata_start(void* s) {
        State* st = static_cast<State*>(s);
        st->boundary();
        if (st->capture) st->capture->run_cdata = true;
    }
    static void XMLCALL on_cdata_end(void* s) { static_cast<State*>(s)->boundary(); }
    static void XMLCALL on_doctype(void* s, const XML_Char*, const XML_Char*, const XML_Char*, int internal) {
        // Declarations are where entities would be defined: none is read.
        if (internal) static_cast<State*>(s)->refuse(L"a document type with declarations is not read");
    }
    static void XMLCALL on_entity(void* s, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                                  const XML_Char*, const XML_Char*) {
        static_cast<State*>(s)->refuse(L"entity declarations are not read");
    }

    // Hands the lexed text to expat.
    bool parse(bool final) {
        if (failed) return false;
        if (ended) return true;
        const XML_Status status = expat->Parse(parser, lexed.data(), static_cast<int>(lexed.size()), final);
        lexed.clear();
        if (ended && !failed) return true;
        if (status != XML_STATUS_OK && !failed) {
            const XML_Error code = expat->GetErrorCode(parser);
            failed = true;
            error = L"not well-formed XML (" + liba::to_wide(expat->ErrorString(code)) + L" at line " +
                    std::to_wstring(static_cast<unsigned long long>(expat->GetCurrentLineNumber(parser))) + L")";
        }
        return !failed;
    }
};

KmlReader::KmlReader() : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.expat = kml_read::open_expat();
    if (!s.expat) {
        s.failed = true;
        s.error = L"the XML reader could not be loaded";
        return;
    }
    // Everything reaches expat as UTF-8, whatever the declaration says.
    s.parser = s.expat->ParserCreate("UTF-8");
    if (!s.parser) {
        s.failed = true;
        s.error = L"the XML reader could not start";
        return;
    }
    s.expat->SetUserData(s.parser, &s);
    s.expat->SetElementHandler(s.parser, State::on_start, State::on_end);
    s.expat->SetCharacterDataHandler(s.parser, State::on_characters);
    s.expat->SetCommentHandler(s.parser, State::on_comment);
    s.expat->SetProcessingInstructionHandler(s.parser, State::on_pi);
    s.expat->SetCdataSectionHandler(s.parser, State::on_cdata_start, State::on_cdata_end);
    s.expat->SetStartDoctypeDeclHandler(s.parser, State::on_doctype);
    s.expat->SetEntityDeclHandler(s.parser, State::on_entity);
}

KmlReader::~KmlReader() {
    if (state_->parser) state_->expat->ParserFree(state_->parser);
}

bool KmlReader::add(const char* data, std::size_t n) {
    State& s = *state_;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    // In pieces of at most 64 KiB, so what is lexed at once stays small.
    constexpr std::size_t kPiece = std::size_t{1} << 16;
    while (n > 0 && !s.failed && !s.ended) {
        const std::size_t k = n < kPiece ? n : kPiece;
        s.decoded.clear();
        s.decoder.decode(p, k, false, s.decoded);
        if (!s.lexer.lex(s.decoded, s.lexed)) {
            s.refuse(L"markup of more than " + std::to_wstring(kMaxKmlMarkup) + L" bytes");
            break;
        }
        s.parse(false);
        p += k;
        n -= k;
    }
    return !s.failed;
}

bool KmlReader::finish() {
    State& s = *state_;
    if (s.failed) return false;
    if (!s.ended) {
        s.decoded.clear();
        s.decoder.decode(nullptr, 0, true, s.decoded);
        if (!s.lexer.lex(s.decoded, s.lexed)) {
            s.refuse(L"markup of more than " + std::to_wstring(kMaxKmlMarkup) + L" bytes");
            return false;
        }
        s.lexer.end(s.lexed);
        if (!s.parse(true) || !s.ended) return false;
    }
    return true;
}

std::vector<Mark>& KmlReader::marks() { return state_->marks; }

int KmlReader::tracks() const { return state_->tracks; }

const std::wstring& KmlReader::error() const { return state_->error; }

bool kml_reader_available() { return kml_read::open_expat() != nullptr; }

}  // namespace gps
