#include "skinner/skinfile/skin_source.h"
#include "util/utf.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <zlib.h>

namespace skinner {

// ---- tokens -----------------------------------------------------------------

namespace {

struct Token {
    std::string text;  // UTF-8, escapes resolved (except \u, kept in units)
    std::u16string units;
    bool quoted = false;
};

const char* const kKeywords[] = {"end", "auto", "control", "form", "kind", "skin", "variant",
                                 "picture", "font", "image"};

bool is_keyword(const std::u16string& s) {
    for (const char* k : kKeywords) {
        std::u16string u;
        for (const char* c = k; *c; ++c) u.push_back(static_cast<char16_t>(*c));
        if (u == s) return true;
    }
    return false;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits one line. '#' at the start of a token begins a comment.
bool tokenize(const std::string& line, std::vector<Token>& out, std::string& error) {
    out.clear();
    std::size_t i = 0, n = line.size();
    while (true) {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= n || line[i] == '#') return true;
        Token t;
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
                if (c == '"') { closed = true; break; }
                if (c != '\\') { chunk.push_back(c); continue; }
                if (i >= n) { error = "backslash at the end of the line"; return false; }
                char e = line[i++];
                switch (e) {
                case '\\': chunk.push_back('\\'); break;
                case '"': chunk.push_back('"'); break;
                case 'n': chunk.push_back('\n'); break;
                case 't': chunk.push_back('\t'); break;
                case 'r': chunk.push_back('\r'); break;
                case 'u': {
                    if (i + 4 > n) { error = "short \\u escape"; return false; }
                    int v = 0;
                    for (int k = 0; k < 4; ++k) {
                        int h = hex_value(line[i + k]);
                        if (h < 0) { error = "bad \\u escape"; return false; }
                        v = v * 16 + h;
                    }
                    i += 4;
                    if (!flush()) { error = "invalid UTF-8"; return false; }
                    t.units.push_back(static_cast<char16_t>(v));
                    break;
                }
                default: error = std::string("unknown escape \\") + e; return false;
                }
            }
            if (!closed) { error = "unterminated quoted text"; return false; }
            if (!flush()) { error = "invalid UTF-8"; return false; }
        } else {
            std::string chunk;
            while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') chunk.push_back(line[i++]);
            if (!util::utf16_from_utf8(chunk, t.units)) { error = "invalid UTF-8"; return false; }
        }
        t.text = util::utf8_from_utf16(t.units);
        out.push_back(std::move(t));
    }
}

bool parse_long(const std::string& s, long long lo, long long hi, long long& v) {
    if (s.empty()) return false;
    std::size_t i = 0;
    bool neg = false;
    if (s[0] == '-' || s[0] == '+') { neg = s[0] == '-'; i = 1; }
    if (i >= s.size()) return false;
    long long r = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        r = r * 10 + (s[i] - '0');
        if (r > 1LL << 40) return false;
    }
    if (neg) r = -r;
    if (r < lo || r > hi) return false;
    v = r;
    return true;
}

std::string line_msg(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

const RecordKind kKinds[] = {RecordKind::Integer, RecordKind::Point, RecordKind::String,
                             RecordKind::Picture, RecordKind::Color, RecordKind::Font};

bool kind_from_name(const std::string& s, RecordKind& k) {
    for (RecordKind kind : kKinds)
        if (s == record_kind_name(kind)) { k = kind; return true; }
    if (s == "colour") { k = RecordKind::Color; return true; }
    return false;
}

const char* const kAutoKinds[] = {"Auto.Button", "Auto.Frame", "Auto.Picture", "Auto.Panel"};

}  // namespace

// ---- parsing ----------------------------------------------------------------

bool parse_skin_source(const std::string& text, SkinSource& out, std::vector<std::string>& errors,
                       std::vector<std::string>& warnings) {
    out = SkinSource{};
    std::vector<SkinSection*> stack;  // open sections
    bool have_skin = false;
    std::size_t pos = 0;
    int line_no = 0;
    std::vector<Token> t;
    auto err = [&](const std::string& m) { errors.push_back(line_msg(line_no, m)); };
    // Picture references are resolved at the end, when the whole picture
    // table is known; they are found again by their place in the tree.
    struct PendingRef {
        bool kind_section;
        std::size_t top;      // index in forms/kinds
        long control;         // -1 = the form itself
        std::size_t prop;
        std::u16string name;
        bool quoted;
        int line;
    };
    std::vector<PendingRef> pending;

    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++line_no;
        std::string terr;
        if (!tokenize(line, t, terr)) { err(terr); continue; }
        if (t.empty()) continue;
        const std::string& w = t[0].quoted ? std::string() : t[0].text;
        const std::size_t n = t.size();

        if (w == "end" && n == 1) {
            if (stack.empty()) err("'end' without an open section");
            else stack.pop_back();
            continue;
        }
        if (stack.empty()) {
            if (w == "skin") {
                // skin NAME [devices TEXT]
                if (have_skin) err("second 'skin' statement");
                have_skin = true;
                if (n != 2 && !(n == 4 && !t[2].quoted && t[2].text == "devices")) {
                    err("expected: skin NAME [devices LETTERS]");
                    continue;
                }
                out.name = t[1].units;
                if (n == 4) out.devices = t[3].units;
                if (out.name.size() > 31) err("skin name longer than 31 units");
                if (out.devices.size() > 31) err("devices text longer than 31 units");
                for (char16_t c : out.name + out.devices)
                    if (c == 0) err("zero unit inside the skin name or devices");
            } else if (w == "variant") {
                long long a, b;
                if (n != 3 || !parse_long(t[1].text, INT32_MIN, INT32_MAX, a) ||
                    !parse_long(t[2].text, INT32_MIN, INT32_MAX, b)) {
                    err("expected: variant WIDTH HEIGHT");
                    continue;
                }
                if (out.variants.size() >= kScreenVariantCount) err("more than 32 variants");
                else out.variants.push_back(ScreenVariant{static_cast<int32_t>(a), static_cast<int32_t>(b)});
            } else if (w == "picture") {
                if (n != 2) { err("expected: picture NAME"); continue; }
                out.pictures.push_back(t[1].units);
            } else if (w == "font") {
                if (n != 2) { err("expected: font \"DESCRIPTION\""); continue; }
                out.fonts.push_back(t[1].units);
            } else if (w == "image") {
                SkinImageStatement s;
                for (std::size_t i = 1; i < n; ++i) s.tokens.push_back(t[i].text);
                s.line = line_no;
                out.images.push_back(std::move(s));
            } else if ((w == "form" || w == "kind") && n == 2) {
                SkinSection s;
                s.name = t[1].units;
                s.line = line_no;
                auto& list = w == "form" ? out.forms : out.kinds;
                list.push_back(std::move(s));
                stack.push_back(&list.back());
            } else {
                err("unknown statement '" + t[0].text + "'");
            }
            continue;
        }

        SkinSection* sec = stack.back();
        bool in_form = stack.size() == 1 && !out.forms.empty() && sec == &out.forms.back();
        if (w == "control" && n == 2) {
            if (!in_form) { err("'control' outside a form"); continue; }
            SkinSection s;
            s.name = t[1].units;
            s.line = line_no;
            sec->controls.push_back(std::move(s));
            stack.push_back(&sec->controls.back());
            continue;
        }
        if (w == "auto" && n == 3) {
            if (!in_form) { err("'auto' outside a form"); continue; }
            bool known = false;
            for (const char* k : kAutoKinds)
                if (t[2].text == k) known = true;
            if (!known) warnings.push_back(line_msg(line_no, "unknown auto-control kind '" + t[2].text + "'"));
            sec->autos.emplace_back(t[1].units, t[2].units);
            continue;
        }
        // KEY TYPE VALUES...
        RecordKind kind;
        if (n < 3 || t[1].quoted || !kind_from_name(t[1].text, kind)) {
            err("expected: KEY TYPE VALUE...");
            continue;
        }
        SkinProperty p;
        p.key = t[0].units;
        p.kind = kind;
        p.line = line_no;
        long long v[8];
        bool ok = true;
        switch (kind) {
        case RecordKind::Integer:
            ok = n == 3 && parse_long(t[2].text, INT32_MIN, INT32_MAX, v[0]);
            if (ok) p.value = static_cast<int32_t>(v[0]);
            else err("int: expected one 32-bit integer");
            break;
        case RecordKind::Point:
            ok = n == 4 && parse_long(t[2].text, INT16_MIN, INT16_MAX, v[0]) &&
                 parse_long(t[3].text, INT16_MIN, INT16_MAX, v[1]);
            if (ok) { p.x = static_cast<int16_t>(v[0]); p.y = static_cast<int16_t>(v[1]); }
            else err("point: expected two integers -32768..32767");
            break;
        case RecordKind::String:
            ok = n == 3;
            if (ok) p.text = t[2].units;
            else err("string: expected one text (quote it when it holds spaces)");
            for (char16_t c : p.text)
                if (c == 0) { ok = false; err("string: zero unit inside the text"); break; }
            break;
        case RecordKind::Color:
            ok = n == 6;
            for (int i = 0; ok && i < 4; ++i) ok = parse_long(t[2 + i].text, 0, 255, v[i]);
            if (ok) for (int i = 0; i < 4; ++i) p.color[i] = static_cast<uint8_t>(v[i]);
            else err("color: expected red green blue fourth, each 0..255");
            break;
        case RecordKind::Font:
            ok = n == 3 && parse_long(t[2].text, 0, INT32_MAX, v[0]);
            if (ok) p.value = static_cast<int32_t>(v[0]);
            else err("font: expected a font index");
            break;
        case RecordKind::Picture: {
            ok = n == 12;
            for (int i = 0; ok && i < 8; ++i) ok = parse_long(t[3 + i].text, 0, 65535, v[i]);
            long long flag = 0;
            if (ok) {
                const std::string& f = t[11].text;
                if (f == "stretch") flag = 1;
                else if (f == "tile") flag = 0;
                else ok = parse_long(f, 0, 255, flag);
            }
            if (!ok) {
                err("picture: expected NAME x0 y0 x1 y1 x2 y2 x3 y3 stretch|tile, coordinates 0..65535");
                break;
            }
            for (int i = 0; i < 8; ++i) p.corners[i] = static_cast<uint16_t>(v[i]);
            p.flag = static_cast<uint8_t>(flag);
            PendingRef r;
            r.kind_section = !out.kinds.empty() && stack.front() == &out.kinds.back();
            r.top = (r.kind_section ? out.kinds.size() : out.forms.size()) - 1;
            r.control = stack.size() == 2 ? static_cast<long>(stack.front()->controls.size()) - 1 : -1;
            r.prop = sec->properties.size();
            r.name = t[2].units;
            r.quoted = t[2].quoted;  // a quoted name is never an index
            r.line = line_no;
            pending.push_back(std::move(r));
            break;
        }
        }
        if (ok) sec->properties.push_back(std::move(p));
    }
    if (!stack.empty()) errors.push_back(line_msg(line_no, "missing 'end' for section opened at line " +
                                                               std::to_string(stack.back()->line)));
    if (!have_skin) errors.push_back("line 1: missing 'skin NAME' statement");

    // Resolve picture references: a name of the table, or @INDEX.
    for (const PendingRef& r : pending) {
        SkinSection& top = r.kind_section ? out.kinds[r.top] : out.forms[r.top];
        SkinSection& s = r.control < 0 ? top : top.controls[static_cast<std::size_t>(r.control)];
        if (r.prop >= s.properties.size()) continue;
        SkinProperty& p = s.properties[r.prop];
        const std::u16string& name = r.name;
        long long index = -1;
        if (!r.quoted && name.size() > 1 && name[0] == u'@') {
            if (!parse_long(util::utf8_from_utf16(name.substr(1)), 0, INT32_MAX, index)) index = -2;
        } else {
            for (std::size_t i = 0; i < out.pictures.size(); ++i)
                if (out.pictures[i] == name) { index = static_cast<long long>(i); break; }
        }
        if (index < 0 || static_cast<std::size_t>(index) >= out.pictures.size())
            errors.push_back(line_msg(r.line, "unknown picture '" + util::utf8_from_utf16(name) + "'"));
        else if (index > 255)
            errors.push_back(line_msg(r.line, "picture '" + util::utf8_from_utf16(name) + "' has an index above 255"));
        else
            p.picture = static_cast<uint32_t>(index);
    }
    return errors.empty();
}

// ---- printing ---------------------------------------------------------------

namespace {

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
        if (c == u'"') out += "\\\"";
        else if (c == u'\\') out += "\\\\";
        else if (c == u'\n') out += "\\n";
        else if (c == u'\t') out += "\\t";
        else if (c == u'\r') out += "\\r";
        else if (c < 0x20 || c == 0x7F || ((util::is_high_surrogate(c) || util::is_low_surrogate(c)) &&
                                             !(util::is_high_surrogate(c) && i + 1 < s.size() && util::is_low_surrogate(s[i + 1])))) {
            out += "\\u";
            for (int k = 3; k >= 0; --k) out.push_back(hex[(c >> (4 * k)) & 0xF]);
        } else if (util::is_high_surrogate(c)) {
            out += util::utf8_from_utf16(s.substr(i, 2));
            ++i;
        } else {
            out += util::utf8_from_utf16(std::u16string(1, c));
        }
    }
    return out + "\"";
}

bool property_less(const SkinProperty& a, const SkinProperty& b) {
    int c = compare_units(a.key, b.key);
    if (c != 0) return c < 0;
    return static_cast<int>(a.kind) < static_cast<int>(b.kind);
}

bool section_less(const SkinSection& a, const SkinSection& b) { return compare_units(a.name, b.name) < 0; }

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
            if (p.flag == 0) out += " tile";
            else if (p.flag == 1) out += " stretch";
            else out += " " + std::to_string(p.flag);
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
    std::string out = "skin " + quote(src.name) + " devices " + quote(src.devices) + "\n";
    for (const ScreenVariant& v : src.variants)
        out += "variant " + std::to_string(v.width) + " " + std::to_string(v.height) + "\n";
    for (const auto& p : src.pictures) out += "picture " + quote(p) + "\n";
    for (const auto& f : src.fonts) out += "font " + quote(f) + "\n";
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

class Writer {
public:
    std::string buf;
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
    uint32_t text(const std::u16string& s) {
        align(2);
        uint32_t at = pos();
        for (char16_t c : s) u16(static_cast<uint16_t>(c));
        u16(0);
        return at;
    }
};

struct Flat {
    const SkinSection* section;
    bool form;
    std::vector<SkinProperty> props;  // sorted
    uint32_t name_at = 0;
    uint32_t first[kRecordKindCount] = {}, end[kRecordKindCount] = {};
    uint32_t node_at = 0;
    uint32_t left = 0, right = 0;
    uint32_t control_root = 0;  // forms
    std::vector<std::size_t> controls;  // indexes into the flat list, sorted
};

uint32_t build_tree(std::vector<Flat>& flat, const std::vector<std::size_t>& order, std::size_t lo, std::size_t hi) {
    if (lo >= hi) return 0;
    std::size_t mid = lo + (hi - lo) / 2;
    Flat& f = flat[order[mid]];
    f.left = build_tree(flat, order, lo, mid);
    f.right = build_tree(flat, order, mid + 1, hi);
    return f.node_at;
}

bool check_duplicates(const std::vector<SkinSection>& list, const std::string& what, std::string& error) {
    for (std::size_t i = 1; i < list.size(); ++i)
        if (list[i - 1].name == list[i].name) {
            error = "line " + std::to_string(list[i].line) + ": duplicate " + what + " '" +
                    util::utf8_from_utf16(list[i].name) + "'";
            return false;
        }
    return true;
}

}  // namespace

bool compile_skin(const SkinSource& src, std::string& bytes, std::string& error) {
    if (src.name.size() > 31 || src.devices.size() > 31) {
        error = "skin name or devices longer than 31 units";
        return false;
    }
    if (src.variants.size() > kScreenVariantCount) {
        error = "more than 32 variants";
        return false;
    }
    std::vector<SkinSection> forms = src.forms, kinds = src.kinds;
    std::stable_sort(forms.begin(), forms.end(), section_less);
    std::stable_sort(kinds.begin(), kinds.end(), section_less);
    for (SkinSection& f : forms) std::stable_sort(f.controls.begin(), f.controls.end(), section_less);
    if (!check_duplicates(forms, "form", error) || !check_duplicates(kinds, "kind", error)) return false;
    for (const SkinSection& f : forms)
        if (!check_duplicates(f.controls, "control", error)) return false;

    // Flatten in canonical order: each form, then its controls; then the kinds.
    std::vector<Flat> flat;
    std::vector<std::size_t> form_order, kind_order;
    auto add = [&](const SkinSection& s, bool form) {
        Flat f;
        f.section = &s;
        f.form = form;
        f.props = s.properties;
        std::stable_sort(f.props.begin(), f.props.end(), property_less);
        flat.push_back(std::move(f));
        return flat.size() - 1;
    };
    for (const SkinSection& s : forms) {
        std::size_t fi = add(s, true);
        form_order.push_back(fi);
        for (const SkinSection& c : s.controls) {
            std::size_t ci = add(c, false);
            flat[fi].controls.push_back(ci);
        }
    }
    for (const SkinSection& s : kinds) kind_order.push_back(add(s, false));

    for (const Flat& f : flat) {
        for (std::size_t i = 1; i < f.props.size(); ++i)
            if (f.props[i].key == f.props[i - 1].key && f.props[i].kind == f.props[i - 1].kind) {
                error = "line " + std::to_string(f.props[i].line) + ": duplicate " +
                        record_kind_name(f.props[i].kind) + " key '" + util::utf8_from_utf16(f.props[i].key) +
                        "' in section '" + util::utf8_from_utf16(f.section->name) + "'";
                return false;
            }
        for (const SkinProperty& p : f.props) {
            if (p.kind == RecordKind::Font && (p.value < 0 || static_cast<std::size_t>(p.value) >= src.fonts.size())) {
                error = "line " + std::to_string(p.line) + ": font index " + std::to_string(p.value) +
                        " beyond the font table";
                return false;
            }
            if (p.kind == RecordKind::Picture && (p.picture >= src.pictures.size() || p.picture > 255)) {
                error = "line " + std::to_string(p.line) + ": picture index beyond the picture table";
                return false;
            }
        }
    }

    Writer w;
    w.buf.assign(kSkinHeaderSize, '\0');

    // Region A: the pool of every text reached by a 16-bit offset.
    std::map<std::u16string, uint32_t> pool;
    auto pooled = [&](const std::u16string& s) -> uint32_t {
        auto it = pool.find(s);
        if (it != pool.end()) return it->second;
        uint32_t at = w.text(s);
        pool.emplace(s, at);
        return at;
    };
    for (const Flat& f : flat) {
        for (const SkinProperty& p : f.props) {
            pooled(p.key);
            if (p.kind == RecordKind::String) pooled(p.text);
        }
        for (const auto& a : f.section->autos) {
            pooled(a.first);
            pooled(a.second);
        }
    }
    for (const auto& kv : pool)
        if (kv.second > 0xFFFF) {
            error = "keys and texts do not fit in the first 64 KiB of the property file";
            return false;
        }

    // Region B: section names, the string table, the arrays, the nodes.
    for (Flat& f : flat) f.name_at = w.text(f.section->name);
    w.align(2);
    uint32_t string_table = w.pos();
    for (const auto& p : src.pictures) w.text(p);
    for (const auto& p : src.fonts) w.text(p);
    for (Flat& f : flat) {
        for (int k = 0; k < kRecordKindCount; ++k) {
            RecordKind kind = static_cast<RecordKind>(k);
            w.align(kind == RecordKind::Integer || kind == RecordKind::Font ? 4 : 2);
            f.first[k] = w.pos();
            for (const SkinProperty& p : f.props) {
                if (p.kind != kind) continue;
                w.u16(static_cast<uint16_t>(pool[p.key]));
                switch (kind) {
                case RecordKind::Integer:
                case RecordKind::Font:
                    w.u16(0);
                    w.u32(static_cast<uint32_t>(p.value));
                    break;
                case RecordKind::Point:
                    w.u16(static_cast<uint16_t>(p.x));
                    w.u16(static_cast<uint16_t>(p.y));
                    break;
                case RecordKind::Color:
                    for (uint8_t c : p.color) w.u8(c);
                    break;
                case RecordKind::String: w.u16(static_cast<uint16_t>(pool[p.text])); break;
                case RecordKind::Picture:
                    for (uint16_t c : p.corners) w.u16(c);
                    w.u8(static_cast<uint8_t>(p.picture));
                    w.u8(p.flag);
                    break;
                }
            }
            f.end[k] = w.pos();
        }
    }
    // Node positions: each form's controls, then the form; then the kinds.
    w.align(4);
    uint32_t at = w.pos();
    auto place = [&](Flat& f) {
        f.node_at = at;
        at += f.form ? kFormNodeFixedSize + 4 * static_cast<uint32_t>(f.section->autos.size()) : kControlNodeSize;
    };
    for (std::size_t fi : form_order) {
        for (std::size_t ci : flat[fi].controls) place(flat[ci]);
        place(flat[fi]);
    }
    for (std::size_t ki : kind_order) place(flat[ki]);
    for (std::size_t fi : form_order) flat[fi].control_root = build_tree(flat, flat[fi].controls, 0, flat[fi].controls.size());
    uint32_t form_root = build_tree(flat, form_order, 0, form_order.size());
    uint32_t kind_root = build_tree(flat, kind_order, 0, kind_order.size());

    auto write_node = [&](const Flat& f) {
        w.u32(f.left);
        w.u32(f.right);
        w.u32(f.name_at);
        for (int k = 0; k < kRecordKindCount; ++k) {
            w.u32(f.first[k]);
            w.u32(f.end[k]);
        }
        if (f.form) {
            w.u32(f.control_root);
            w.u32(static_cast<uint32_t>(f.section->autos.size()));
            for (const auto& a : f.section->autos) {
                w.u16(static_cast<uint16_t>(pool[a.first]));
                w.u16(static_cast<uint16_t>(pool[a.second]));
            }
        }
    };
    for (std::size_t fi : form_order) {
        for (std::size_t ci : flat[fi].controls) write_node(flat[ci]);
        write_node(flat[fi]);
    }
    for (std::size_t ki : kind_order) write_node(flat[ki]);

    // Header.
    const uint16_t magic[4] = {0x0421, 0x043A, 0x0438, 0x043D};
    for (int i = 0; i < 4; ++i) w.put16(2 * i, magic[i]);
    for (std::size_t i = 0; i < src.name.size(); ++i) w.put16(static_cast<uint32_t>(8 + 2 * i), src.name[i]);
    w.put32(72, form_root);
    w.put32(76, kind_root);
    w.put32(80, static_cast<uint32_t>(src.pictures.size()));
    w.put32(84, static_cast<uint32_t>(src.fonts.size()));
    w.put32(88, string_table);
    for (std::size_t i = 0; i < src.variants.size(); ++i) {
        w.put32(static_cast<uint32_t>(92 + 12 * i), static_cast<uint32_t>(src.variants[i].width));
        w.put32(static_cast<uint32_t>(96 + 12 * i), static_cast<uint32_t>(src.variants[i].height));
    }
    for (std::size_t i = 0; i < src.devices.size(); ++i) w.put16(static_cast<uint32_t>(476 + 2 * i), src.devices[i]);
    bytes = std::move(w.buf);
    return true;
}

// ---- decompiling ------------------------------------------------------------

namespace {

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

bool decompile_skin(const SkinData& d, SkinSource& out) {
    out = SkinSource{};
    if (!d.valid()) return false;
    const SkinFileHeader& h = d.header();
    out.name = util::utf16_from_wide(h.skin_name());
    out.devices = util::utf16_from_wide(h.devices_text());
    // Keep the stored units exactly (skin_name() decodes surrogates).
    out.name.clear();
    for (int i = 0; i < kSkinNameUnits && h.name[i]; ++i) out.name.push_back(static_cast<char16_t>(h.name[i]));
    out.devices.clear();
    for (int i = 0; i < kSkinNameUnits && h.devices[i]; ++i) out.devices.push_back(static_cast<char16_t>(h.devices[i]));
    int last = -1;
    for (int i = 0; i < kScreenVariantCount; ++i)
        if (h.variants[i].width != 0 || h.variants[i].height != 0) last = i;
    for (int i = 0; i <= last; ++i) out.variants.push_back(h.variants[i]);
    out.pictures = d.picture_names();
    out.fonts = d.font_descriptions();
    for (uint32_t n : d.in_order(h.form_root)) out.forms.push_back(read_section(d, n, true));
    for (uint32_t n : d.in_order(h.kind_root)) out.kinds.push_back(read_section(d, n, false));
    return true;
}

// ---- stored zip ---------------------------------------------------------------

std::string write_stored_zip(const std::vector<ZipEntryData>& entries) {
    Writer w;
    struct Dir {
        uint32_t crc, size, offset;
        const std::string* name;
    };
    std::vector<Dir> dir;
    // A fixed time stamp (1 Jan 2008, 00:00) keeps the output byte-stable.
    const uint16_t dos_time = 0, dos_date = static_cast<uint16_t>(((2008 - 1980) << 9) | (1 << 5) | 1);
    for (const ZipEntryData& e : entries) {
        uint32_t crc = static_cast<uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        Dir d{crc, static_cast<uint32_t>(e.data.size()), w.pos(), &e.name};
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
        w.u32(d.offset);
        w.buf += *d.name;
    }
    uint32_t dir_size = w.pos() - dir_at;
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
