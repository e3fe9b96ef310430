// The printer of the skin text form: a SkinSource as its canonical text.
#include <algorithm>

#include "skinner/skinfile/skin_source.h"
#include "skinner/skinfile/skin_text.h"
#include "util/utf.h"

namespace skinner {

namespace {

using skin_text::is_keyword;
using skin_text::property_less;
using skin_text::section_less;

// Quotes are needed for an empty text, a keyword, any unit up to space, DEL, '"', '\\', '#', any
// surrogate, or a leading '@' (which the parser would take as a picture index).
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
            out += util::utf8_from_utf16(s.substr(i, 2));
            ++i;
        } else {
            out += util::utf8_from_utf16(std::u16string(1, c));
        }
    }
    return out + "\"";
}

// Properties and controls are sorted on copies, so src is left as it is. stable_sort keeps the
// stored order among entries that compare equal. Autos are printed in their stored order.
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
                // A name is printed only when exactly one table entry has it. Otherwise the
                // parser's first-match lookup could choose another index. For example, with
                // pictures ["a","a"] and index 1, the text is @1. An index past the table also
                // gives @INDEX.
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
                // This mirrors picture_values: 0 prints tile, 1 prints stretch, and any other flag
                // prints as a number.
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
    // The devices field is always written, quoted as "" when it is empty, so the text keeps the
    // four-token skin shape.
    std::string out = "skin " + quote(src.name) + " devices " + quote(src.devices) + "\n";
    for (const ScreenVariant& v : src.variants)
        out += "variant " + std::to_string(v.width) + " " + std::to_string(v.height) + "\n";
    // Pictures are printed in their stored order, because their indices come from that order.
    // Forms and kinds are sorted, and each is preceded by a blank line.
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

}  // namespace skinner
