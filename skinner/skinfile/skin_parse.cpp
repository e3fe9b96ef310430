// The parser of the skin text form: lines of tokens into a SkinSource.
#include <cstdint>

#include "skinner/skinfile/skin_source.h"
#include "skinner/skinfile/skin_text.h"
#include "util/utf.h"

namespace skinner {

namespace {

using skin_text::parse_long;
using skin_text::Token;
using skin_text::tokenize;

std::string line_msg(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// The six record kinds, tried in this order by kind_from_name against each kind's name from
// record_kind_name.
const RecordKind kKinds[] = {RecordKind::Integer, RecordKind::Point, RecordKind::String,
                             RecordKind::Picture, RecordKind::Color, RecordKind::Font};

// The comparison is exact and case-sensitive. "colour" is also accepted for Color. Any other word
// returns false and leaves k unchanged.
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

// The known auto-control kinds. An auto statement with any other kind is still stored and only
// draws a warning.
const char* const kAutoKinds[] = {"Auto.Button", "Auto.Frame", "Auto.Picture", "Auto.Panel"};

// Reads the text form line by line into a SkinSource.
class SourceParser {
public:
    // The parser writes into out, errors and warnings through references, so all three must
    // outlive it.
    SourceParser(SkinSource& out, std::vector<std::string>& errors, std::vector<std::string>& warnings)
        : out_(out), errors_(errors), warnings_(warnings) {}

    // Call this once for each line, in order: line_no_ counts the calls and every message is
    // numbered from it.
    void parse_line(const std::string& line);
    // The checks of the whole text, then the picture references.
    void finish();

private:
    // Picture references are resolved at the end, when the whole picture
    // table is known; they are found again by their place in the tree.
    struct PendingRef {
        // True when top indexes out_.kinds, false when it indexes out_.forms.
        bool kind_section;
        std::size_t top;  // index in forms/kinds
        long control;     // -1 = the form itself
        // The index the property will get in its section, which is the list's size before the
        // property is pushed.
        std::size_t prop;
        std::u16string name;
        // A quoted name is always looked up in the table, even when it starts with '@'.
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
    // The depth is at most 2: a form or kind, then possibly a control. The pointers stay valid
    // because forms and kinds are only added while the stack is empty, and a control is only added
    // while its form is the only open section.
    std::vector<SkinSection*> stack_;  // open sections
    bool have_skin_ = false;
    int line_no_ = 0;
    std::vector<PendingRef> pending_;
};

// A line the tokenizer rejects is reported and skipped as a whole. A line with no tokens changes
// nothing except the line count.
void SourceParser::parse_line(const std::string& line) {
    ++line_no_;
    std::vector<Token> t;
    std::string terr;
    if (!tokenize(line, t, terr)) {
        err(terr);
        return;
    }
    if (t.empty()) return;
    // Only a bare, unquoted "end" standing alone closes a section. A quoted "end", or one followed
    // by more tokens, is handled as an ordinary statement.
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

// A second skin statement is reported but still processed, so its name replaces the first.
// have_skin_ is set even when the statement is malformed, so finish does not add a "missing skin"
// error on top.
void SourceParser::skin_statement(const std::vector<Token>& t) {
    // skin NAME [devices TEXT]
    const std::size_t n = t.size();
    if (have_skin_) err("second 'skin' statement");
    have_skin_ = true;
    // Two shapes are accepted: skin NAME, or skin NAME devices LETTERS with an unquoted "devices".
    // For example, skin "My Skin" devices SP.
    if (n != 2 && !(n == 4 && !t[2].quoted && t[2].text == "devices")) {
        err("expected: skin NAME [devices LETTERS]");
        return;
    }
    out_.name = t[1].units;
    // Without a devices part, devices keeps the empty value left by the reset in
    // parse_skin_source.
    if (n == 4) out_.devices = t[3].units;
    // 31 units leaves room for the terminator in the 32-unit header fields.
    if (out_.name.size() > 31) err("skin name longer than 31 units");
    if (out_.devices.size() > 31) err("devices text longer than 31 units");
    for (char16_t c : out_.name + out_.devices)
        if (c == 0) err("zero unit inside the skin name or devices");
}

void SourceParser::top_statement(const std::vector<Token>& t) {
    // A quoted first token never counts as a keyword, because its word is compared as empty.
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
        // At most kScreenVariantCount (32) variants are kept. Any extra one is reported and
        // dropped.
        if (out_.variants.size() >= kScreenVariantCount)
            err("more than 32 variants");
        else
            out_.variants.push_back(ScreenVariant{static_cast<int32_t>(a), static_cast<int32_t>(b)});
    } else if (w == "picture") {
        if (n != 2) {
            err("expected: picture NAME");
            return;
        }
        // Pictures get their index from their order here. That index is the one used by @INDEX and
        // by p.picture. Duplicate names are allowed.
        out_.pictures.push_back(t[1].units);
    } else if (w == "font") {
        if (n != 2) {
            err("expected: font \"DESCRIPTION\"");
            return;
        }
        out_.fonts.push_back(t[1].units);
    } else if (w == "image") {
        // Image statements are only collected here, as raw token text with their line; nothing in
        // this file checks them.
        SkinImageStatement s;
        for (std::size_t i = 1; i < n; ++i) s.tokens.push_back(t[i].text);
        s.line = line_no_;
        out_.images.push_back(std::move(s));
    } else if ((w == "form" || w == "kind") && n == 2) {
        SkinSection s;
        s.name = t[1].units;
        s.line = line_no_;
        auto& list = w == "form" ? out_.forms : out_.kinds;
        list.push_back(std::move(s));
        // The new section is always the last one in its list, which is how picture_values later
        // finds its index.
        stack_.push_back(&list.back());
    } else {
        err("unknown statement '" + t[0].text + "'");
    }
}

void SourceParser::section_statement(const std::vector<Token>& t) {
    const std::string& w = t[0].quoted ? std::string() : t[0].text;
    const std::size_t n = t.size();
    SkinSection* sec = stack_.back();
    // Controls and autos are only allowed directly inside a form. They are not allowed in a kind
    // or in a control.
    const bool in_form = stack_.size() == 1 && !out_.forms.empty() && sec == &out_.forms.back();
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
        if (!known) warnings_.push_back(line_msg(line_no_, "unknown auto-control kind '" + t[2].text + "'"));
        sec->autos.emplace_back(t[1].units, t[2].units);
        return;
    }
    // KEY TYPE VALUES...
    RecordKind kind;
    // Only an unquoted type word is accepted, so a line needs at least KEY TYPE VALUE.
    if (n < 3 || t[1].quoted || !kind_from_name(t[1].text, kind)) {
        err("expected: KEY TYPE VALUE...");
        return;
    }
    SkinProperty p;
    p.key = t[0].units;
    p.kind = kind;
    p.line = line_no_;
    // A property is added only when its values fit. A rejected line leaves no property behind, and
    // only its error remains.
    if (property_values(t, p)) sec->properties.push_back(std::move(p));
}

// v is scratch space for the parsed numbers. Each kind checks its exact token count and the
// numeric range of its field.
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
            // When the count is wrong, p.text stays empty, so the zero check below finds nothing.
            ok = n == 3;
            if (ok)
                p.text = t[2].units;
            else
                err("string: expected one text (quote it when it holds spaces)");
            for (char16_t c : p.text)
                if (c == 0) {
                    ok = false;
                    err("string: zero unit inside the text");
                    break;
                }
            break;
        case RecordKind::Color:
            ok = n == 6;
            // Exactly four values are needed, each 0..255. The loop stops at the first one that
            // fails.
            for (int i = 0; ok && i < 4; ++i) ok = parse_long(t[2 + i].text, 0, 255, v[i]);
            if (ok)
                for (int i = 0; i < 4; ++i) p.color[i] = static_cast<uint8_t>(v[i]);
            else
                err("color: expected red green blue fourth, each 0..255");
            break;
        case RecordKind::Font:
            // The index is only range-checked here; it is not compared with the font table.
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

// The full form is KEY picture NAME, eight coordinates, then a flag, which makes 12 tokens.
bool SourceParser::picture_values(const std::vector<Token>& t, SkinProperty& p) {
    long long v[8];
    bool ok = t.size() == 12;
    for (int i = 0; ok && i < 8; ++i) ok = parse_long(t[3 + i].text, 0, 65535, v[i]);
    long long flag = 0;
    if (ok) {
        const std::string& f = t[11].text;
        // "stretch" stores 1 and "tile" stores 0. Any other flag must be a number 0..255.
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
    // The name cannot be resolved yet because more picture statements may follow. So the reference
    // records where the property will sit, by index, and is resolved in finish.
    PendingRef r;
    // The open top-level section is the front of the stack. It is a kind only when it is the last
    // kind.
    r.kind_section = !out_.kinds.empty() && stack_.front() == &out_.kinds.back();
    r.top = (r.kind_section ? out_.kinds.size() : out_.forms.size()) - 1;
    // With two open sections, the inner one is the form's last control.
    r.control = stack_.size() == 2 ? static_cast<long>(stack_.front()->controls.size()) - 1 : -1;
    r.prop = stack_.back()->properties.size();
    r.name = t[2].units;
    r.quoted = t[2].quoted;  // a quoted name is never an index
    r.line = line_no_;
    pending_.push_back(std::move(r));
    return true;
}

// Only the innermost unclosed section is reported, numbered with the last line read. Picture
// references are resolved even when errors have already been found.
void SourceParser::finish() {
    if (!stack_.empty())
        errors_.push_back(
            line_msg(line_no_, "missing 'end' for section opened at line " + std::to_string(stack_.back()->line)));
    if (!have_skin_) errors_.push_back("line 1: missing 'skin NAME' statement");
    resolve_pictures();
}

// A picture reference is a name of the table, or @INDEX.
void SourceParser::resolve_pictures() {
    for (const PendingRef& r : pending_) {
        SkinSection& top = r.kind_section ? out_.kinds[r.top] : out_.forms[r.top];
        SkinSection& s = r.control < 0 ? top : top.controls[static_cast<std::size_t>(r.control)];
        // A reference whose property is absent at that index is skipped.
        if (r.prop >= s.properties.size()) continue;
        SkinProperty& p = s.properties[r.prop];
        const std::u16string& name = r.name;
        long long index = -1;
        // For example, with pictures ["a","b"], an unquoted @1 gives index 1 and @5 is reported as
        // unknown. A quoted "@1" is searched for by name instead.
        if (!r.quoted && name.size() > 1 && name[0] == u'@') {
            // An unreadable number becomes -2, which falls into the unknown-picture error below.
            if (!parse_long(util::utf8_from_utf16(name.substr(1)), 0, INT32_MAX, index)) index = -2;
        } else {
            // The first match wins when names repeat.
            for (std::size_t i = 0; i < out_.pictures.size(); ++i)
                if (out_.pictures[i] == name) {
                    index = static_cast<long long>(i);
                    break;
                }
        }
        // An index above 255 is refused even when the table has more pictures. On either error
        // p.picture keeps its earlier value.
        if (index < 0 || static_cast<std::size_t>(index) >= out_.pictures.size())
            errors_.push_back(line_msg(r.line, "unknown picture '" + util::utf8_from_utf16(name) + "'"));
        else if (index > 255)
            errors_.push_back(line_msg(r.line, "picture '" + util::utf8_from_utf16(name) + "' has an index above 255"));
        else
            p.picture = static_cast<uint32_t>(index);
    }
}

}  // namespace

bool parse_skin_source(const std::string& text, SkinSource& out, std::vector<std::string>& errors,
                       std::vector<std::string>& warnings) {
    // out is reset, but errors and warnings are only appended to. The result is errors.empty(), so
    // a caller passing a non-empty list always gets false.
    out = SkinSource{};
    SourceParser parser(out, errors, warnings);
    std::size_t pos = 0;
    // Splitting happens at each '\n'. A text ending in '\n' yields a final empty line, which is
    // counted but ignored. For example, "a\n" parses "a" and then "".
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        parser.parse_line(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    parser.finish();
    return errors.empty();
}

}  // namespace skinner
