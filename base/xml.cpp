/*
 * Wraps pugixml documents for callers that use wide strings. Each XmlNode is built from the shared
 * pointer of its document and a pugi node, and holder carries that document over to every node
 * found from another. Text going in is stripped of characters XML cannot carry and encoded as
 * UTF-8; text coming out is decoded by read_characters the way pugixml's as_wide decodes it.
 * Loading and saving go through a byte string. Functions that take a node answer an empty node
 * with an empty result, false, zero or empty text.
 */
#include "base/xml.h"

#include "base/file.h"
#include "base/path.h"
#include "util/utf.h"

namespace liba {

namespace {

// Declarations, comments and processing instructions are kept as nodes, so a loaded document saves
// with them.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi;

bool xml_char(wchar_t c) {
    // XML 1.0's set of allowed characters: tab, LF, CR and the rest of Unicode except other
    // controls, surrogates, U+FFFE and U+FFFF.
    if (c == 0x9 || c == 0xA || c == 0xD) return true;
    if (c < 0x20) return false;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    if (c == 0xFFFE || c == 0xFFFF) return false;
    return c <= 0x10FFFF;
}

// The filtering happens on the wide text before encoding, so no disallowed character reaches the
// UTF-8.
std::string utf8_clean(const std::wstring& text) { return pugi::as_utf8(xml_carried_text(text)); }

// The characters of a node's or attribute's text as the XML library reads
// UTF-8 (its as_wide), which files already read rely on: every sequence of a
// lead byte and enough continuation bytes gives its value, shortest form or
// not, and a byte that starts no such sequence is dropped. Written out here
// because the library's own conversion resizes a wide string through a part
// of the C++ runtime nothing else of a start touches.
template <class Put>
void read_characters(const char* s, Put put) {
    if (!s) return;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    std::size_t size = std::char_traits<char>::length(s);
    // tail gives the six payload bits of a continuation byte; follows checks that n bytes remain
    // and that bytes 1 to n-1 are all continuation bytes.
    auto tail = [&](std::size_t i) { return static_cast<unsigned>(p[i] & 0x3F); };
    auto follows = [&](std::size_t n) {
        if (size < n) return false;
        for (std::size_t i = 1; i < n; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        return true;
    };
    while (size > 0) {
        const unsigned lead = p[0];
        std::size_t used = 1;
        if (lead < 0x80) {
            put(lead);
        } else if (lead - 0xC0 < 0x20 && follows(2)) {
            put(((lead & 0x1F) << 6) | tail(1));
            used = 2;
        } else if (lead - 0xE0 < 0x10 && follows(3)) {
            put(((lead & 0x0F) << 12) | (tail(1) << 6) | tail(2));
            used = 3;
        } else if (lead - 0xF0 < 0x08 && follows(4)) {
            // Leads F5 to F7 pass as well, so a value can go up to 0x1FFFFF; an overlong form such
            // as C0 80 gives its value, here 0.
            put(((lead & 0x07) << 18) | (tail(1) << 12) | (tail(2) << 6) | tail(3));
            used = 4;
        }
        // A byte that matches no branch advances by one with nothing put, so a stray continuation
        // byte or a truncated sequence is dropped one byte at a time.
        p += used;
        size -= used;
    }
}

std::wstring wide(const char* s) {
    std::wstring out;
    if (s) out.reserve(std::char_traits<char>::length(s));
    read_characters(s, [&out](unsigned c) { out.push_back(static_cast<wchar_t>(c)); });
    return out;
}

// wide (s) encoded as util::utf8_from_wide encodes it.
std::string utf8_as_read(const char* s) {
    std::string out;
    if (s) out.reserve(std::char_traits<char>::length(s));
    read_characters(s, [&out](unsigned c) {
        // A value that util::append_utf8 refuses becomes U+FFFD (EF BF BD).
        if (!util::append_utf8(out, c)) out += "\xEF\xBF\xBD";
    });
    return out;
}

std::wstring trim(const std::wstring& s) {
    // Only these four ASCII blanks are trimmed; other Unicode spaces stay.
    const wchar_t* ws = L" \t\r\n";
    size_t a = s.find_first_not_of(ws);
    if (a == std::wstring::npos) return std::wstring();
    size_t b = s.find_last_not_of(ws);
    return s.substr(a, b - a + 1);
}

void collect_text(pugi::xml_node n, std::wstring& out) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        switch (c.type()) {
            // Each text piece is trimmed on its own, so "a <b>x</b> c" joins as "axc". CDATA is
            // kept verbatim, and comments and processing instructions add nothing.
            case pugi::node_pcdata: out += trim(wide(c.value())); break;
            case pugi::node_cdata: out += wide(c.value()); break;
            case pugi::node_element: collect_text(c, out); break;
            default: break;
        }
    }
}

XmlNode holder(const XmlNode& from, pugi::xml_node n) { return XmlNode(from.document(), n); }

}  // namespace

XmlNode xml_new_document() {
    auto doc = std::make_shared<pugi::xml_document>();
    // The root XmlNode is the document node itself.
    return XmlNode(doc, *doc);
}

XmlNode xml_load_file(const std::wstring& path) {
    std::string bytes;
    if (!os::read_whole_file(path, bytes)) return XmlNode();
    return xml_load_buffer(bytes.data(), bytes.size());
}

XmlNode xml_load_buffer(const void* data, size_t size) {
    // Null data is accepted only with size zero, and such a buffer then has no root element, so
    // the result is still empty.
    if (!data && size) return XmlNode();
    auto doc = std::make_shared<pugi::xml_document>();
    // encoding_auto lets pugixml choose the encoding from a byte-order mark or the declaration.
    pugi::xml_parse_result r = doc->load_buffer(data, size, kParseFlags, pugi::encoding_auto);
    // A document that parses but has no root element counts as a failure.
    if (!r || !doc->document_element()) return XmlNode();
    return XmlNode(doc, *doc);
}

bool xml_save_buffer(const XmlNode& document, std::string& out) {
    if (!document.is_document()) return false;
    // Written straight into the string: a stream would build the C++
    // library's locale for nothing.
    struct StringWriter : pugi::xml_writer {
        std::string& text;
        explicit StringWriter(std::string& t) : text(t) {}
        void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    };
    pugi::xml_node first = document.node().first_child();
    out.clear();
    // A declaration is prepended only when the document lacks one; an existing one is printed
    // along with the document.
    if (!first || first.type() != pugi::node_declaration) out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    StringWriter writer(out);
    // Indents with tabs and writes UTF-8 whatever encoding the document was loaded from.
    document.node().print(writer, "\t", pugi::format_default, pugi::encoding_utf8);
    return true;
}

bool xml_save_file(const XmlNode& document, const std::wstring& path) {
    if (!document.is_document()) return false;
    // The declaration names the encoding actually written.
    pugi::xml_node decl = document.node().first_child();
    // A declaration without an encoding attribute is left alone; the output is UTF-8 either way.
    if (decl && decl.type() == pugi::node_declaration && decl.attribute("encoding"))
        decl.attribute("encoding").set_value("UTF-8");
    std::string text;
    if (!xml_save_buffer(document, text)) return false;
    return os::write_file_atomically(path, text.data(), text.size());
}

int xml_child_count(const XmlNode& node) {
    if (!node) return 0;
    int n = 0;
    // Counts children of every type, text and comments included.
    for (pugi::xml_node c = node.node().first_child(); c; c = c.next_sibling()) ++n;
    return n;
}

XmlNode xml_child_at(const XmlNode& node, int index) {
    if (!node || index < 0) return XmlNode();
    int i = 0;
    // Walks from the first child, so index n costs n steps; an index past the end gives an empty
    // node.
    for (pugi::xml_node c = node.node().first_child(); c; c = c.next_sibling(), ++i)
        if (i == index) return holder(node, c);
    return XmlNode();
}

XmlNode xml_first_child(const XmlNode& node) {
    if (!node) return XmlNode();
    return holder(node, node.node().first_child());
}

XmlNode xml_next_sibling(const XmlNode& node) {
    if (!node) return XmlNode();
    return holder(node, node.node().next_sibling());
}

XmlNode xml_find_child(const XmlNode& node, const std::wstring& name) {
    if (!node) return XmlNode();
    for (pugi::xml_node c = node.node().first_child(); c; c = c.next_sibling())
        if (xml_node_name(holder(node, c)) == name) return holder(node, c);
    return XmlNode();
}

XmlNode xml_append_child(const XmlNode& parent, XmlNode& child) {
    // child is emptied on every path, failure included; the caller keeps only the returned node.
    XmlNode taken = child;
    child.reset();
    if (!parent || !taken || taken.is_document()) return XmlNode();
    pugi::xml_node p = parent.node();
    if (p.type() != pugi::node_element && p.type() != pugi::node_document) return XmlNode();
    pugi::xml_node result;
    // A node of the same document is moved; a node of another document is copied, and the original
    // stays there.
    if (taken.document() == parent.document()) {
        // Refuse moving a node below itself.
        for (pugi::xml_node a = p; a; a = a.parent())
            if (a == taken.node()) return XmlNode();
        result = p.append_move(taken.node());
    } else {
        result = p.append_copy(taken.node());
    }
    return holder(parent, result);
}

XmlNode xml_add_element(const XmlNode& node, const std::wstring& name) {
    if (!node || name.empty()) return XmlNode();
    pugi::xml_node p = node.node();
    if (p.type() != pugi::node_element && p.type() != pugi::node_document) return XmlNode();
    if (p.type() == pugi::node_document)
        for (pugi::xml_node c = p.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element) return XmlNode();  // one root element
    pugi::xml_node e = p.append_child(pugi::node_element);
    if (!e) return XmlNode();
    // The name is cleaned before encoding, so a name made only of disallowed characters ends up
    // empty here although the empty check above passed.
    e.set_name(utf8_clean(name).c_str());
    return holder(node, e);
}

std::wstring xml_carried_text(const std::wstring& text) {
    std::wstring clean;
    clean.reserve(text.size());
    for (wchar_t c : text)
        if (xml_char(c)) clean += c;
    return clean;
}

bool xml_set_attribute(const XmlNode& element, const std::wstring& name, const std::wstring& value) {
    if (!element.is_element() || name.empty()) return false;
    std::string n = utf8_clean(name);
    pugi::xml_attribute a = element.node().attribute(n.c_str());
    // An existing attribute keeps its place and takes the new value; a new one is appended after
    // the others.
    if (!a) a = element.node().append_attribute(n.c_str());
    return a && a.set_value(utf8_clean(value).c_str());
}

// An element's attribute by its name; empty when there is none.
static pugi::xml_attribute attribute_of(const XmlNode& node, const std::wstring& name) {
    if (!node.is_element()) return pugi::xml_attribute();
    // The name is encoded without the cleaning the setters apply.
    return node.node().attribute(pugi::as_utf8(name).c_str());
}

bool xml_get_attribute(const XmlNode& node, const std::wstring& name, std::wstring& out) {
    const pugi::xml_attribute a = attribute_of(node, name);
    if (!a) return false;
    out = wide(a.value());
    return true;
}

bool xml_get_attribute_utf8(const XmlNode& node, const std::wstring& name, std::string& out) {
    const pugi::xml_attribute a = attribute_of(node, name);
    if (!a) return false;
    out = utf8_as_read(a.value());
    return true;
}

bool xml_set_attribute_utf8(const XmlNode& element, const std::wstring& name, std::string_view value) {
    if (!element.is_element() || name.empty()) return false;
    std::string n = utf8_clean(name);
    pugi::xml_attribute a = element.node().attribute(n.c_str());
    if (!a) a = element.node().append_attribute(n.c_str());
    return a && a.set_value(xml_carried_utf8(value).c_str());
}

// Filters UTF-8 directly instead of widening it first: allowed ASCII is copied in runs, and each
// other sequence is copied byte for byte only when it decodes to an allowed character.
std::string xml_carried_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        // Plain ASCII in runs.
        const auto* q = p;
        while (q < end && *q < 0x80 && (*q >= 0x20 || *q == 0x9 || *q == 0xA || *q == 0xD)) ++q;
        out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
        p = q;
        if (p == end) break;
        int len = 1;
        // len gives the sequence length; a negative c is dropped together with its len bytes, and
        // ASCII control characters also land here and are dropped by xml_char.
        const long c = util::decode_utf8(p, end, len);
        if (c >= 0 && xml_char(static_cast<wchar_t>(c)))
            out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
        p += len;
    }
    return out;
}

bool xml_set_text(const XmlNode& node, const std::wstring& text) {
    if (!node) return false;
    pugi::xml_node n = node.node();
    switch (n.type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata:
        case pugi::node_comment: return n.set_value(utf8_clean(text).c_str());
        case pugi::node_element: {
            while (n.first_child()) n.remove_child(n.first_child());
            // Empty text leaves the element with no children instead of an empty text node.
            if (text.empty()) return true;
            pugi::xml_node t = n.append_child(pugi::node_pcdata);
            return t && t.set_value(utf8_clean(text).c_str());
        }
        default: return false;
    }
}

bool xml_get_text(const XmlNode& node, std::wstring& out) {
    if (!node) return false;
    pugi::xml_node n = node.node();
    switch (n.type()) {
        // Text nodes read trimmed; CDATA, comments and processing instructions read verbatim.
        case pugi::node_pcdata: out = trim(wide(n.value())); return true;
        case pugi::node_cdata:
        case pugi::node_comment:
        case pugi::node_pi: out = wide(n.value()); return true;
        default: break;
    }
    std::wstring text;
    // Elements and the document collect their descendants' text; other kinds, such as a doctype,
    // give empty text and still return true.
    collect_text(n, text);
    out = text;
    return true;
}

std::wstring xml_node_name(const XmlNode& node) {
    if (!node) return std::wstring();
    switch (node.node().type()) {
        case pugi::node_document: return L"#document";
        case pugi::node_pcdata: return L"#text";
        case pugi::node_cdata: return L"#cdata-section";
        case pugi::node_comment: return L"#comment";
        case pugi::node_doctype: return L"#doctype";
        // Elements, declarations and processing instructions give their own names.
        default: return wide(node.node().name());
    }
}

}  // namespace liba
