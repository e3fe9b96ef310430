#pragma once
// XML document helpers over pugixml.
//
// A node holder keeps its document alive (like a COM reference): copies share
// it. A null holder means "no node"; every function accepts one and fails.
// Loading keeps the declaration, comments and processing instructions, drops
// white-space-only text, detects UTF-8/UTF-16/UTF-32 from the mark or the
// declaration, and expands no entities and no DTD (a hostile document can
// neither make it hang nor grow). Saving writes UTF-8 with a declaration to a
// temporary file in the same folder, then renames it over the target: a failed
// save leaves the old file as it was. Nothing throws.
//
// Node names: elements and processing instructions by name; "#text",
// "#cdata-section", "#comment", "#document".
#include <memory>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace liba {

class XmlNode {
public:
    XmlNode() = default;
    XmlNode(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node) : doc_(std::move(doc)), node_(node) {
        if (!node_) doc_.reset();
    }
    explicit operator bool() const { return static_cast<bool>(node_); }
    bool is_null() const { return !node_; }
    bool is_document() const { return node_ && node_.type() == pugi::node_document; }
    bool is_element() const { return node_ && node_.type() == pugi::node_element; }
    pugi::xml_node node() const { return node_; }
    const std::shared_ptr<pugi::xml_document>& document() const { return doc_; }
    void reset() {
        doc_.reset();
        node_ = pugi::xml_node();
    }
    bool operator==(const XmlNode& o) const { return node_ == o.node_; }

private:
    std::shared_ptr<pugi::xml_document> doc_;
    pugi::xml_node node_;
};

XmlNode xml_new_document();
// Null for a missing or malformed file.
XmlNode xml_load_file(const std::wstring& path);
// Parses a document held in memory (for example an entry of a KMZ archive).
XmlNode xml_load_buffer(const void* data, size_t size);
// False when the node is not a document or the file cannot be written.
bool xml_save_file(const XmlNode& document, const std::wstring& path);
// The document as UTF-8 text with a declaration.
bool xml_save_buffer(const XmlNode& document, std::string& out);

int xml_child_count(const XmlNode& node);
// The child at index, counted from the first child on every call: walk the
// children with xml_first_child and xml_next_sibling instead.
XmlNode xml_child_at(const XmlNode& node, int index);
// The first child of any kind; null when there is none.
XmlNode xml_first_child(const XmlNode& node);
// The next node of the same parent; null after the last.
XmlNode xml_next_sibling(const XmlNode& node);
// The first direct child, of any kind, whose name equals the name exactly.
XmlNode xml_find_child(const XmlNode& node, const std::wstring& name);
// Appends the child (moved within its document, copied from another document);
// returns the appended node and empties the child holder.
XmlNode xml_append_child(const XmlNode& parent, XmlNode& child);
// A new element appended to the node (a document gets its root element).
XmlNode xml_add_element(const XmlNode& node, const std::wstring& name);

// Characters that XML 1.0 cannot carry (control characters other than tab,
// line feed and carriage return, surrogates, U+FFFE, U+FFFF) are left out of
// the attribute values and texts written by these two.
bool xml_set_attribute(const XmlNode& element, const std::wstring& name, const std::wstring& value);
// What of `text` an attribute value or a text written by those two keeps.
std::wstring xml_carried_text(const std::wstring& text);
// False, and out unchanged, when the node or the attribute is missing.
bool xml_get_attribute(const XmlNode& node, const std::wstring& name, std::wstring& out);
// The same two for a value kept as UTF-8 (a long text need not pass through
// wide text): the characters xml_get_attribute gives, as UTF-8 (util/utf.h's
// encoding of wide text); and the value written as xml_set_attribute writes
// it, with bytes that are not UTF-8 left out too.
bool xml_get_attribute_utf8(const XmlNode& node, const std::wstring& name, std::string& out);
bool xml_set_attribute_utf8(const XmlNode& element, const std::wstring& name, std::string_view value);
// What of the UTF-8 text an attribute value or a text keeps: the characters
// XML carries, without bytes that are not UTF-8.
std::string xml_carried_utf8(std::string_view text);
// Replaces the node's content by one text.
bool xml_set_text(const XmlNode& node, const std::wstring& text);
// The text of the node and its descendants: text nodes trimmed of white space
// at both ends, CDATA as it is.
bool xml_get_text(const XmlNode& node, std::wstring& out);
std::wstring xml_node_name(const XmlNode& node);

}  // namespace liba
