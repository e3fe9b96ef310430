/*
 * Turns a line-based skin text into a SkinSource, prints a SkinSource back as text, packs it into
 * a binary property file, rebuilds a SkinSource from a loaded SkinData, and writes entries into a
 * stored (uncompressed) zip archive. Parsing runs tokenize and then SourceParser, which builds
 * nested sections and waits until the whole picture table is known before resolving picture names.
 * Printing and packing both sort sections with section_less and properties with property_less, and
 * reading sorts the same way, so text to file to text keeps one canonical order. The packer and
 * the zip writer share the little-endian Writer buffer.
 */
#include "skinner/skinfile/skin_source.h"
#include "util/hex.h"
#include "util/utf.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <zlib.h>

namespace skinner {

// ---- tokens -----------------------------------------------------------------

namespace {

// One lexical token of a line; quoted records whether it was written in double quotes, so a quoted
// "end" or "@1" is taken literally rather than as a keyword or an index.
struct Token {
    std::string text;  // UTF-8, escapes resolved (except \u, kept in units)
    std::u16string units;
    bool quoted = false;
};

// Words that are printed in quotes when they appear as a name, key or value, so printed text never
// holds a bare token that reads as a statement word.
const char* const kKeywords[] = {"end",  "auto",    "control", "form", "kind",
                                 "skin", "variant", "picture", "font", "image"};

// Widens each ASCII keyword byte to one unit before comparing, so only an exact, case-sensitive
// match counts.
bool is_keyword(const std::u16string& s) {
    for (const char* k : kKeywords) {
        std::u16string u;
        for (const char* c = k; *c; ++c) u.push_back(static_cast<char16_t>(*c));
        if (u == s) return true;
    }
    return false;
}

// Splits one line. '#' at the start of a token begins a comment.
bool tokenize(const std::string& line, std::vector<Token>& out, std::string& error) {
    // Walks the line once: skip blanks, stop at the end or at a '#' that starts a token, then read
    // one quoted or bare token. A '#' inside a token, as in a#b, stays part of it. On the first
    // problem it returns false with error set and out partly filled.
    out.clear();
    std::size_t i = 0, n = line.size();
    while (true) {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= n || line[i] == '#') return true;
        Token t;
        // A closing quote ends the token without needing a blank after it, so "a"b yields two
        // tokens, a and b.
        if (line[i] == '"') {
            t.quoted = true;
            ++i;
            std::string chunk;
            auto flush = [&]() -> bool {
                std::u16string u;
                if (!util::utf16_from_utf8(chunk, u)) return false;
                t.units += u;
                chunk.clear();
                return true;
            };
            bool closed = false;
            while (i < n) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    chunk.push_back(c);
                    continue;
                }
                // A backslash must be followed by an escape character on the same line; the caller
                // splits lines on '\n', so a line never contains the newline itself.
                if (i >= n) {
                    error = "backslash at the end of the line";
                    return false;
                }
                char e = line[i++];
                switch (e) {
                    case '\\': chunk.push_back('\\'); break;
                    case '"': chunk.push_back('"'); break;
                    case 'n': chunk.push_back('\n'); break;
                    case 't': chunk.push_back('\t'); break;
                    case 'r': chunk.push_back('\r'); break;
                    case 'u': {
                        // Exactly four hex digits are required; too few remaining characters or
                        // any non-hex digit fails. The value 0..0xFFFF is stored as one unit with
                        // no surrogate check.
                        if (i + 4 > n) {
                            error = "short \\u escape";
                            return false;
                        }
                        int v = 0;
                        for (int k = 0; k < 4; ++k) {
                            int h = util::hex_digit_value(static_cast<unsigned char>(line[i + k]));
                            if (h < 0) {
                                error = "bad \\u escape";
                                return false;
                            }
                            v = v * 16 + h;
                        }
                        i += 4;
                        if (!flush()) {
                            error = "invalid UTF-8";
                            return false;
                        }
                        t.units.push_back(static_cast<char16_t>(v));
                        break;
                    }
                    default: error = std::string("unknown escape \\") + e; return false;
                }
            }
            if (!closed) {
                error = "unterminated quoted text";
                return false;
            }
            if (!flush()) {
                error = "invalid UTF-8";
                return false;
            }
        } else {
            // A bare token runs to the next space, tab or carriage return; quotes and backslashes
            // inside it are ordinary characters.
            std::string chunk;
            while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') chunk.push_back(line[i++]);
            if (!util::utf16_from_utf8(chunk, t.units)) {
                error = "invalid UTF-8";
                return false;
            }
        }
        t.text = util::utf8_from_utf16(t.units);
        out.push_back(std::move(t));
    }
}

// Accepts an optional sign followed by at least one decimal digit and nothing else. Leading zeros
// are allowed, so "+007" gives 7. On failure v is left unchanged.
bool parse_long(const std::string& s, long long lo, long long hi, long long& v) {
    if (s.empty()) return false;
    std::size_t i = 0;
    bool neg = false;
    if (s[0] == '-' || s[0] == '+') {
        neg = s[0] == '-';
        i = 1;
    }
    if (i >= s.size()) return false;
    long long r = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        r = r * 10 + (s[i] - '0');
        // Stops once the magnitude passes 2^40, far above any range a caller asks for, so a long
        // run of digits can never overflow the accumulator.
        if (r > 1LL << 40) return false;
    }
    if (neg) r = -r;
    // Both ends of the range are inclusive: "-1" with lo 0 fails, and "255" with hi 255 succeeds.
    if (r < lo || r > hi) return false;
    v = r;
    return true;
}

// Every message is prefixed as "line N: ", where N is the 1-based line count kept by the parser.
std::string line_msg(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

const RecordKind kKinds[] = {RecordKind::Integer, RecordKind::Point, RecordKind::String,
                             RecordKind::Picture, RecordKind::Color, RecordKind::Font};

// Matches the names returned by record_kind_name for the six kinds and also takes "colour" as
// Color. The printer always writes record_kind_name, so the alias does not survive a round trip.
bool kind_from_name(const std::string& s, RecordKind& k) {
    for (RecordKind kind : kKinds)
        if (s == record_kind_name(kind)) {
            k = kind;
            return true;
        }
    if (s == "colour") {
        k = RecordKind::Color;
        return true;
    }
    return false;
}

// Auto-control kinds that are recognized without a warning; other kinds are still kept.
const char* const kAutoKinds[] = {"Auto.Button", "Auto.Frame", "Auto.Picture", "Auto.Panel"};

}  // namespace

// ---- parsing ----------------------------------------------------------------

namespace {

// Reads the text form line by line into a SkinSource.
class SourceParser {
public:
    // The parser writes straight into out and appends messages to the two vectors. parse_line is
    // called once per line in order, and finish once at the end.
    SourceParser(SkinSource& out, std::vector<std::string>& errors, std::vector<std::string>& warnings)
        : out_(out), errors_(errors), warnings_(warnings) {}

    void parse_line(const std::string& line);
    // The checks of the whole text, then the picture references.
    void finish();

private:
    // Picture references are resolved at the end, when the whole picture
    // table is known; they are found again by their place in the tree.
    struct PendingRef {
        // True when the outermost open section was a kind rather than a form.
        bool kind_section;
        std::size_t top;  // index in forms/kinds
        long control;     // -1 = the form itself
        // The index the property will take in its section. It is taken before the property is
        // appended, so it equals the section's property count at that moment.
        std::size_t prop;
        std::u16string name;
        bool quoted;
        int line;
    };

    void err(const std::string& m) { errors_.push_back(line_msg(line_no_, m)); }
    // skin, variant, picture, font, image, form, kind: outside any section.
    void top_statement(const std::vector<Token>& t);
    void skin_statement(const std::vector<Token>& t);
    // control, auto, or a property: inside a form, kind or control.
    void section_statement(const std::vector<Token>& t);
    // The values of a property of the kind p.kind; false (with its error) when they do not fit.
    bool property_values(const std::vector<Token>& t, SkinProperty& p);
    bool picture_values(const std::vector<Token>& t, SkinProperty& p);
    void resolve_pictures();

    SkinSource& out_;
    std::vector<std::string>& errors_;
    std::vector<std::string>& warnings_;
    // Pointers into out_.forms, out_.kinds or a form's controls. They stay valid because each
    // vector only grows while nothing inside it is open: a form or kind is added only when the
    // stack is empty, and a control only when the stack holds just its form.
    std::vector<SkinSection*> stack_;  // open sections
    // Set by the first skin statement, even a malformed one, so a repeated statement is still
    // reported.
    bool have_skin_ = false;
    int line_no_ = 0;
    std::vector<PendingRef> pending_;
};

void SourceParser::parse_line(const std::string& line) {
    ++line_no_;
    std::vector<Token> t;
    std::string terr;
    if (!tokenize(line, t, terr)) {
        err(terr);
        return;
    }
    if (t.empty()) return;
    // Only a bare, single-word "end" closes the innermost section; a quoted "end", or "end"
    // followed by more tokens, goes on as an ordinary statement.
    if (!t[0].quoted && t[0].text == "end" && t.size() == 1) {
        if (stack_.empty())
            err("'end' without an open section");
        else
            stack_.pop_back();
        return;
    }
    if (stack_.empty())
        top_statement(t);
    else
        section_statement(t);
}

void SourceParser::skin_statement(const std::vector<Token>& t) {
    // skin NAME [devices TEXT]
    const std::size_t n = t.size();
    if (have_skin_) err("second 'skin' statement");
    have_skin_ = true;
    // The accepted shapes are exactly two tokens, or four tokens with the unquoted word devices
    // third. Any other shape reports an error and leaves name and devices unchanged.
    if (n != 2 && !(n == 4 && !t[2].quoted && t[2].text == "devices")) {
        err("expected: skin NAME [devices LETTERS]");
        return;
    }
    out_.name = t[1].units;
    if (n == 4) out_.devices = t[3].units;
    // Limits are counted in UTF-16 units, the same units the packer copies into fixed header
    // slots; these errors do not stop the values from being stored.
    if (out_.name.size() > 31) err("skin name longer than 31 units");
    if (out_.devices.size() > 31) err("devices text longer than 31 units");
    for (char16_t c : out_.name + out_.devices)
        if (c == 0) err("zero unit inside the skin name or devices");
}

void SourceParser::top_statement(const std::vector<Token>& t) {
    const std::string& w = t[0].quoted ? std::string() : t[0].text;
    const std::size_t n = t.size();
    if (w == "skin") {
        skin_statement(t);
    } else if (w == "variant") {
        long long a, b;
        if (n != 3 || !parse_long(t[1].text, INT32_MIN, INT32_MAX, a) ||
            !parse_long(t[2].text, INT32_MIN, INT32_MAX, b)) {
            err("expected: variant WIDTH HEIGHT");
            return;
        }
        // Variants beyond kScreenVariantCount are reported and dropped; the earlier ones stay.
        if (out_.variants.size() >= kScreenVariantCount)
            err("more than 32 variants");
        else
            out_.variants.push_back(ScreenVariant{static_cast<int32_t>(a), static_cast<int32_t>(b)});
    } else if (w == "picture") {
        if (n != 2) {
            err("expected: picture NAME");
            return;
        }
        out_.pictures.push_back(t[1].units);
    } else if (w == "font") {
        if (n != 2) {
            err("expected: font \"DESCRIPTION\"");
            return;
        }
        out_.fonts.push_back(t[1].units);
    } else if (w == "image") {
        // Image statements are kept as raw token texts with their line number; nothing here checks
        // their contents.
        SkinImageStatement s;
        for (std::size_t i = 1; i < n; ++i) s.tokens.push_back(t[i].text);
        s.line = line_no_;
        out_.images.push_back(std::move(s));
    } else if ((w == "form" || w == "kind") && n == 2) {
        SkinSection s;
        s.name = t[1].units;
        s.line = line_no_;
        // The new section is pushed before its address is taken, so the stack pointer refers to
        // the element in its final place.
        auto& list = w == "form" ? out_.forms : out_.kinds;
        list.push_back(std::move(s));
        stack_.push_back(&list.back());
    } else {
        err("unknown statement '" + t[0].text + "'");
    }
}

void SourceParser::section_statement(const std::vector<Token>& t) {
    const std::string& w = t[0].quoted ? std::string() : t[0].text;
    const std::size_t n = t.size();
    SkinSection* sec = stack_.back();
    // Controls and auto-controls are allowed only directly inside a form: the stack must hold one
    // section, and that section must be the form added last. Inside a kind or inside a control,
    // in_form is false.
    const bool in_form = stack_.size() == 1 && !out_.forms.empty() && sec == &out_.forms.back();
    // With a token count other than two, "control" is read as an ordinary property key, as in
    // control int 5; "auto" falls through the same way unless it has three tokens.
    if (w == "control" && n == 2) {
        if (!in_form) {
            err("'control' outside a form");
            return;
        }
        SkinSection s;
        s.name = t[1].units;
        s.line = line_no_;
        sec->controls.push_back(std::move(s));
        stack_.push_back(&sec->controls.back());
        return;
    }
    if (w == "auto" && n == 3) {
        if (!in_form) {
            err("'auto' outside a form");
            return;
        }
        bool known = false;
        for (const char* k : kAutoKinds)
            if (t[2].text == k) known = true;
        // An unknown kind only adds a warning; the pair is stored either way.
        if (!known) warnings_.push_back(line_msg(line_no_, "unknown auto-control kind '" + t[2].text + "'"));
        sec->autos.emplace_back(t[1].units, t[2].units);
        return;
    }
    // KEY TYPE VALUES...
    RecordKind kind;
    // Every property line needs at least a key, an unquoted type and one value; the exact number
    // of values is checked for each kind below.
    if (n < 3 || t[1].quoted || !kind_from_name(t[1].text, kind)) {
        err("expected: KEY TYPE VALUE...");
        return;
    }
    SkinProperty p;
    p.key = t[0].units;
    p.kind = kind;
    p.line = line_no_;
    if (property_values(t, p)) sec->properties.push_back(std::move(p));
}

// On success fills the value fields of p for its kind and returns true. On failure it records one
// error and the caller drops the property. v holds the parsed numbers before they are narrowed.
bool SourceParser::property_values(const std::vector<Token>& t, SkinProperty& p) {
    const std::size_t n = t.size();
    long long v[8];
    bool ok = true;
    switch (p.kind) {
        case RecordKind::Integer:
            ok = n == 3 && parse_long(t[2].text, INT32_MIN, INT32_MAX, v[0]);
            if (ok)
                p.value = static_cast<int32_t>(v[0]);
            else
                err("int: expected one 32-bit integer");
            break;
        case RecordKind::Point:
            ok = n == 4 && parse_long(t[2].text, INT16_MIN, INT16_MAX, v[0]) &&
                 parse_long(t[3].text, INT16_MIN, INT16_MAX, v[1]);
            if (ok) {
                p.x = static_cast<int16_t>(v[0]);
                p.y = static_cast<int16_t>(v[1]);
            } else {
                err("point: expected two integers -32768..32767");
            }
            break;
        case RecordKind::String:
            ok = n == 3;
            if (ok)
                p.text = t[2].units;
            else
                err("string: expected one text (quote it when it holds spaces)");
            // Zero units are rejected because the packed pool stores texts zero-terminated, so a
            // zero inside would cut the text short when it is read back.
            for (char16_t c : p.text)
                if (c == 0) {
                    ok = false;
                    err("string: zero unit inside the text");
                    break;
                }
            break;
        // Four numbers, each 0..255, are required; parsing stops at the first bad one.
        case RecordKind::Color:
            ok = n == 6;
            for (int i = 0; ok && i < 4; ++i) ok = parse_long(t[2 + i].text, 0, 255, v[i]);
            if (ok)
                for (int i = 0; i < 4; ++i) p.color[i] = static_cast<uint8_t>(v[i]);
            else
                err("color: expected red green blue fourth, each 0..255");
            break;
        // Only a non-negative index is checked here; whether it lies inside the font table is
        // checked when packing.
        case RecordKind::Font:
            ok = n == 3 && parse_long(t[2].text, 0, INT32_MAX, v[0]);
            if (ok)
                p.value = static_cast<int32_t>(v[0]);
            else
                err("font: expected a font index");
            break;
        case RecordKind::Picture: ok = picture_values(t, p); break;
    }
    return ok;
}

// Expects exactly twelve tokens: key, type, picture reference, eight coordinates and a flag. tile
// stores 0, stretch stores 1, and a plain number 0..255 is also accepted. The reference is not
// resolved yet; a PendingRef remembers where the property will sit.
bool SourceParser::picture_values(const std::vector<Token>& t, SkinProperty& p) {
    long long v[8];
    bool ok = t.size() == 12;
    for (int i = 0; ok && i < 8; ++i) ok = parse_long(t[3 + i].text, 0, 65535, v[i]);
    long long flag = 0;
    if (ok) {
        const std::string& f = t[11].text;
        if (f == "stretch")
            flag = 1;
        else if (f == "tile")
            flag = 0;
        else
            ok = parse_long(f, 0, 255, flag);
    }
    if (!ok) {
        err("picture: expected NAME x0 y0 x1 y1 x2 y2 x3 y3 stretch|tile, coordinates 0..65535");
        return false;
    }
    for (int i = 0; i < 8; ++i) p.corners[i] = static_cast<uint16_t>(v[i]);
    p.flag = static_cast<uint8_t>(flag);
    PendingRef r;
    // Properties occur only inside an open section, so stack_ is not empty here. Comparing its
    // bottom entry with the last kind tells which list the outer section came from.
    r.kind_section = !out_.kinds.empty() && stack_.front() == &out_.kinds.back();
    r.top = (r.kind_section ? out_.kinds.size() : out_.forms.size()) - 1;
    // With two open sections, the inner one is the control added last to the outer form, so its
    // index is that form's control count minus one.
    r.control = stack_.size() == 2 ? static_cast<long>(stack_.front()->controls.size()) - 1 : -1;
    r.prop = stack_.back()->properties.size();
    r.name = t[2].units;
    r.quoted = t[2].quoted;  // a quoted name is never an index
    r.line = line_no_;
    pending_.push_back(std::move(r));
    return true;
}

// Only the opening line of the innermost unclosed section is named, even when several sections are
// open.
void SourceParser::finish() {
    if (!stack_.empty())
        errors_.push_back(
            line_msg(line_no_, "missing 'end' for section opened at line " + std::to_string(stack_.back()->line)));
    if (!have_skin_) errors_.push_back("line 1: missing 'skin NAME' statement");
    // Runs after all lines, so a picture may be declared below a property that uses it.
    resolve_pictures();
}

// A picture reference is a name of the table, or @INDEX.
void SourceParser::resolve_pictures() {
    for (const PendingRef& r : pending_) {
        SkinSection& top = r.kind_section ? out_.kinds[r.top] : out_.forms[r.top];
        SkinSection& s = r.control < 0 ? top : top.controls[static_cast<std::size_t>(r.control)];
        // Skips a reference whose property was never appended, which keeps the index lookup in
        // bounds.
        if (r.prop >= s.properties.size()) continue;
        SkinProperty& p = s.properties[r.prop];
        const std::u16string& name = r.name;
        long long index = -1;
        // An unquoted name of the form @N, with N a decimal 0..INT32_MAX, selects the table entry
        // by position. A malformed tail gives -2, which is reported as unknown. A lone "@" is
        // looked up by name.
        if (!r.quoted && name.size() > 1 && name[0] == u'@') {
            if (!parse_long(util::utf8_from_utf16(name.substr(1)), 0, INT32_MAX, index)) index = -2;
        } else {
            // When the table holds duplicate names, the first match wins.
            for (std::size_t i = 0; i < out_.pictures.size(); ++i)
                if (out_.pictures[i] == name) {
                    index = static_cast<long long>(i);
                    break;
                }
        }
        // Example: with three pictures, "@3" fails the size test and is reported as unknown. An
        // index above 255 is rejected because the packed record keeps the picture in one byte.
        if (index < 0 || static_cast<std::size_t>(index) >= out_.pictures.size())
            errors_.push_back(line_msg(r.line, "unknown picture '" + util::utf8_from_utf16(name) + "'"));
        else if (index > 255)
            errors_.push_back(line_msg(r.line, "picture '" + util::utf8_from_utf16(name) + "' has an index above 255"));
        else
            p.picture = static_cast<uint32_t>(index);
    }
}

}  // namespace

// Returns true only when errors is empty after parsing, so any message already in errors on entry
// also makes it return false. out is reset first and keeps whatever was parsed, even on failure.
bool parse_skin_source(const std::string& text, SkinSource& out, std::vector<std::string>& errors,
                       std::vector<std::string>& warnings) {
    out = SkinSource{};
    SourceParser parser(out, errors, warnings);
    std::size_t pos = 0;
    // Using <= yields a final, possibly empty, line after a trailing newline, and one empty line
    // for empty text. Empty lines produce no tokens, so only the line count changes.
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        parser.parse_line(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    parser.finish();
    return errors.empty();
}

// ---- printing ---------------------------------------------------------------

namespace {

// Quotes are needed for any text that tokenize would not read back unchanged as one bare token:
// empty text, keywords, blanks and control units, DEL, the quote, backslash and '#', any
// surrogate, and a leading '@' that would read as an index.
bool needs_quotes(const std::u16string& s) {
    if (s.empty() || is_keyword(s)) return true;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c <= 0x20 || c == 0x7F || c == u'"' || c == u'\\' || c == u'#') return true;
        if (util::is_high_surrogate(c) || util::is_low_surrogate(c)) return true;
        if (i == 0 && c == u'@') return true;
    }
    return false;
}

std::string quote(const std::u16string& s) {
    if (!needs_quotes(s)) return util::utf8_from_utf16(s);
    std::string out = "\"";
    static const char* hex = "0123456789ABCDEF";
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c == u'"')
            out += "\\\"";
        else if (c == u'\\')
            out += "\\\\";
        else if (c == u'\n')
            out += "\\n";
        else if (c == u'\t')
            out += "\\t";
        else if (c == u'\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7F ||
                 ((util::is_high_surrogate(c) || util::is_low_surrogate(c)) &&
                  !(util::is_high_surrogate(c) && i + 1 < s.size() && util::is_low_surrogate(s[i + 1])))) {
            out += "\\u";
            for (int k = 3; k >= 0; --k) out.push_back(hex[(c >> (4 * k)) & 0xF]);
        } else if (util::is_high_surrogate(c)) {
            // A high surrogate followed by a low one is converted as a pair into one four-byte
            // UTF-8 character, and the low unit is skipped.
            out += util::utf8_from_utf16(s.substr(i, 2));
            ++i;
        } else {
            out += util::utf8_from_utf16(std::u16string(1, c));
        }
    }
    return out + "\"";
}

// Orders by key through compare_units, then by the kind's enumerator value, so one key may carry
// several kinds. Stable sorting keeps source order for equal key and kind.
bool property_less(const SkinProperty& a, const SkinProperty& b) {
    int c = compare_units(a.key, b.key);
    if (c != 0) return c < 0;
    return static_cast<int>(a.kind) < static_cast<int>(b.kind);
}

bool section_less(const SkinSection& a, const SkinSection& b) { return compare_units(a.name, b.name) < 0; }

// Appends one section: its sorted properties, its auto-controls in stored order, then its sorted
// controls, with each nested level indented two more spaces. Only copies are sorted, so src is not
// changed.
void print_section(std::string& out, const SkinSource& src, const SkinSection& s, const std::string& word,
                   const std::string& indent) {
    out += indent + word + " " + quote(s.name) + "\n";
    std::vector<SkinProperty> props = s.properties;
    std::stable_sort(props.begin(), props.end(), property_less);
    const std::string in = indent + "  ";
    for (const SkinProperty& p : props) {
        out += in + quote(p.key) + " " + record_kind_name(p.kind);
        switch (p.kind) {
            case RecordKind::Integer: out += " " + std::to_string(p.value); break;
            case RecordKind::Point: out += " " + std::to_string(p.x) + " " + std::to_string(p.y); break;
            case RecordKind::String: out += " " + quote(p.text); break;
            case RecordKind::Color:
                for (uint8_t c : p.color) out += " " + std::to_string(c);
                break;
            case RecordKind::Font: out += " " + std::to_string(p.value); break;
            case RecordKind::Picture: {
                // Counts the table entries equal to the referenced name. The name is printed only
                // when it is unique, because a repeated name would resolve to its first entry on
                // reading. Otherwise, or when the index lies beyond the table, @index keeps the
                // exact position.
                int same = 0;
                for (const auto& n : src.pictures)
                    if (p.picture < src.pictures.size() && n == src.pictures[p.picture]) ++same;
                if (same == 1) {
                    const std::u16string& n = src.pictures[p.picture];
                    // A bare name starting with '@' would read as an index.
                    out += " " + quote(n);
                } else {
                    out += " @" + std::to_string(p.picture);
                }
                for (uint16_t c : p.corners) out += " " + std::to_string(c);
                // 0 and 1 print as tile and stretch, the words picture_values accepts; other flag
                // values print as numbers.
                if (p.flag == 0)
                    out += " tile";
                else if (p.flag == 1)
                    out += " stretch";
                else
                    out += " " + std::to_string(p.flag);
                break;
            }
        }
        out += "\n";
    }
    for (const auto& a : s.autos) out += in + "auto " + quote(a.first) + " " + quote(a.second) + "\n";
    std::vector<SkinSection> controls = s.controls;
    std::stable_sort(controls.begin(), controls.end(), section_less);
    for (const SkinSection& c : controls) print_section(out, src, c, "control", in);
    out += indent + "end\n";
}

}  // namespace

std::string print_skin_source(const SkinSource& src) {
    // devices is always written, as "" when it is empty, which skin_statement accepts as the
    // four-token form.
    std::string out = "skin " + quote(src.name) + " devices " + quote(src.devices) + "\n";
    for (const ScreenVariant& v : src.variants)
        out += "variant " + std::to_string(v.width) + " " + std::to_string(v.height) + "\n";
    for (const auto& p : src.pictures) out += "picture " + quote(p) + "\n";
    for (const auto& f : src.fonts) out += "font " + quote(f) + "\n";
    // Forms come first, then kinds, each group sorted by name with a blank line before each
    // section. Variants, pictures and fonts keep their stored order because their positions are
    // indexes.
    std::vector<SkinSection> forms = src.forms, kinds = src.kinds;
    std::stable_sort(forms.begin(), forms.end(), section_less);
    std::stable_sort(kinds.begin(), kinds.end(), section_less);
    for (const SkinSection& s : forms) {
        out += "\n";
        print_section(out, src, s, "form", "");
    }
    for (const SkinSection& s : kinds) {
        out += "\n";
        print_section(out, src, s, "kind", "");
    }
    return out;
}

// ---- compiling --------------------------------------------------------------

namespace {

// An append-only little-endian byte buffer. pos gives the offset of the next byte; put16 and put32
// overwrite bytes that already exist, which the header relies on.
class Writer {
public:
    std::string buf;
    // Pads with zero bytes until the size is a multiple of a; a must be nonzero.
    void align(std::size_t a) {
        while (buf.size() % a) buf.push_back('\0');
    }
    uint32_t pos() const { return static_cast<uint32_t>(buf.size()); }
    void u8(uint8_t v) { buf.push_back(static_cast<char>(v)); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void put32(uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) buf[at + i] = static_cast<char>(v >> (8 * i));
    }
    void put16(uint32_t at, uint16_t v) {
        buf[at] = static_cast<char>(v);
        buf[at + 1] = static_cast<char>(v >> 8);
    }
    // Writes the units plus a zero terminator at a 2-byte aligned offset and returns that offset.
    // Example: at size 9, one padding byte is added and "ab" takes offsets 10..15.
    uint32_t text(const std::u16string& s) {
        align(2);
        uint32_t at = pos();
        for (char16_t c : s) u16(static_cast<uint16_t>(c));
        u16(0);
        return at;
    }
};

// One section as it is packed, with the byte offsets worked out for it. section points into the
// compiler's sorted copies, which must not change after flattening.
struct Flat {
    const SkinSection* section;
    bool form;
    std::vector<SkinProperty> props;  // sorted
    uint32_t name_at = 0;
    // For each kind, the start and end offsets of its record array; equal values mean no records
    // of that kind.
    uint32_t first[kRecordKindCount] = {}, end[kRecordKindCount] = {};
    uint32_t node_at = 0;
    // Offsets of the child nodes in the name tree, or 0 for an empty subtree.
    uint32_t left = 0, right = 0;
    // Offset of the root of this form's control tree, or 0 when the form has no controls.
    uint32_t control_root = 0;          // forms
    std::vector<std::size_t> controls;  // indexes into the flat list, sorted
};

// Builds a balanced search tree over order[lo, hi), which must already be sorted by name. The
// middle entry becomes the root, and child offsets go into left and right. node_at must be set for
// every entry first. Example: five entries a..e give c as root, with b over a on the left and e
// over d on the right.
uint32_t build_tree(std::vector<Flat>& flat, const std::vector<std::size_t>& order, std::size_t lo, std::size_t hi) {
    if (lo >= hi) return 0;
    std::size_t mid = lo + (hi - lo) / 2;
    Flat& f = flat[order[mid]];
    f.left = build_tree(flat, order, lo, mid);
    f.right = build_tree(flat, order, mid + 1, hi);
    return f.node_at;
}

// Expects list to be sorted, so equal names are neighbours; it reports the second name of the
// first equal pair.
bool check_duplicates(const std::vector<SkinSection>& list, const std::string& what, std::string& error) {
    for (std::size_t i = 1; i < list.size(); ++i)
        if (list[i - 1].name == list[i].name) {
            error = "line " + std::to_string(list[i].line) + ": duplicate " + what + " '" +
                    util::utf8_from_utf16(list[i].name) + "'";
            return false;
        }
    return true;
}

// The property file of a source, built in its order: the sections sorted and
// flattened, their properties checked, then region A (the text pool), region
// B (names, string table, record arrays, nodes) and the header.
class SkinCompiler {
public:
    // Each SkinCompiler packs one source through a single call to compile, because the Writer and
    // the tables keep state between steps.
    explicit SkinCompiler(const SkinSource& src) : src_(src) {}
    bool compile(std::string& bytes, std::string& error);

private:
    bool check_limits(std::string& error) const;
    // Sorts forms, kinds and controls into canonical order; false on a duplicate name.
    bool sort_sections(std::string& error);
    std::size_t add_flat(const SkinSection& s, bool form);
    // Each form, then its controls; then the kinds.
    void flatten();
    bool check_properties(std::string& error) const;
    uint32_t pooled(const std::u16string& s);
    bool write_text_pool(std::string& error);
    // Section names, the string table and the record arrays; answers the string table's offset.
    uint32_t write_arrays();
    void write_records(const Flat& f, RecordKind kind);
    // Node positions and the trees over them; answers the form and kind roots.
    std::pair<uint32_t, uint32_t> place_nodes();
    void write_node(const Flat& f);
    void write_header(uint32_t form_root, uint32_t kind_root, uint32_t string_table);

    const SkinSource& src_;
    std::vector<SkinSection> forms_, kinds_;
    std::vector<Flat> flat_;
    std::vector<std::size_t> form_order_, kind_order_;
    // Maps each distinct key or text to its offset in the pool, so repeated texts share one copy.
    std::map<std::u16string, uint32_t> pool_;
    Writer w_;
};

// Checks only the top-level fields. A source built in code need not have passed the parser's
// checks, so these limits are tested again.
bool SkinCompiler::check_limits(std::string& error) const {
    if (src_.name.size() > 31 || src_.devices.size() > 31) {
        error = "skin name or devices longer than 31 units";
        return false;
    }
    if (src_.variants.size() > kScreenVariantCount) {
        error = "more than 32 variants";
        return false;
    }
    return true;
}

bool SkinCompiler::sort_sections(std::string& error) {
    forms_ = src_.forms;
    kinds_ = src_.kinds;
    std::stable_sort(forms_.begin(), forms_.end(), section_less);
    std::stable_sort(kinds_.begin(), kinds_.end(), section_less);
    // Controls are sorted inside the copied forms, so the flat list and the control trees see them
    // in name order.
    for (SkinSection& f : forms_) std::stable_sort(f.controls.begin(), f.controls.end(), section_less);
    if (!check_duplicates(forms_, "form", error) || !check_duplicates(kinds_, "kind", error)) return false;
    for (const SkinSection& f : forms_)
        if (!check_duplicates(f.controls, "control", error)) return false;
    return true;
}

std::size_t SkinCompiler::add_flat(const SkinSection& s, bool form) {
    Flat f;
    f.section = &s;
    f.form = form;
    f.props = s.properties;
    std::stable_sort(f.props.begin(), f.props.end(), property_less);
    flat_.push_back(std::move(f));
    return flat_.size() - 1;
}

// Stores the form indexes in form_order_ and each form's control indexes in its controls list, in
// sorted order, as build_tree needs.
void SkinCompiler::flatten() {
    for (const SkinSection& s : forms_) {
        std::size_t fi = add_flat(s, true);
        form_order_.push_back(fi);
        for (const SkinSection& c : s.controls) {
            std::size_t ci = add_flat(c, false);
            flat_[fi].controls.push_back(ci);
        }
    }
    for (const SkinSection& s : kinds_) kind_order_.push_back(add_flat(s, false));
}

bool SkinCompiler::check_properties(std::string& error) const {
    for (const Flat& f : flat_) {
        // After property_less sorting, entries with the same key and kind sit next to each other,
        // so one pass over neighbours finds every duplicate. The same key with a different kind is
        // allowed.
        for (std::size_t i = 1; i < f.props.size(); ++i)
            if (f.props[i].key == f.props[i - 1].key && f.props[i].kind == f.props[i - 1].kind) {
                error = "line " + std::to_string(f.props[i].line) + ": duplicate " + record_kind_name(f.props[i].kind) +
                        " key '" + util::utf8_from_utf16(f.props[i].key) + "' in section '" +
                        util::utf8_from_utf16(f.section->name) + "'";
                return false;
            }
        for (const SkinProperty& p : f.props) {
            if (p.kind == RecordKind::Font && (p.value < 0 || static_cast<std::size_t>(p.value) >= src_.fonts.size())) {
                error = "line " + std::to_string(p.line) + ": font index " + std::to_string(p.value) +
                        " beyond the font table";
                return false;
            }
            // Repeats the resolver's checks for sources that did not come from the parser; the
            // record has one byte for the picture index.
            if (p.kind == RecordKind::Picture && (p.picture >= src_.pictures.size() || p.picture > 255)) {
                error = "line " + std::to_string(p.line) + ": picture index beyond the picture table";
                return false;
            }
        }
    }
    return true;
}

// The first call for a text writes it and fixes its offset; later calls return that offset without
// writing anything.
uint32_t SkinCompiler::pooled(const std::u16string& s) {
    auto it = pool_.find(s);
    if (it != pool_.end()) return it->second;
    uint32_t at = w_.text(s);
    pool_.emplace(s, at);
    return at;
}

// Region A: the pool of every text reached by a 16-bit offset.
bool SkinCompiler::write_text_pool(std::string& error) {
    // Pool texts come first, right after the reserved header, because records keep their offsets
    // in 16 bits. Section names and table strings come later and use 32-bit offsets.
    for (const Flat& f : flat_) {
        for (const SkinProperty& p : f.props) {
            pooled(p.key);
            if (p.kind == RecordKind::String) pooled(p.text);
        }
        for (const auto& a : f.section->autos) {
            pooled(a.first);
            pooled(a.second);
        }
    }
    // Only the start offset must be at most 0xFFFF; a text may run past that boundary.
    for (const auto& kv : pool_)
        if (kv.second > 0xFFFF) {
            error = "keys and texts do not fit in the first 64 KiB of the property file";
            return false;
        }
    return true;
}

// Writes the records of one kind for one section in sorted order, each beginning with the 16-bit
// pool offset of its key. Record sizes: Integer and Font 8 bytes, including two padding bytes;
// Point and Color 6; String 4; Picture 20. read_section reads the same offsets.
void SkinCompiler::write_records(const Flat& f, RecordKind kind) {
    for (const SkinProperty& p : f.props) {
        if (p.kind != kind) continue;
        w_.u16(static_cast<uint16_t>(pool_[p.key]));
        switch (kind) {
            case RecordKind::Integer:
            case RecordKind::Font:
                w_.u16(0);
                w_.u32(static_cast<uint32_t>(p.value));
                break;
            case RecordKind::Point:
                w_.u16(static_cast<uint16_t>(p.x));
                w_.u16(static_cast<uint16_t>(p.y));
                break;
            case RecordKind::Color:
                for (uint8_t c : p.color) w_.u8(c);
                break;
            case RecordKind::String: w_.u16(static_cast<uint16_t>(pool_[p.text])); break;
            // Eight corners at bytes 2..17, the picture index at byte 18 and the flag at byte 19.
            case RecordKind::Picture:
                for (uint16_t c : p.corners) w_.u16(c);
                w_.u8(static_cast<uint8_t>(p.picture));
                w_.u8(p.flag);
                break;
        }
    }
}

// Region B up to the nodes.
uint32_t SkinCompiler::write_arrays() {
    // Every section name is written here in flat order; nodes refer to these names by 32-bit
    // offset.
    for (Flat& f : flat_) f.name_at = w_.text(f.section->name);
    w_.align(2);
    const uint32_t string_table = w_.pos();
    // Picture names, then font descriptions, each zero-terminated. The header stores both counts
    // and this start offset, so a reader can walk the strings in order.
    for (const auto& p : src_.pictures) w_.text(p);
    for (const auto& p : src_.fonts) w_.text(p);
    for (Flat& f : flat_) {
        for (int k = 0; k < kRecordKindCount; ++k) {
            RecordKind kind = static_cast<RecordKind>(k);
            // Arrays holding a 32-bit value start on a 4-byte boundary and the others on a 2-byte
            // boundary, so each value is aligned to its size within the file.
            w_.align(kind == RecordKind::Integer || kind == RecordKind::Font ? 4 : 2);
            f.first[k] = w_.pos();
            write_records(f, kind);
            f.end[k] = w_.pos();
        }
    }
    return string_table;
}

// Node positions: each form's controls, then the form; then the kinds.
std::pair<uint32_t, uint32_t> SkinCompiler::place_nodes() {
    // Offsets are assigned before anything is written, so a node can point at children placed
    // after it. The order here must match the writing order in compile.
    w_.align(4);
    uint32_t at = w_.pos();
    auto place = [&](Flat& f) {
        f.node_at = at;
        // A form node has a fixed part plus four bytes per auto-control, which hold two 16-bit
        // pool offsets; controls and kinds take kControlNodeSize.
        at += f.form ? kFormNodeFixedSize + 4 * static_cast<uint32_t>(f.section->autos.size()) : kControlNodeSize;
    };
    for (std::size_t fi : form_order_) {
        for (std::size_t ci : flat_[fi].controls) place(flat_[ci]);
        place(flat_[fi]);
    }
    for (std::size_t ki : kind_order_) place(flat_[ki]);
    // Each build_tree call sets only left and right of its own entries, so the order of calls is
    // free, but every node_at must already exist.
    for (std::size_t fi : form_order_)
        flat_[fi].control_root = build_tree(flat_, flat_[fi].controls, 0, flat_[fi].controls.size());
    return {build_tree(flat_, form_order_, 0, form_order_.size()),
            build_tree(flat_, kind_order_, 0, kind_order_.size())};
}

// Writes the left, right and name offsets, then a start and end pair for each kind. A form node
// adds its control root, its auto-control count and each auto-control's pair of pool offsets.
void SkinCompiler::write_node(const Flat& f) {
    w_.u32(f.left);
    w_.u32(f.right);
    w_.u32(f.name_at);
    for (int k = 0; k < kRecordKindCount; ++k) {
        w_.u32(f.first[k]);
        w_.u32(f.end[k]);
    }
    if (f.form) {
        w_.u32(f.control_root);
        w_.u32(static_cast<uint32_t>(f.section->autos.size()));
        for (const auto& a : f.section->autos) {
            w_.u16(static_cast<uint16_t>(pool_[a.first]));
            w_.u16(static_cast<uint16_t>(pool_[a.second]));
        }
    }
}

void SkinCompiler::write_header(uint32_t form_root, uint32_t kind_root, uint32_t string_table) {
    // A fixed four-unit signature at the start of the header.
    const uint16_t magic[4] = {0x0421, 0x043A, 0x0438, 0x043D};
    for (int i = 0; i < 4; ++i) w_.put16(2 * i, magic[i]);
    // The name is at most 31 units, as check_limits ensures, so its slot keeps at least one zero
    // unit from the zero fill as a terminator.
    for (std::size_t i = 0; i < src_.name.size(); ++i) w_.put16(static_cast<uint32_t>(8 + 2 * i), src_.name[i]);
    w_.put32(72, form_root);
    w_.put32(76, kind_root);
    w_.put32(80, static_cast<uint32_t>(src_.pictures.size()));
    w_.put32(84, static_cast<uint32_t>(src_.fonts.size()));
    w_.put32(88, string_table);
    // Variants fill twelve-byte slots starting at 92; only width and height are written, and the
    // remaining four bytes stay zero.
    for (std::size_t i = 0; i < src_.variants.size(); ++i) {
        w_.put32(static_cast<uint32_t>(92 + 12 * i), static_cast<uint32_t>(src_.variants[i].width));
        w_.put32(static_cast<uint32_t>(96 + 12 * i), static_cast<uint32_t>(src_.variants[i].height));
    }
    for (std::size_t i = 0; i < src_.devices.size(); ++i) w_.put16(static_cast<uint32_t>(476 + 2 * i), src_.devices[i]);
}

// Steps run in a fixed order: checks, sorting, flattening, reserving the zeroed header, the pool,
// the arrays, node placement, node writing in the same order, and the header last, once the roots
// and the table offset are known. On failure bytes is left untouched.
bool SkinCompiler::compile(std::string& bytes, std::string& error) {
    if (!check_limits(error) || !sort_sections(error)) return false;
    flatten();
    if (!check_properties(error)) return false;
    w_.buf.assign(kSkinHeaderSize, '\0');
    if (!write_text_pool(error)) return false;
    const uint32_t string_table = write_arrays();
    const auto [form_root, kind_root] = place_nodes();
    for (std::size_t fi : form_order_) {
        for (std::size_t ci : flat_[fi].controls) write_node(flat_[ci]);
        write_node(flat_[fi]);
    }
    for (std::size_t ki : kind_order_) write_node(flat_[ki]);
    write_header(form_root, kind_root, string_table);
    bytes = std::move(w_.buf);
    return true;
}

}  // namespace

bool compile_skin(const SkinSource& src, std::string& bytes, std::string& error) {
    return SkinCompiler(src).compile(bytes, error);
}

// ---- decompiling ------------------------------------------------------------

namespace {

// Rebuilds one section from its node. Each kind's array is walked in record_size steps, fields are
// read at the offsets write_records used, and properties are sorted as the printer and packer sort
// them. For a form, auto-controls are read in stored order and controls by an in-order walk of the
// control tree, which yields name order.
SkinSection read_section(const SkinData& d, uint32_t node, bool form) {
    SkinSection s;
    s.name = d.node_name(node);
    for (int k = 0; k < kRecordKindCount; ++k) {
        RecordKind kind = static_cast<RecordKind>(k);
        uint32_t rs = record_size(kind);
        for (uint32_t r = d.array_first(node, kind); r < d.array_end(node, kind); r += rs) {
            SkinProperty p;
            p.kind = kind;
            p.key = d.string_at(d.u16(r));
            switch (kind) {
                case RecordKind::Integer:
                case RecordKind::Font: p.value = d.i32(r + 4); break;
                case RecordKind::Point:
                    p.x = d.i16(r + 2);
                    p.y = d.i16(r + 4);
                    break;
                case RecordKind::Color:
                    for (int i = 0; i < 4; ++i) p.color[i] = d.u8(r + 2 + i);
                    break;
                case RecordKind::String: p.text = d.string_at(d.u16(r + 2)); break;
                case RecordKind::Picture:
                    for (int i = 0; i < 8; ++i) p.corners[i] = d.u16(r + 2 + 2 * i);
                    p.picture = d.u8(r + 18);
                    p.flag = d.u8(r + 19);
                    break;
            }
            s.properties.push_back(std::move(p));
        }
    }
    std::stable_sort(s.properties.begin(), s.properties.end(), property_less);
    if (form) {
        for (uint32_t i = 0; i < d.form_auto_count(node); ++i) s.autos.push_back(d.form_auto(node, i));
        for (uint32_t c : d.in_order(d.form_control_root(node))) s.controls.push_back(read_section(d, c, false));
    }
    return s;
}

}  // namespace

// Returns false, with out left empty, when d is not valid.
bool decompile_skin(const SkinData& d, SkinSource& out) {
    out = SkinSource{};
    if (!d.valid()) return false;
    const SkinFileHeader& h = d.header();
    out.name = util::utf16_from_wide(h.skin_name());
    out.devices = util::utf16_from_wide(h.devices_text());
    // Keep the stored units exactly (skin_name() decodes surrogates).
    out.name.clear();
    // Copies units up to the first zero or the end of the slot without converting them, so lone
    // surrogates survive.
    for (int i = 0; i < kSkinNameUnits && h.name[i]; ++i) out.name.push_back(static_cast<char16_t>(h.name[i]));
    out.devices.clear();
    for (int i = 0; i < kSkinNameUnits && h.devices[i]; ++i) out.devices.push_back(static_cast<char16_t>(h.devices[i]));
    // Trailing slots whose width and height are both zero are dropped, but zero slots before the
    // last used one are kept: if slots 0 and 2 are set, the result has three variants and the
    // middle one is 0 by 0.
    int last = -1;
    for (int i = 0; i < kScreenVariantCount; ++i)
        if (h.variants[i].width != 0 || h.variants[i].height != 0) last = i;
    for (int i = 0; i <= last; ++i) out.variants.push_back(h.variants[i]);
    out.pictures = d.picture_names();
    out.fonts = d.font_descriptions();
    // In-order walks of the form and kind trees return the sections in sorted name order.
    for (uint32_t n : d.in_order(h.form_root)) out.forms.push_back(read_section(d, n, true));
    for (uint32_t n : d.in_order(h.kind_root)) out.kinds.push_back(read_section(d, n, false));
    return true;
}

// ---- stored zip ---------------------------------------------------------------

std::string write_stored_zip(const std::vector<ZipEntryData>& entries) {
    // Writes each entry as a local header, then its name and raw bytes, and follows them with the
    // central directory and the end record. Everything is little-endian, with no compression and
    // no data descriptor. Offsets and sizes are 32-bit fields, and counts are 16-bit fields.
    Writer w;
    // Central directory facts for one entry; name points into entries, which outlives every use
    // inside this function.
    struct Dir {
        uint32_t crc, size, offset;
        const std::string* name;
    };
    std::vector<Dir> dir;
    // A fixed time stamp (1 Jan 2008, 00:00) keeps the output byte-stable.
    const uint16_t dos_time = 0, dos_date = static_cast<uint16_t>(((2008 - 1980) << 9) | (1 << 5) | 1);
    for (const ZipEntryData& e : entries) {
        // Standard zip CRC-32 of the data, computed by zlib with a seed of 0.
        uint32_t crc = static_cast<uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        Dir d{crc, static_cast<uint32_t>(e.data.size()), w.pos(), &e.name};
        // Local file header signature.
        w.u32(0x04034b50);
        w.u16(10);  // version needed
        w.u16(0);   // flags: sizes in this header
        w.u16(0);   // stored
        w.u16(dos_time);
        w.u16(dos_date);
        w.u32(crc);
        w.u32(d.size);
        w.u32(d.size);
        w.u16(static_cast<uint16_t>(e.name.size()));
        w.u16(0);
        w.buf += e.name;
        w.buf += e.data;
        dir.push_back(d);
    }
    // The central directory starts right after the last entry's data, and the end record stores
    // this offset.
    uint32_t dir_at = w.pos();
    for (const Dir& d : dir) {
        w.u32(0x02014b50);
        w.u16(20);  // made by
        w.u16(10);
        w.u16(0);
        w.u16(0);
        w.u16(dos_time);
        w.u16(dos_date);
        w.u32(d.crc);
        w.u32(d.size);
        w.u32(d.size);
        w.u16(static_cast<uint16_t>(d.name->size()));
        w.u16(0);  // extra
        w.u16(0);  // comment
        w.u16(0);  // disk
        w.u16(0);  // internal attributes
        w.u32(0);  // external attributes
        // Offset of this entry's local header, recorded before the header was written.
        w.u32(d.offset);
        w.buf += *d.name;
    }
    uint32_t dir_size = w.pos() - dir_at;
    // End of central directory record: disk numbers 0, the entry count on this disk and in total,
    // the directory size and offset, and an empty comment.
    w.u32(0x06054b50);
    w.u16(0);
    w.u16(0);
    w.u16(static_cast<uint16_t>(dir.size()));
    w.u16(static_cast<uint16_t>(dir.size()));
    w.u32(dir_size);
    w.u32(dir_at);
    w.u16(0);
    return std::move(w.buf);
}

}  // namespace skinner
