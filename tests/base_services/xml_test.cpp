// XML helpers and typed attributes.
#include <gtest/gtest.h>

#include "base/text.h"
#include "base/xml.h"
#include "base/xml_attr.h"
#include "util/utf.h"
#include "test_util.h"
#include "tests/support/disk_faults.h"

#include <sys/resource.h>

using namespace liba;

namespace {

// Attribute values cover one case for each typed getter: max_speed and lat convert, bad converts
// to no number, follow is a boolean and measure is a name that the measure getter reads as 2. The
// root holds three element children between runs of white-space text, and the last one differs
// from the root only in case.
const char kSettings[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- settings of Wayrune -->\n"
    "<Settings>\n"
    "  <Preference max_speed=\"120\" measure=\"SYSTEM_NAUTICAL\" follow=\"True\" lat=\"55.123456\" bad=\"abc\"/>\n"
    "  <Dashboard>\n"
    "    <Slot name=\"left\">Speed</Slot>\n"
    "  </Dashboard>\n"
    "  <settings/>\n"
    "</Settings>\n";

class Xml : public ::testing::Test {
protected:
    // Writes the bytes into the temporary folder and returns the wide path, which the library's
    // load and save functions take.
    std::wstring write(const std::string& name, const std::string& bytes) {
        wrtest::write_file(dir.file(name), bytes);
        return dir.wfile(name);
    }
    // The shell's command -v exits with 0 only when the tool is found, so the lint check runs only
    // where xmllint is installed.
    bool have_xmllint() { return std::system("command -v xmllint >/dev/null 2>&1") == 0; }
    wrtest::TempDir dir;
};

// The sibling walk, the count and the index lookup must agree on every child. An empty node, or an
// element with only attributes, has no first child.
TEST_F(Xml, ChildrenAreWalkedOneAfterTheOther) {
    XmlNode doc = xml_load_file(write("settings.ini", kSettings));
    std::vector<std::wstring> names;
    for (XmlNode c = xml_first_child(doc); c; c = xml_next_sibling(c)) names.push_back(xml_node_name(c));
    ASSERT_EQ(names.size(), static_cast<std::size_t>(xml_child_count(doc)));
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], xml_node_name(xml_child_at(doc, static_cast<int>(i))));
    EXPECT_FALSE(xml_first_child(XmlNode()));
    EXPECT_FALSE(xml_next_sibling(XmlNode()));
    EXPECT_FALSE(xml_first_child(xml_find_child(xml_find_child(doc, L"Settings"), L"Preference")));
}

// Runs of white space between elements are not counted, so the root's count is 3 and not 7. Both
// an unreadable path and mismatched tags give an empty document.
TEST_F(Xml, LoadFindAndCountSkipWhitespaceText) {
    XmlNode doc = xml_load_file(write("settings.ini", kSettings));
    ASSERT_TRUE(doc);
    EXPECT_EQ(xml_node_name(doc), L"#document");
    EXPECT_EQ(xml_child_count(doc), 3);  // declaration, comment, root
    EXPECT_EQ(xml_node_name(xml_child_at(doc, 1)), L"#comment");
    XmlNode root = xml_find_child(doc, L"Settings");
    ASSERT_TRUE(root);
    EXPECT_EQ(xml_child_count(root), 3);
    EXPECT_FALSE(xml_child_at(root, 3));
    EXPECT_FALSE(xml_child_at(root, -1));
    EXPECT_FALSE(xml_find_child(root, L"preference"));  // case-sensitive
    EXPECT_EQ(xml_node_name(xml_child_at(root, 2)), L"settings");
    std::wstring text;
    XmlNode slot = xml_find_child(xml_find_child(root, L"Dashboard"), L"Slot");
    EXPECT_TRUE(xml_get_text(slot, text));
    EXPECT_EQ(text, L"Speed");
    EXPECT_EQ(xml_node_name(xml_child_at(slot, 0)), L"#text");
    EXPECT_FALSE(xml_load_file(dir.wfile("missing.ini")));
    EXPECT_FALSE(xml_load_file(write("bad.ini", "<Settings><a></Settings>")));
}

// The declaration is renamed to UTF-16 and a little-endian byte order mark is put before the text,
// so the loader has to detect and convert the encoding before building the tree.
TEST_F(Xml, Utf16InputGivesTheSameTree) {
    std::string text = kSettings;
    text.replace(text.find("UTF-8"), 5, "UTF-16");
    XmlNode doc = xml_load_file(write("u16.ini", "\xff\xfe" + encode_utf16le(to_wide(text))));
    ASSERT_TRUE(doc);
    XmlNode root = xml_find_child(doc, L"Settings");
    EXPECT_EQ(xml_child_count(root), 3);
    int speed = 0;
    EXPECT_TRUE(get_attribute_int(xml_find_child(root, L"Preference"), L"max_speed", speed));
    EXPECT_EQ(speed, 120);
}

// Every failed read, whether from text that does not convert, a missing attribute or an empty
// node, returns false and leaves the caller's variable as it was.
TEST_F(Xml, TypedAttributesKeepTheDestinationWhenTheTextDoesNotConvert) {
    XmlNode doc = xml_load_file(write("settings.ini", kSettings));
    XmlNode pref = xml_find_child(xml_find_child(doc, L"Settings"), L"Preference");
    int i = 7;
    EXPECT_FALSE(get_attribute_int(pref, L"bad", i));
    EXPECT_EQ(i, 7);
    EXPECT_FALSE(get_attribute_int(pref, L"absent", i));
    EXPECT_EQ(i, 7);
    double d = 1.5;
    EXPECT_FALSE(get_attribute_double(pref, L"bad", d));
    EXPECT_EQ(d, 1.5);
    EXPECT_TRUE(get_attribute_double(pref, L"lat", d));
    EXPECT_DOUBLE_EQ(d, 55.123456);
    bool b = false;
    EXPECT_TRUE(get_attribute_bool(pref, L"follow", b));
    EXPECT_TRUE(b);
    int m = -1;
    EXPECT_TRUE(get_attribute_measure(pref, L"measure", m));
    EXPECT_EQ(m, 2);
    std::wstring t = L"keep";
    EXPECT_FALSE(xml_get_attribute(pref, L"absent", t));
    EXPECT_EQ(t, L"keep");
    EXPECT_FALSE(xml_get_attribute(XmlNode(), L"x", t));

    // The setters write numbers with six decimals and booleans as lowercase words. A measure value
    // outside what the setter knows (3 here) is refused, while 1 is written as its name.
    XmlNode out = xml_add_element(xml_new_document(), L"GPSPoint");
    EXPECT_TRUE(set_attribute_int(out, L"n_satellites", 8));
    EXPECT_TRUE(set_attribute_double(out, L"longitude", 37.5));
    EXPECT_TRUE(set_attribute_double(out, L"height", -0.25));
    EXPECT_TRUE(set_attribute_bool(out, L"follow", false));
    EXPECT_FALSE(set_attribute_measure(out, L"measure", 3));
    EXPECT_TRUE(set_attribute_measure(out, L"measure", 1));
    EXPECT_TRUE(xml_get_attribute(out, L"longitude", t));
    EXPECT_EQ(t, L"37.500000");
    EXPECT_TRUE(xml_get_attribute(out, L"height", t));
    EXPECT_EQ(t, L"-0.250000");
    EXPECT_TRUE(xml_get_attribute(out, L"follow", t));
    EXPECT_EQ(t, L"false");
    EXPECT_TRUE(xml_get_attribute(out, L"measure", t));
    EXPECT_EQ(t, L"SYSTEM_ENGLISH");
    EXPECT_FALSE(xml_get_attribute(out, L"absent", t));
    EXPECT_FALSE(set_attribute_int(XmlNode(), L"x", 1));
}

TEST_F(Xml, BuildSaveAndLoadRoundTrip) {
    XmlNode doc = xml_new_document();
    XmlNode root = xml_add_element(doc, L"Settings");
    ASSERT_TRUE(root);
    // A document may hold only one root element, so a second top-level element is refused.
    EXPECT_FALSE(xml_add_element(doc, L"Second"));  // one root element
    XmlNode pref = xml_add_element(root, L"Preference");
    // Markup characters and quotes must be escaped on save and come back unchanged on load.
    xml_set_attribute(pref, L"track", L"%app_path%/track/a<b>&\"c\".trk");
    xml_set_attribute(pref, L"ctl",
                      std::wstring(L"a\x01"
                                   L"b\xFFFF"
                                   L"c",
                                   5));  // invalid XML characters are left out
    xml_set_text(xml_add_element(root, L"Note"), L"Grüße \U0001F600");
    // The same rules for a value given as UTF-8, where bytes that are not
    // UTF-8 are left out too.
    xml_set_attribute_utf8(pref, L"utf8",
                           "a\x01"
                           "b\xEF\xBF\xBF"
                           "c\xED\xA0\x80\x80\xFF<\xC3\xA9&\xF0\x9F\x98\x80");
    ASSERT_TRUE(xml_save_file(doc, dir.wfile("out.ini")));
    // The saved file is also checked by an outside parser when one is present, so the writer's
    // escaping is tested by more than its own reader.
    if (have_xmllint()) {
        std::string cmd = "xmllint --noout '" + dir.file("out.ini") + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    XmlNode back = xml_load_file(dir.wfile("out.ini"));
    ASSERT_TRUE(back);
    XmlNode r = xml_find_child(back, L"Settings");
    std::wstring t;
    EXPECT_TRUE(xml_get_attribute(xml_find_child(r, L"Preference"), L"track", t));
    EXPECT_EQ(t, L"%app_path%/track/a<b>&\"c\".trk");
    EXPECT_TRUE(xml_get_attribute(xml_find_child(r, L"Preference"), L"ctl", t));
    EXPECT_EQ(t, L"abc");
    EXPECT_TRUE(xml_get_attribute(xml_find_child(r, L"Preference"), L"utf8", t));
    EXPECT_EQ(t, L"abc<\u00e9&\U0001F600");
    EXPECT_TRUE(xml_get_text(xml_find_child(r, L"Note"), t));
    EXPECT_EQ(t, L"Grüße \U0001F600");
    // Only a document node can be saved, so saving the root element fails.
    EXPECT_FALSE(xml_save_file(r, dir.wfile("x.ini")));  // not a document
}

// Two kinds of failure are tried: a path whose parent is a regular file, and a write under the
// simulated full disk. After both, the original file must still be there byte for byte.
TEST_F(Xml, FailedSaveLeavesTheOldFile) {
    XmlNode doc = xml_load_file(write("settings.ini", kSettings));
    wrtest::write_file(dir.file("plain"), "file");
    EXPECT_FALSE(xml_save_file(doc, dir.wfile("plain/settings.ini")));
    {
        wrtest::FullDisk full(10);
        // The FullDisk guard is limited to this block, so the read further down runs with normal
        // disk behaviour again.
        EXPECT_FALSE(xml_save_file(doc, dir.wfile("settings.ini")));
    }
    EXPECT_EQ(wrtest::read_file(dir.file("settings.ini")), kSettings);
}

// CDATA content comes back exactly, with its spaces and markup, while plain text is trimmed: " A "
// gives "A" and the newline-wrapped coordinates give "1,2,0".
TEST_F(Xml, TextWithCdataAndAppendAcrossDocuments) {
    XmlNode kml = xml_load_file(write("doc.kml",
                                      "<kml><Document><Placemark><name> A </name>"
                                      "<description><![CDATA[ <b>x</b> ]]></description>"
                                      "<coordinates>\n  1,2,0\n</coordinates></Placemark></Document></kml>"));
    ASSERT_TRUE(kml);
    XmlNode pm = xml_find_child(xml_find_child(xml_find_child(kml, L"kml"), L"Document"), L"Placemark");
    std::wstring t;
    EXPECT_TRUE(xml_get_text(xml_find_child(pm, L"description"), t));
    EXPECT_EQ(t, L" <b>x</b> ");
    EXPECT_TRUE(xml_get_text(xml_find_child(pm, L"coordinates"), t));
    EXPECT_EQ(t, L"1,2,0");

    XmlNode target = xml_new_document();
    XmlNode folder = xml_add_element(target, L"Folder");
    // Appending a node from another document copies it into the target and empties the holder that
    // was passed in.
    XmlNode moved = xml_append_child(folder, pm);
    EXPECT_FALSE(pm);  // the holder is emptied
    ASSERT_TRUE(moved);
    kml.reset();  // the copy does not depend on the source document
    EXPECT_TRUE(xml_get_text(xml_find_child(moved, L"name"), t));
    EXPECT_EQ(t, L"A");
    // Within one document the node moves.
    XmlNode a = xml_add_element(folder, L"A");
    XmlNode b = xml_add_element(folder, L"B");
    XmlNode a2 = a;
    // Within one document the node is moved rather than copied, so folder still has two children,
    // A now under B.
    xml_append_child(b, a2);
    EXPECT_EQ(xml_child_count(folder), 2);
    EXPECT_TRUE(xml_find_child(b, L"A"));
    XmlNode self = b;
    // A node cannot become its own child, and the call returns an empty node.
    EXPECT_FALSE(xml_append_child(b, self));
}

// Attribute and element text widen as the XML library's own conversion
// does, which files already read depend on (dropped bytes, overlong forms).
TEST_F(Xml, TextWidensAsTheXmlLibraryDoes) {
    // A mix of well-formed and malformed UTF-8 values. Each one must widen exactly as the
    // library's own conversion does, whatever that conversion keeps or drops.
    const std::string cases[] = {
        "plain",
        "caf\xC3\xA9",
        "\xE2\x82\xAC 5",
        "\xF0\x9F\x97\xBA map",
        "bad\xFFlead",
        "lone\x80tail",
        "cut\xC3",
        "cut\xE2\x82",
        "cut\xF0\x9F\x97",
        "\xC0\xAF overlong",
        "\xED\xA0\x80 sur",
        "\xF7\xBF\xBF\xBF big",
        "\xF8\x88\x80\x80\x80"
        "five",
        "\xE2\x28\xA1 mixed",
        "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x97\xBA\xFE"
        "b",
    };
    for (const std::string& value : cases) {
        // The same bytes go into an attribute and into element text, so both read paths are held
        // to the same reference.
        const std::string doc = "<r a=\"" + value + "\">" + value + "</r>";
        XmlNode root = xml_find_child(xml_load_buffer(doc.data(), doc.size()), L"r");
        std::wstring attribute, text;
        ASSERT_TRUE(xml_get_attribute(root, L"a", attribute)) << value;
        ASSERT_TRUE(xml_get_text(root, text)) << value;
        // The reference is the library's own narrow-to-wide conversion. The UTF-8 getter is
        // compared with that result encoded again, not with the input bytes.
        const std::wstring expected = pugi::as_wide(value.c_str());
        EXPECT_EQ(attribute, expected) << value;
        EXPECT_EQ(text, expected) << value;
        std::string utf8;
        ASSERT_TRUE(xml_get_attribute_utf8(root, L"a", utf8)) << value;
        EXPECT_EQ(utf8, util::utf8_from_wide(expected)) << value;
    }
}

TEST_F(Xml, EntityBombNeitherHangsNorGrows) {
    std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    bomb += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n";
    // Each level from 2 to 9 repeats the level before it ten times, so lol9 would stand for 10^9
    // copies of "lol", about 3 GB of text if it were expanded.
    for (int i = 2; i <= 9; ++i) {
        std::string prev = "&lol" + std::to_string(i - 1) + ";";
        std::string body;
        for (int k = 0; k < 10; ++k) body += prev;
        bomb += "<!ENTITY lol" + std::to_string(i) + " \"" + body + "\">\n";
    }
    // The external entity points at a local system file, whose text must not show up in the loaded
    // document.
    bomb += "<!ENTITY ext SYSTEM \"file:///etc/passwd\">\n]>\n<lolz a=\"&lol9;\">&lol9;&ext;</lolz>\n";
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    XmlNode doc = xml_load_file(write("laughs.xml", bomb));
    getrusage(RUSAGE_SELF, &after);
    // On Linux ru_maxrss is in kilobytes, so the peak resident size may grow by less than 50 MB
    // during the load.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 50 * 1024);  // kB
    // Rejecting the document outright is accepted. If it loads, the element text must stay short
    // and hold nothing from the external file.
    if (doc) {
        std::wstring t;
        xml_get_text(xml_find_child(doc, L"lolz"), t);
        EXPECT_LT(t.size(), 100u);
        EXPECT_EQ(t.find(L"root:"), std::wstring::npos);
    }
}

}  // namespace
