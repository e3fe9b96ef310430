// The language translator on UTF-16 and 8-bit language files.
#include <gtest/gtest.h>

#include "base/text.h"
#include "base/translator.h"
#include "test_util.h"

using namespace liba;

namespace {

// Each line tests one reading rule. A key and its text are split at a space or at '=', and the
// text after that split is kept exactly, spaces included. Lines starting with // are skipped. A
// key alone on its line takes the next non-empty line as its text. The set also holds a character
// outside the BMP, an empty text and a repeated key. Five keys result: btnOk, mitX, keyAlone,
// smile and empty.
const std::wstring kContent =
    L"btnOk Ok\r\n// comment line\r\nmitX=  A \r\n  keyAlone\r\n\r\nNext line\r\n"
    L"smile \U0001F600\r\nempty=\r\nbtnOk= Later\r\n//x=y\r\n";

class Translator : public ::testing::Test {
protected:
    // Writes the raw bytes into the temporary folder and returns the wide path that
    // StringTranslator takes.
    std::wstring write(const std::string& name, const std::string& bytes) {
        wrtest::write_file(dir.file(name), bytes);
        return dir.wfile(name);
    }
    // Shared by every encoding test, so each byte form of kContent must produce the same table.
    static void expect_content(const StringTranslator& t) {
        EXPECT_EQ(t.translate(L"btnOk", L"Default"), L" Later");  // a later key replaces
        EXPECT_EQ(t.translate(L"mitX", L"-"), L"  A ");
        EXPECT_EQ(t.translate(L"keyAlone", L"-"), L"Next line");
        EXPECT_EQ(t.translate(L"smile", L"-"), L"\U0001F600");
        EXPECT_EQ(t.translate(L"empty", L"-"), L"");
        // Lookups match case exactly: "BtnOK" misses and returns the default.
        EXPECT_EQ(t.translate(L"BtnOK", L"Default"), L"Default");
        EXPECT_FALSE(t.contains(L"//x"));
        EXPECT_FALSE(t.contains(L"//"));
        EXPECT_EQ(t.size(), 5u);
    }
    wrtest::TempDir dir;
};

TEST_F(Translator, Utf16WithMark) {
    // FF FE marks little-endian UTF-16; the rest is kContent encoded to match.
    StringTranslator t(write("en.lng", "\xff\xfe" + encode_utf16le(kContent)));
    expect_content(t);
}

TEST_F(Translator, EightBitVariants) {
    std::string utf8 = to_narrow(kContent);
    expect_content(StringTranslator(write("u8.lng", utf8)));
    expect_content(StringTranslator(write("bom.lng", "\xef\xbb\xbf" + utf8)));
    std::string lf, cr;
    // Builds two variants from the UTF-8 text: the LF file drops every CR, and the CR file turns
    // every LF into a CR.
    for (char c : utf8) {
        if (c != '\r') lf += c;
        cr += c == '\n' ? '\r' : c;
    }
    expect_content(StringTranslator(write("lf.lng", lf)));
    // CR-only: the CRLF pairs become CR CR, which reads the same.
    expect_content(StringTranslator(write("cr.lng", cr)));
}

TEST_F(Translator, StrayByteKeepsItsByte) {
    // A byte that is not UTF-8 reads as its escape, so a key written with the
    // same bytes still finds its text.
    StringTranslator t(write("stray.lng", "caf\xe9 Caf\xe9\r\n"));
    // The undecodable byte 0xE9 becomes 0xDC00 + 0xE9 = 0xDCE9 in both the key and the text.
    EXPECT_EQ(t.translate(L"caf\xDCE9", L"-"), L"Caf\xDCE9");
}

TEST_F(Translator, OddAndTinyFiles) {
    // The FF FE mark plus three bytes gives five bytes, an odd count, so the file is not read as
    // UTF-16.
    StringTranslator odd(write("odd.lng",
                               "\xff\xfe"
                               "a b"));  // odd size: 8-bit
    EXPECT_EQ(odd.size(), 1u);
    // A file holding only the mark yields an empty table.
    StringTranslator mark(write("mark.lng", "\xff\xfe"));
    EXPECT_EQ(mark.size(), 0u);
    // Loading a file that does not exist returns false and leaves the table empty, so translate
    // returns its default.
    StringTranslator missing;
    EXPECT_FALSE(missing.load(dir.wfile("none.lng")));
    EXPECT_EQ(missing.translate(L"k", L"d"), L"d");
}

TEST_F(Translator, LoadAddsToWhatIsThere) {
    // A second load merges into the table: "two" takes the later file's text, and file_name
    // reports the last file loaded.
    StringTranslator t(write("a.lng", "one 1\ntwo 2\n"));
    ASSERT_TRUE(t.load(write("b.lng", "two II\nthree 3\n")));
    EXPECT_EQ(t.translate(L"one", L""), L"1");
    EXPECT_EQ(t.translate(L"two", L""), L"II");
    EXPECT_EQ(t.translate(L"three", L""), L"3");
    EXPECT_EQ(t.file_name(), dir.wfile("b.lng"));
}

}  // namespace
