/*
 * Parses one requirements list into the shared Requirements. read_requirements splits each line
 * that has words into those words, its leading-space depth and a FILE:LINE place, then Reader
 * walks the lines as indented blocks. Each unindented line is a statement handled by top: form,
 * template and kind pass their block to section, which recurses through control into nested
 * template sections, and type passes its block to type_body. A 'skin' statement sets the files
 * that later skin-scoped statements are copied into, so it must come first in each list. Problems
 * are appended to errors as text and reading goes on.
 */
#include "requirements.h"

#include <fstream>
#include <initializer_list>

namespace skinlint {

namespace {

// One source line that has words. indent counts leading spaces only, so a line starting with a tab
// has depth 0.
struct Line {
    int indent = 0;
    std::vector<std::string> words;
    Where where;
};

// Words of a line; "..." may hold blanks. False on an unclosed quote.
bool split(const std::string& text, std::vector<std::string>& out) {
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
        // A '#' ends the line only where a word would start, so "a#b" stays one word while "# x"
        // drops the rest of the line.
        if (i >= text.size() || text[i] == '#') break;
        std::string w;
        if (text[i] == '"') {
            const size_t end = text.find('"', i + 1);
            if (end == std::string::npos) return false;
            w = text.substr(i + 1, end - i - 1);
            // Scanning resumes right after the closing quote with no blank needed, so "a b"c gives
            // the words a b and c, and "" gives an empty word.
            i = end + 1;
        } else {
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') w += text[i++];
        }
        out.push_back(w);
    }
    return true;
}

// Reads WxH with digits on both sides of the first 'x', so 240x320 gives 240 and 320. The
// 11-character cap leaves at most nine digits on either side, so stoi cannot overflow. A zero side
// fails, but leading zeros pass.
bool parse_size(const std::string& text, int& w, int& h) {
    const size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size() || text.size() > 11) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (i != x && (text[i] < '0' || text[i] > '9')) return false;
    w = std::stoi(text.substr(0, x));
    h = std::stoi(text.substr(x + 1));
    return w > 0 && h > 0;
}

// Walks the lines once, appending to reqs_ and errors_. current_ holds the skin files named by the
// last 'skin' statement and starts empty for each list.
class Reader {
public:
    Reader(Requirements& r, std::vector<std::string>& e) : reqs_(r), errors_(e) {}

    // An indented line reached here has no statement above it, and each such line gets its own
    // message. A whole block is consumed even when top rejects its statement, so its children
    // never reach this depth-0 check.
    void read(const std::vector<Line>& lines) {
        size_t i = 0;
        while (i < lines.size()) {
            const Line& l = lines[i];
            if (l.indent != 0) {
                error(l, "indented line outside a block");
                ++i;
                continue;
            }
            const size_t end = block_end(lines, i);
            top(lines, i, end);
            i = end;
        }
    }

private:
    void error(const Line& l, const std::string& m) { errors_.push_back(l.where + ": " + m); }

    // One past the last line indented deeper than line i.
    static size_t block_end(const std::vector<Line>& lines, size_t i) {
        size_t j = i + 1;
        while (j < lines.size() && lines[j].indent > lines[i].indent) ++j;
        return j;
    }

    // Skin-scoped statements need a 'skin' statement first, and the message names the rejected
    // word.
    bool need_skin(const Line& l) {
        if (!current_.empty()) return true;
        error(l, "'" + l.words[0] + "' before any 'skin' statement");
        return false;
    }

    // i is the statement line and [i+1, end) is its block. Error branches return before the final
    // children check, so the children of a rejected statement are skipped with no message.
    void top(const std::vector<Line>& lines, size_t i, size_t end) {
        const Line& l = lines[i];
        const std::string& w = l.words[0];
        const size_t n = l.words.size();
        const bool children = end > i + 1;
        if (w == "skin") {
            if (n < 2) return error(l, "expected: skin FILE...");
            // Replaces the set rather than adding to it: after 'skin a b' then 'skin c', later
            // statements go to c only. Each named file gets a SkinReq even when nothing is yet
            // required of it.
            current_.assign(l.words.begin() + 1, l.words.end());
            for (const auto& f : current_) reqs_.skins[f].file = f;
        } else if (w == "screens") {
            if (!need_skin(l)) return;
            for (size_t k = 1; k < n; ++k) {
                Screen s;
                // A bad word stops the line, but the screens before it were already added to every
                // current skin.
                if (!parse_screen(l.words[k], s))
                    return error(l, "bad screen '" + l.words[k] + "' (pocketpc:WxH or smartphone:WxH)");
                for (const auto& f : current_) reqs_.skins[f].screens.push_back(s);
            }
        } else if (w == "screens-of") {
            if (!need_skin(l)) return;
            if (n < 4) return error(l, "expected: screens-of FILE FORM CONTROL...");
            ScreensOf s{l.words[1], std::vector<std::string>(l.words.begin() + 2, l.words.end()), l.where};
            for (const auto& f : current_) reqs_.skins[f].screens_of.push_back(s);
        } else if (w == "form") {
            if (!need_skin(l)) return;
            if (n != 2) return error(l, "expected: form NAME");
            FormReq f{l.words[1], {}, l.where};
            // The block is parsed once into f, then copied into each current skin.
            section(lines, i + 1, end, f.body);
            for (const auto& file : current_) reqs_.skins[file].forms.push_back(f);
        } else if (w == "template") {
            if (!need_skin(l)) return;
            if (n < 3) return error(l, "expected: template FORM CONTROL...");
            TemplateReq t{std::vector<std::string>(l.words.begin() + 1, l.words.end()), {}, l.where};
            section(lines, i + 1, end, t.body);
            for (const auto& file : current_) reqs_.skins[file].templates.push_back(t);
        } else if (w == "kind") {
            if (!need_skin(l)) return;
            if (n != 3) return error(l, "expected: kind NAME TYPE");
            KindReq k{l.words[1], l.words[2], {}, l.where};
            section(lines, i + 1, end, k.body);
            for (const auto& file : current_) reqs_.skins[file].kinds.push_back(k);
        } else if (w == "font-face") {
            if (!need_skin(l)) return;
            if (n != 2) return error(l, "expected: font-face \"FACE\"");
            // Needs a skin, yet the face goes to the list-wide font_faces, not to the current
            // skins.
            reqs_.font_faces.emplace_back(l.words[1], l.where);
        } else if (w == "type") {
            if (n != 2 && n != 3) return error(l, "expected: type NAME [BASE]");
            TypeDef t;
            t.name = l.words[1];
            t.base = n == 3 ? l.words[2] : std::string();
            t.where = l.where;
            type_body(lines, i + 1, end, t);
            // The body is read first, so its errors are reported even for a repeated name.
            // reqs_.types outlives one list, so a name defined in two lists is caught too.
            if (reqs_.types.count(t.name)) return error(l, "type " + t.name + " is defined twice");
            reqs_.types[t.name] = t;
            // Returns because type_body already took the block, and the shared children check
            // below would flag it.
            return;
        } else if (w == "text" || w == "text-picture") {
            if (n < 2) return error(l, "expected: " + w + " KEY...");
            for (size_t k = 1; k < n; ++k)
                (w == "text" ? reqs_.texts : reqs_.text_pictures).push_back(TextReq{l.words[k], l.where});
        } else if (w == "file") {
            // parse_size fills max_width and max_height in place; without max they stay 0. For
            // example, 'file logo.png max 64x64' gives 64 and 64.
            FileReq f{n >= 2 ? l.words[1] : std::string(), 0, 0, l.where};
            if (!(n == 2 || (n == 4 && l.words[2] == "max" && parse_size(l.words[3], f.max_width, f.max_height))))
                return error(l, "expected: file NAME [max WxH]");
            // Rejects a name containing "..", an empty name (possible through "") and a name
            // starting with '/'.
            if (f.name.find("..") != std::string::npos || f.name.empty() || f.name[0] == '/')
                return error(l, "a file is named by its place in the program folder");
            reqs_.files.push_back(f);
        } else {
            return error(l, "unknown statement '" + w + "'");
        }
        // Only the first child line is reported, once per statement.
        if (children && w != "form" && w != "template" && w != "kind")
            error(lines[i + 1], "'" + w + "' takes no indented lines");
    }

    // "WORD KEY KIND" with WORD one of the given words: the key it asks for.
    static bool key_line(const Line& l, std::initializer_list<const char*> words, KeyReq& out) {
        if (l.words.size() != 3 || !parse_record_kind(l.words[2], out.kind)) return false;
        for (const char* w : words)
            if (l.words[0] == w) {
                out.key = l.words[1];
                out.where = l.where;
                return true;
            }
        return false;
    }

    // Calls f(line, first child, one past the last child) for each line of
    // lines[i, end) at the block's own depth.
    template <class F>
    static void each(const std::vector<Line>& lines, size_t i, size_t end, F f) {
        while (i < end) {
            const size_t next = block_end(lines, i);
            f(lines[i], i + 1, next);
            i = next;
        }
    }

    void no_children(const std::vector<Line>& lines, size_t first, size_t end) {
        if (first < end) error(lines[first], "unexpected indented line");
    }

    // Each line of a type's block is key, forbid or ref, and none may have children.
    void type_body(const std::vector<Line>& lines, size_t i, size_t end, TypeDef& t) {
        each(lines, i, end, [&](const Line& l, size_t first, size_t next) {
            const std::string& w = l.words[0];
            const size_t n = l.words.size();
            KeyReq k;
            if (key_line(l, {"key", "forbid"}, k)) {
                (w == "key" ? t.keys : t.forbidden).push_back(k);
            } else if (w == "ref" && (n == 3 || n == 4) && (l.words[2] == "kind" || l.words[2] == "form")) {
                const std::string type = n == 4 ? l.words[3] : std::string();
                // The third word picks form (true) or kind (false). The optional fourth word names
                // the kind's type and is empty when absent.
                t.refs.push_back(RefReq{l.words[1], l.words[2] == "form", type, l.where});
            } else {
                error(l, "expected in a type: key KEY KIND, forbid KEY KIND or ref KEY kind|form [TYPE]");
            }
            no_children(lines, first, next);
        });
    }

    // A section line is key, auto or control, and only control may have children, which control()
    // reads. The children of an unrecognised line are skipped with no further message.
    void section(const std::vector<Line>& lines, size_t i, size_t end, SectionReq& out) {
        each(lines, i, end, [&](const Line& l, size_t first, size_t next) {
            const std::string& w = l.words[0];
            const size_t n = l.words.size();
            KeyReq k;
            if (key_line(l, {"key"}, k)) {
                out.keys.push_back(k);
                no_children(lines, first, next);
            } else if (w == "auto" && n == 3) {
                out.autos.push_back(AutoReq{l.words[1], l.words[2], l.where});
                no_children(lines, first, next);
            } else if (w == "control" && (n == 2 || n == 3)) {
                ControlReq c;
                c.name = l.words[1];
                c.type = n == 3 ? l.words[2] : std::string();
                c.where = l.where;
                // first and next bound the control's own block, so nesting follows indentation to
                // any depth.
                control(lines, first, next, c);
                out.controls.push_back(c);
            } else {
                error(l, "expected in a section: control NAME [TYPE], key KEY KIND or auto NAME KIND");
            }
        });
    }

    void control(const std::vector<Line>& lines, size_t i, size_t end, ControlReq& c) {
        each(lines, i, end, [&](const Line& l, size_t first, size_t next) {
            KeyReq k;
            if (key_line(l, {"key"}, k)) {
                c.keys.push_back(k);
                no_children(lines, first, next);
            } else if (l.words[0] == "template" && l.words.size() == 1) {
                // A second 'template' line in the same control replaces the earlier section.
                c.tmpl = std::make_shared<SectionReq>();
                section(lines, first, next, *c.tmpl);
            } else {
                error(l, "expected in a control: key KEY KIND or template");
                no_children(lines, first, next);
            }
        });
    }

    Requirements& reqs_;
    std::vector<std::string>& errors_;
    // Stays empty until the first 'skin' statement; need_skin tests it.
    std::vector<std::string> current_;
};

}  // namespace

// Gives "smartphone 176x220" or "pocketpc 240x320", with a space where parse_screen expects a
// colon.
std::string Screen::text() const {
    return std::string(smartphone ? "smartphone " : "pocketpc ") + std::to_string(width) + "x" + std::to_string(height);
}

// Accepts pocketpc:WxH or smartphone:WxH with each side at most 4096, so smartphone:176x220 gives
// true, 176 and 220. out.smartphone is set before the size check, so a failed parse can still
// change out.
bool parse_screen(const std::string& text, Screen& out) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    const std::string kind = text.substr(0, colon);
    if (kind != "pocketpc" && kind != "smartphone") return false;
    out.smartphone = kind == "smartphone";
    return parse_size(text.substr(colon + 1), out.width, out.height) && out.width <= 4096 && out.height <= 4096;
}

// Compares the text with record_kind_name of every kind from 0 to kRecordKindCount-1. out is left
// unchanged when none matches.
bool parse_record_kind(const std::string& text, skinner::RecordKind& out) {
    for (int k = 0; k < skinner::kRecordKindCount; ++k)
        if (text == skinner::record_kind_name(static_cast<skinner::RecordKind>(k))) {
            out = static_cast<skinner::RecordKind>(k);
            return true;
        }
    return false;
}

void read_requirements(const std::string& path, Requirements& reqs, std::vector<std::string>& errors) {
    // Appends to reqs and errors, so lists read one after another merge, and the skins and types
    // of earlier lists stay in place.
    std::ifstream in(path);
    if (!in) {
        errors.push_back(path + ": cannot read");
        return;
    }
    std::vector<Line> lines;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        Line l;
        // Every line read is counted, so blank and comment lines keep later places right.
        l.where = path + ":" + std::to_string(number);
        while (l.indent < static_cast<int>(text.size()) && text[static_cast<size_t>(l.indent)] == ' ') ++l.indent;
        if (!split(text, l.words)) {
            // The line is dropped and the rest of the file is still read.
            errors.push_back(l.where + ": unclosed quote");
            continue;
        }
        // Lines without words are dropped, so they neither start nor end a block.
        if (!l.words.empty()) lines.push_back(l);
    }
    Reader(reqs, errors).read(lines);
}

}  // namespace skinlint
