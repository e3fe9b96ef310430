// Skin file format: the text form round trip, header validity, the
// screen-variant choice, the container rule, searches, and a table of damaged
// property files that must all be rejected (run it under ASan/UBSan).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "skinner/skinfile/skin_archive.h"
#include "skinner/skinfile/skin_file.h"
#include "skinner/skinfile/skin_source.h"
#include "tools/skinc/preprocess.h"
#include "skin_test_util.h"
#include "tests/support/skin_text.h"
#include "tests/support/temp_dir.h"
#include "util/stored_zip_writer.h"

namespace fs = std::filesystem;
using namespace skinner;

namespace {

// Compiles skin source text into property-file bytes through the shared test helper; every round
// trip in this file compares these bytes, not the text.
std::string compile_text(const std::string& text) { return wrtest::compile_skin_text(text); }

// The demo skin compiled from its checked-in source; each test that searches or damages a skin
// starts from a fresh copy of these bytes.
std::string demo_bytes() { return compile_text(wrtest::read_text(wrtest::demo_sks())); }

// Writes v little-endian over four existing bytes, so v = 0x01020304 at offset 72 leaves bytes 04
// 03 02 01 there; std::string's operator[] neither grows nor checks, so at + 3 must already lie
// inside b.
void put32(std::string& b, uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
// Two-byte counterpart of put32, used for 16-bit name units and the 16-bit key and string offsets
// of records; at + 1 must lie inside b.
void put16(std::string& b, uint32_t at, uint16_t v) {
    b[at] = static_cast<char>(v);
    b[at + 1] = static_cast<char>(v >> 8);
}

// Builds a header in memory for the variant tests: variants, device letters and name are copied
// into its fixed arrays unit by unit, each wide character cut to 16 bits, with no length check, so
// callers keep every list within its array; by default the devices are empty, which the tests show
// matching either device flag, and the name is "Demo".
SkinFileHeader header_with(std::vector<ScreenVariant> variants, const std::wstring& devices = L"",
                           const std::wstring& name = L"Demo") {
    SkinFileHeader h;
    for (std::size_t i = 0; i < variants.size(); ++i) h.variants[i] = variants[i];
    for (std::size_t i = 0; i < devices.size(); ++i) h.devices[i] = static_cast<uint16_t>(devices[i]);
    for (std::size_t i = 0; i < name.size(); ++i) h.name[i] = static_cast<uint16_t>(name[i]);
    return h;
}

}  // namespace

TEST(SkinText, EverySksInTheTreeRoundTripsToTheSameBytes) {
    int seen = 0;
    for (const auto& dir : {"tests", "assets"}) {
        fs::path root = fs::path(WR_SOURCE_DIR) / dir;
        // A tree that lacks one of the two folders is skipped rather than failing; the final count
        // still needs at least one file.
        if (!fs::exists(root)) continue;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            if (e.path().extension() != ".sks") continue;
            ++seen;
            SCOPED_TRACE(e.path().string());
            // Shared parts (include, define/use) are expanded as skinc does.
            skinc::Expanded expanded;
            std::string error;
            ASSERT_TRUE(skinc::preprocess(e.path().string(), expanded, error)) << error;
            // The comparison is on compiled bytes, so layout, comments and includes of the source
            // may differ from the printed canonical text.
            std::string first = compile_text(expanded.text);
            SkinData data;
            ASSERT_TRUE(data.load(first)) << data.reason();
            SkinSource back;
            ASSERT_TRUE(decompile_skin(data, back));
            std::string canonical = print_skin_source(back);
            EXPECT_EQ(compile_text(canonical), first);
        }
    }
    EXPECT_GE(seen, 1);
}

// Groups that use groups multiply: seven levels of ten uses in about a
// kilobyte ask for ten million lines. The expansion stops at its bound with
// an error instead of growing for gigabytes; an include is a source file.
TEST(SkinText, ExpansionIsBounded) {
    // g0 is one line and each g_k holds ten uses of g_(k-1), so g_k expands to 10^k lines: g7 asks
    // for ten million, g3 for one thousand.
    wrtest::TempDir dir{"wr-skinc"};
    std::string fan = "skin \"Fan\"\ndefine g0\n  Size point 1 1\nenddef\n";
    for (int level = 1; level <= 7; ++level) {
        fan += "define g" + std::to_string(level) + "\n";
        for (int k = 0; k < 10; ++k) fan += "use g" + std::to_string(level - 1) + "\n";
        fan += "enddef\n";
    }
    // small is taken from fan before the form that uses g7 is appended, so it has the same seven
    // definitions but uses only g3.
    const std::string small = fan + "form F\nuse g3\nend\n";
    fan += "form F\nuse g7\nend\n";
    EXPECT_LT(fan.size(), 1100u);
    const auto write = [&dir](const std::string& name, const std::string& text) {
        std::ofstream(dir.file(name), std::ios::binary) << text;
        return dir.file(name);
    };
    skinc::Expanded expanded;
    std::string error;
    EXPECT_FALSE(skinc::preprocess(write("fan.sks", fan), expanded, error));
    // The line reported is 3, the "Size point 1 1" line inside g0 that every use repeats.
    EXPECT_NE(error.find("line 3: the expanded source passes 64 MiB or 200000 lines"), std::string::npos) << error;
    ASSERT_TRUE(skinc::preprocess(write("small.sks", small), expanded, error)) << error;
    // One origin entry per expanded line: the 1000 lines from g3 plus the skin, form and end lines
    // make 1003, and the define blocks add none.
    EXPECT_EQ(expanded.origin.size(), 1000u + 3u);
    // /dev/zero never ends, so the include must be refused with the named message instead of being
    // read.
    EXPECT_FALSE(skinc::preprocess(write("zero.sks", "include \"/dev/zero\"\n"), expanded, error));
    EXPECT_NE(error.find("/dev/zero: not a source file of at most 16 MiB"), std::string::npos) << error;
}

TEST(SkinText, DemoDumpMatchesTheCanonicalText) {
    SkinData data;
    ASSERT_TRUE(data.load(demo_bytes())) << data.reason();
    SkinSource src;
    ASSERT_TRUE(decompile_skin(data, src));
    // The printed text must equal the checked-in canonical file byte for byte, so any change to
    // the printer's layout needs that file changed with it.
    EXPECT_EQ(print_skin_source(src), wrtest::read_text(fs::path(WR_TEST_SOURCE_DIR) / "demo.sks.canonical"));
}

TEST(SkinText, QuotingAndEscapesSurviveTheRoundTrip) {
    // The text exercises escaped quotes in the skin name, an empty devices string, the keyword end
    // as a quoted kind name and as a key, a key with a space, a tab escape and a # inside a quoted
    // value, an escaped lone surrogate as a key and multi-byte UTF-8 in a value.
    const std::string text =
        "skin \"Odd \\\"name\\\"\" devices \"\"\n"
        "kind \"end\"\n"
        "  \"with space\" string \"tab\\there # not a comment\"\n"
        "  end string \"#smartphone_ok#\"\n"
        "  \"\\uD800\" string \"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80\"\n"
        "end\n";
    std::string bytes = compile_text(text);
    SkinData data;
    ASSERT_TRUE(data.load(bytes)) << data.reason();
    SkinSource back;
    ASSERT_TRUE(decompile_skin(data, back));
    ASSERT_EQ(back.kinds.size(), 1u);
    EXPECT_EQ(back.kinds[0].name, u"end");
    ASSERT_EQ(back.kinds[0].properties.size(), 3u);
    // Recompiling the printed text must give the same bytes, so every escape the printer writes
    // has to parse back to the same units.
    EXPECT_EQ(compile_text(print_skin_source(back)), bytes);
    // A direct lookup checks the decoded value: the record's 16-bit field at offset 2 is read as
    // the offset of its value string, which must hold a real tab and the # text.
    uint32_t node = data.find_section(data.header().kind_root, u"end");
    ASSERT_NE(node, 0u);
    uint32_t rec = data.find_property(node, RecordKind::String, u"with space");
    ASSERT_NE(rec, 0u);
    EXPECT_EQ(data.string_at(data.u16(rec + 2)), u"tab\there # not a comment");
}

TEST(SkinText, CompilerReportsBrokenLimits) {
    // Each case must fail either in parsing, whose error list is joined, or in compiling, whose
    // single error is used; the expected fragment is looked for in whichever text results.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"skin A\nkind K\n  X point 40000 0\nend\n", "point"},
        {"skin A\nkind K\n  X color 0 0 256 0\nend\n", "color"},
        {"skin A\nkind K\n  X font 0\nend\n", "font index"},
        {"skin A\nkind K\n  X picture nope 0 0 0 0 0 0 0 0 tile\nend\n", "unknown picture"},
        {"skin ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\n", "31 units"},
        {"skin A\nkind K\n  X int 1\n  X int 2\nend\n", "duplicate int key"},
        {"skin A\nkind K\nend\nkind K\nend\n", "duplicate kind"},
        {"skin A\nform F\n  control c\n", "missing 'end'"},
        {"skin A\nkind K\n  control c\n  end\nend\n", "outside a form"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SkinSource src;
        std::vector<std::string> errors, warnings;
        std::string all;
        if (parse_skin_source(c.text, src, errors, warnings)) {
            std::string bytes, error;
            EXPECT_FALSE(compile_skin(src, bytes, error));
            all = error;
        } else {
            for (const auto& e : errors) all += e + "\n";
        }
        EXPECT_NE(all.find(c.message), std::string::npos) << all;
    }
    std::string text = "skin A\n";
    // Thirty-three variant lines must make the parser fail.
    for (int i = 0; i < 33; ++i) text += "variant 1 1\n";
    SkinSource src;
    std::vector<std::string> errors, warnings;
    EXPECT_FALSE(parse_skin_source(text, src, errors, warnings));
    // An unknown auto-control kind is allowed, with a warning.
    errors.clear();
    // Exactly one warning is expected; the warnings vector is not cleared, so this count also
    // needs the earlier failed parse to have left none.
    EXPECT_TRUE(parse_skin_source("skin A\nform F\n  auto x Auto.Gadget\nend\n", src, errors, warnings));
    ASSERT_EQ(warnings.size(), 1u);
}

TEST(SkinText, KeysBeyondTheFirst64KiBAreRefused) {
    std::string text = "skin A\nkind K\n";
    // Each key is "Key", its number and twenty x's, 24 to 27 characters; 1500 of them come to
    // about 40000 16-bit units, well past 64 KiB, so parsing succeeds but compiling must fail.
    for (int i = 0; i < 1500; ++i) text += "  Key" + std::to_string(i) + std::string(20, 'x') + " int 1\n";
    text += "end\n";
    SkinSource src;
    std::vector<std::string> errors, warnings;
    ASSERT_TRUE(parse_skin_source(text, src, errors, warnings));
    std::string bytes, error;
    EXPECT_FALSE(compile_skin(src, bytes, error));
    EXPECT_NE(error.find("64 KiB"), std::string::npos);
}

TEST(SkinHeader, ValidityCases) {
    // Each case edits a copy of the compiled demo and checks skin_header_valid's verdict and
    // reason; the empty fragment of the valid cases is found in any reason.
    std::string good = demo_bytes();
    struct Case {
        const char* name;
        std::function<void(std::string&)> change;
        bool valid;
        const char* reason;
    } cases[] = {
        {"unchanged", [](std::string&) {}, true, ""},
        {"539 bytes", [](std::string& b) { b.resize(539); }, false, "540"},
        {"seven letters then zeros",
         [](std::string& b) {
             // The 32 units from offset 8 are the name field: seven letters followed by zero units
             // is accepted.
             for (int i = 0; i < 32; ++i) put16(b, 8 + 2 * i, i < 7 ? 'a' : 0);
         },
         true, ""},
        {"32 letters",
         [](std::string& b) {
             // All 32 name units filled leaves no terminator, so the header is refused.
             for (int i = 0; i < 32; ++i) put16(b, 8 + 2 * i, 'a');
         },
         false, "name"},
        {"letter after the terminator",
         [](std::string& b) {
             // "abc", a terminator, then 'd' at offset 16: units after the terminator must stay
             // zero, so this fails.
             put16(b, 8, 'a');
             put16(b, 10, 'b');
             put16(b, 12, 'c');
             put16(b, 14, 0);
             put16(b, 16, 'd');
         },
         false, "name"},
        {"devices not terminated",
         [](std::string& b) {
             // The 32 units from offset 476 are the devices field; filling all of them leaves it
             // unterminated.
             for (int i = 0; i < 32; ++i) put16(b, 476 + 2 * i, 'P');
         },
         false, "devices"},
        {"bad magic", [](std::string& b) { b[0] = 'X'; }, false, "magic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string b = good;
        c.change(b);
        std::string reason;
        EXPECT_EQ(skin_header_valid(reinterpret_cast<const uint8_t*>(b.data()), b.size(), &reason), c.valid);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

TEST(SkinVariant, ChoiceTable) {
    // Each row gives the header's variant records, the screen, and the expected result, scale and
    // chosen variant; when nothing fits the outputs are still written, as scale 1 and variant {0,
    // 0}.
    struct Case {
        const char* name;
        std::vector<ScreenVariant> records;
        liba::Point screen;
        bool fits;
        int scale;
        liba::Point variant;
    } cases[] = {
        {"480x640 doubles 240x320", {{240, 320}}, {480, 640}, true, 2, {240, 320}},
        {"exact fit at scale 1", {{240, 320}, {176, 220}}, {240, 320}, true, 1, {240, 320}},
        {"landscape fits nothing", {{240, 320}}, {320, 240}, false, 1, {0, 0}},
        {"equal records: the earlier", {{200, 300}, {200, 300}}, {240, 320}, true, 1, {200, 300}},
        {"narrowest width gap first", {{200, 320}, {230, 100}}, {240, 320}, true, 1, {230, 100}},
        {"zero screen fits at scale 1", {{240, 320}}, {0, 0}, true, 1, {0, 0}},
        {"zero record never wins", {{0, 0}}, {240, 320}, false, 1, {0, 0}},
        {"demo on 480x640", {{240, 320}, {240, 294}}, {480, 640}, true, 2, {240, 320}},
        {"demo on 240x294", {{240, 320}, {240, 294}}, {240, 294}, true, 1, {240, 294}},
    };
    // Traced rows: 240x320 is doubled to fill 480x640; on 240x320 the 230x100 record (width gap
    // 10) beats 200x320 (gap 40), so the width gap decides before height; of equal records the
    // earlier wins; a zero record never fits, while a zero screen gives scale 1 and {0, 0};
    // 240x320 is too tall for a 240x294 screen, so 240x294 is taken.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkinFileHeader h = header_with(c.records);
        // Outputs start at -1 so that every row proves both are written, even when nothing fits.
        int scale = -1;
        liba::Point v{-1, -1};
        EXPECT_EQ(choose_screen_variant(&h, L"", c.screen, scale, v, false), c.fits);
        EXPECT_EQ(scale, c.scale);
        EXPECT_EQ(v, c.variant);
    }
}

TEST(SkinVariant, DevicesAndName) {
    int scale = 7;
    liba::Point v{7, 7};
    // Without a header nothing is chosen and the outputs keep their earlier values, unlike a
    // header that fits nothing, which resets them.
    EXPECT_FALSE(choose_screen_variant(nullptr, L"", {240, 320}, scale, v, false));
    EXPECT_EQ(scale, 7);  // untouched without a header
    // Devices "P" accepts the call with flag false and refuses it with flag true; empty devices
    // accepts both.
    SkinFileHeader p = header_with({{240, 320}}, L"P");
    EXPECT_TRUE(choose_screen_variant(&p, L"", {240, 320}, scale, v, false));
    EXPECT_FALSE(choose_screen_variant(&p, L"", {240, 320}, scale, v, true));
    SkinFileHeader any = header_with({{176, 220}}, L"");
    EXPECT_TRUE(choose_screen_variant(&any, L"", {176, 220}, scale, v, true));
    // A non-empty name must equal the header's name exactly, case included: "Demo" matches and
    // "demo" does not.
    EXPECT_TRUE(choose_screen_variant(&any, L"Demo", {176, 220}, scale, v, false));
    EXPECT_FALSE(choose_screen_variant(&any, L"demo", {176, 220}, scale, v, false));
    // devices_match needs the letter its flag asks for, S for true and P for false, and compares
    // with case, so "p" fails.
    EXPECT_TRUE(devices_match(L"SP", true));
    EXPECT_TRUE(devices_match(L"SP", false));
    EXPECT_FALSE(devices_match(L"S", false));
    EXPECT_FALSE(devices_match(L"p", false));
}

TEST(SkinContainer, PlainZippedAndEntryOrder) {
    wrtest::TempDir dir;
    std::string bytes = demo_bytes();
    // Not a real picture: only its entry name and bytes matter to the container walk.
    std::string bmp = "BM-not-really-a-picture";
    auto write = [&](const std::string& name, const std::string& data) {
        std::ofstream(dir / name, std::ios::binary) << data;
        return (dir / name).wstring();
    };
    // Four files: the bare property file, a zip whose skin entry is upper case, a zip with the
    // skin third and inside a folder, and a zip with no .skin entry, whose skin bytes sit under a
    // .txt name.
    std::wstring plain = write("plain.skin", bytes);
    std::wstring upper = write("upper.skin", util::write_stored_zip({{"DEMO.SKIN", bytes}, {"a.bmp", bmp}}));
    std::wstring later =
        write("later.skin", util::write_stored_zip({{"a.bmp", bmp}, {"b.gif", bmp}, {"x/Demo.skin", bytes}}));
    std::wstring none = write("none.skin", util::write_stored_zip({{"a.bmp", bmp}, {"demo.txt", bytes}}));
    SkinFileHeader h1, h2, h3, h4;
    ASSERT_TRUE(read_skin_header(plain, h1));
    ASSERT_TRUE(read_skin_header(upper, h2));
    ASSERT_TRUE(read_skin_header(later, h3));
    EXPECT_FALSE(read_skin_header(none, h4));  // read whole: the zip fails the magic test
    EXPECT_EQ(h1.skin_name(), L"Demo");
    EXPECT_EQ(h2.skin_name(), L"Demo");
    // h3 having h1's form root shows that the header came from the same bytes, found after two
    // picture entries.
    EXPECT_EQ(h3.form_root, h1.form_root);
    EXPECT_FALSE(read_skin_header((dir / "missing.skin").wstring(), h4));

    std::string from_zip;
    bool archived = false;
    // read_property_file reports through archived that the bytes came from a zip entry, and
    // returns that entry's bytes unchanged.
    ASSERT_TRUE(read_property_file(later, from_zip, &archived));
    EXPECT_TRUE(archived);
    EXPECT_EQ(from_zip, bytes);

    // A compressed entry ends the walk: entries behind it are not seen.
    std::string zip = util::write_stored_zip({{"a.bmp", bmp}, {"Demo.skin", bytes}});
    // Entry names compare without case, so A.BMP finds index 0.
    SkinArchive whole = SkinArchive::from_bytes(zip);
    EXPECT_EQ(whole.count(), 2);
    EXPECT_EQ(whole.find(L"A.BMP"), 0);
    // Any case finds an entry; of two names that fold alike the first wins.
    SkinArchive twice =
        SkinArchive::from_bytes(util::write_stored_zip({{"Pic.png", bmp}, {"pic.PNG", bytes}, {"b.bmp", bmp}}));
    // "Pic.png" and "pic.PNG" fold alike and the first, index 0, is returned; indexes follow the
    // written order, so b.BMP is 2, and "pic" is not matched as a prefix.
    EXPECT_EQ(twice.find(L"PIC.png"), 0);
    EXPECT_EQ(twice.find(L"b.BMP"), 2);
    EXPECT_EQ(twice.find(L"c.bmp"), -1);
    EXPECT_EQ(twice.find(L"pic"), -1);
    // In a zip local header the method sits at byte 8 and the compressed size at byte 18; deflate
    // with a compressed size of 5 makes the first entry unreadable, so the walk ends before any
    // entry and the bytes no longer count as an archive.
    zip[8] = 8;         // first entry: method deflate, sizes still equal
    put32(zip, 18, 5);  // compressed size differs from the stored one
    EXPECT_FALSE(SkinArchive::from_bytes(zip).is_archive());
}

// An archive on disk is walked by its headers and its entries read when they
// are asked for, from the file that was walked.
TEST(SkinContainer, EntriesAreReadFromTheWalkedFile) {
    wrtest::TempDir dir;
    const fs::path path = dir / "a.skin";
    const std::string first(300, 'x'), second = "second entry";
    wrtest::write_file(path, util::write_stored_zip({{"one.bmp", first}, {"two.bmp", second}}));
    SkinArchive archive(path.wstring());
    ASSERT_EQ(archive.count(), 2);
    std::string out;
    // read_head gives at most the bytes asked for: 10 of the first entry, and all 12 of the second
    // when 100 are asked.
    ASSERT_TRUE(archive.read_head(0, 10, out));
    EXPECT_EQ(out, first.substr(0, 10));
    ASSERT_TRUE(archive.read_head(1, 100, out));
    EXPECT_EQ(out, second);
    // Replaced by another file: the walked one is still read.
    wrtest::write_file(dir / "b.skin", util::write_stored_zip({{"other.bmp", "other"}}));
    // The rename puts a one-entry zip under the walked path; reading entry 1 still returns the old
    // second entry, which the new file does not hold.
    fs::rename(dir / "b.skin", path);
    ASSERT_TRUE(archive.read(1, out));
    EXPECT_EQ(out, second);
    // Cut short under the archive, inside its entry: the entry fails to read.
    SkinArchive again(path.wstring());
    ASSERT_EQ(again.count(), 1);
    fs::resize_file(path, 30 + std::string("other.bmp").size() + 2);
    EXPECT_FALSE(again.read(0, out));
    EXPECT_TRUE(out.empty());
    // Index 5 is past the entry count and fails.
    EXPECT_FALSE(again.read(5, out));
    // A missing path, like a folder, yields an object that is not an archive rather than an error.
    EXPECT_FALSE(SkinArchive((dir / "missing.skin").wstring()).is_archive());
    EXPECT_FALSE(SkinArchive(fs::path(dir.path).wstring()).is_archive());  // a folder
}

// The walk reads the file in windows: entries smaller and larger than a
// window, and headers that straddle a window's end, are all found and read
// back whole.
TEST(SkinContainer, WalkAcrossReadWindows) {
    wrtest::TempDir dir;
    const fs::path path = dir / "big.skin";
    std::vector<util::ZipEntryData> entries;
    // The sizes cluster around 65536 and 131072 with tiny entries between, so headers land at
    // varied offsets near those boundaries; each entry has its own letter so a misplaced read
    // shows.
    const size_t sizes[] = {10, 65536, 70000, 65490, 1, 200000, 65535, 3, 131072};
    for (size_t i = 0; i < std::size(sizes); ++i)
        entries.push_back({"e" + std::to_string(i) + ".bmp", std::string(sizes[i], static_cast<char>('a' + i))});
    wrtest::write_file(path, util::write_stored_zip(entries));
    SkinArchive archive(path.wstring());
    ASSERT_EQ(archive.count(), static_cast<int>(entries.size()));
    std::string out;
    for (size_t i = 0; i < entries.size(); ++i) {
        // find must return each written index and read the whole entry, the 200000-byte one
        // included.
        EXPECT_EQ(archive.find(L"e" + std::to_wstring(i) + L".bmp"), static_cast<int>(i));
        ASSERT_TRUE(archive.read(static_cast<int>(i), out)) << i;
        EXPECT_EQ(out, entries[i].data) << i;
    }
}

TEST(SkinSearch, ExactKeysAndSections) {
    SkinData data;
    ASSERT_TRUE(data.load(demo_bytes())) << data.reason();
    // Section lookups are exact: another case or a prefix of "FormDemo" finds nothing.
    uint32_t form = data.find_section(data.header().form_root, u"FormDemo");
    ASSERT_NE(form, 0u);
    EXPECT_EQ(data.find_section(data.header().form_root, u"formdemo"), 0u);
    EXPECT_EQ(data.find_section(data.header().form_root, u"FormDem"), 0u);
    // Property lookups are exact and typed: "Size" is found as a point but not as an integer.
    EXPECT_NE(data.find_property(form, RecordKind::Point, u"Size"), 0u);
    EXPECT_EQ(data.find_property(form, RecordKind::Point, u"size"), 0u);
    EXPECT_EQ(data.find_property(form, RecordKind::Point, u"Sizf"), 0u);    // between records
    EXPECT_EQ(data.find_property(form, RecordKind::Integer, u"Size"), 0u);  // typed
    uint32_t ctl = data.find_section(data.form_control_root(form), u"btnOk");
    ASSERT_NE(ctl, 0u);
    // The same key "Normal" is held separately in btnOk's picture, font and colour arrays.
    EXPECT_NE(data.find_property(ctl, RecordKind::Picture, u"Normal"), 0u);
    EXPECT_NE(data.find_property(ctl, RecordKind::Font, u"Normal"), 0u);
    EXPECT_NE(data.find_property(ctl, RecordKind::Color, u"Normal"), 0u);
    // The demo form has two auto-controls; entry 1 pairs the control's name with its kind.
    EXPECT_EQ(data.form_auto_count(form), 2u);
    EXPECT_EQ(data.form_auto(form, 1).first, u"frmText");
    EXPECT_EQ(data.form_auto(form, 1).second, u"Auto.Frame");
}

// Each case damages one thing of the compiled demo skin; every one must be
// rejected with a reason and without reading outside the bytes.
TEST(SkinDamaged, EveryCorruptionIsRejected) {
    // Offsets are taken from a valid load of good so that each case can aim at real nodes and
    // arrays; good itself is never changed.
    const std::string good = demo_bytes();
    SkinData ref;
    ASSERT_TRUE(ref.load(good));
    const SkinFileHeader& h = ref.header();
    const uint32_t form = ref.find_section(h.form_root, u"FormDemo");
    const uint32_t wide = ref.find_section(h.form_root, u"FormDemoWide");
    const uint32_t ctl = ref.find_section(ref.form_control_root(form), u"btnOk");
    const uint32_t kind = ref.find_section(h.kind_root, u"ScrollV");
    const uint32_t needle = ref.find_section(h.kind_root, u"Needle");
    // array_first gives where each of btnOk's arrays of one record kind starts; the cases write
    // relative to these starts.
    const uint32_t ints = ref.array_first(ctl, RecordKind::Integer);
    const uint32_t strings = ref.array_first(ctl, RecordKind::String);
    const uint32_t pics = ref.array_first(ctl, RecordKind::Picture);
    const uint32_t fonts = ref.array_first(ctl, RecordKind::Font);
    const uint32_t size = static_cast<uint32_t>(good.size());
    // Every section the cases use must exist before any damage is planned.
    ASSERT_TRUE(form && wide && ctl && kind && needle);

    // The offsets written follow from the reasons: 72 and 76 hold the form and kind roots, 80 the
    // picture count, 84 the string-table counts and 88 its start; in a node, offsets 0 and 4 are
    // links that can form a cycle and 8 the name; in a control, 12 and 16 bound the integer array
    // and 32 ends the string array; a record starts with its 16-bit key offset.
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* reason;
    } cases[] = {
        {"truncated header", [](std::string& b) { b.resize(539); }, "540"},
        {"truncated nodes", [&](std::string& b) { b.resize(size - 40); }, "outside"},
        {"form root outside", [&](std::string& b) { put32(b, 72, size + 64); }, "outside"},
        {"form root misaligned", [&](std::string& b) { put32(b, 72, h.form_root + 2); }, "multiple of 4"},
        {"kind root inside the header", [&](std::string& b) { put32(b, 76, 8); }, "outside"},
        {"cycle in the kind tree", [&](std::string& b) { put32(b, h.kind_root, h.kind_root); }, "cycle"},
        {"cycle through a control tree", [&](std::string& b) { put32(b, ctl + 4, ref.form_control_root(form)); },
         "cycle"},
        {"form node shared by two links", [&](std::string& b) { put32(b, h.form_root + 4, h.form_root); }, "cycle"},
        {"array ends before it begins", [&](std::string& b) { put32(b, ctl + 16, ints - 8); }, "ends before"},
        {"array end beyond the file", [&](std::string& b) { put32(b, ctl + 16, size + 8); }, "outside"},
        {"partial record", [&](std::string& b) { put32(b, ctl + 32, ref.array_end(ctl, RecordKind::String) - 2); },
         "whole number"},
        {"misaligned integer array",
         [&](std::string& b) {
             // Begin and end both two bytes past the integer array's start: the array is empty but
             // off its 4-byte boundary, and that alone must be refused.
             put32(b, ctl + 12, ints + 2);
             put32(b, ctl + 16, ints + 2);
         },
         "misaligned"},
        {"key offset beyond the file", [&](std::string& b) { put16(b, ints, 0xFFF0); }, "not terminated"},
        {"odd key offset", [&](std::string& b) { put16(b, ints, static_cast<uint16_t>(ref.u16(ints) + 1)); }, "odd"},
        {"string value outside", [&](std::string& b) { put16(b, strings + 2, 0xFFFE); }, "not terminated"},
        {"section name outside", [&](std::string& b) { put32(b, kind + 8, size + 100); }, "not terminated"},
        {"picture index beyond the table", [&](std::string& b) { b[pics + 18] = 9; }, "picture index"},
        {"picture count lowered", [&](std::string& b) { put32(b, 80, 1); }, "picture index"},
        {"font index beyond the table", [&](std::string& b) { put32(b, fonts + 4, 2); }, "font index"},
        {"negative font index", [&](std::string& b) { put32(b, fonts + 4, 0xFFFFFFFFu); }, "font index"},
        {"huge string-table counts", [&](std::string& b) { put32(b, 84, 0x7FFFFFFFu); }, "counts"},
        {"string table unterminated",
         [&](std::string& b) {
             // The table is pointed at the last two bytes, made 'x' then 0; read as one
             // little-endian 16-bit unit they are 0x0078, not a terminator, and the file ends
             // there.
             put32(b, 88, size - 2);
             b[size - 2] = 'x';
             b[size - 1] = 0;
         },
         "not terminated"},
        {"huge auto-control count", [&](std::string& b) { put32(b, form + 64, 0x40000000u); }, "auto-control"},
        {"auto-control name outside", [&](std::string& b) { put16(b, form + 68, 0xFFF1); }, "odd"},
        {"tree out of order", [&](std::string& b) { put32(b, h.kind_root + 8, ref.u32(form + 8)); }, "order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string b = good;
        c.damage(b);
        SkinData d;
        // Load must fail, leave the object invalid, and give a reason holding the case's fragment.
        EXPECT_FALSE(d.load(b));
        EXPECT_FALSE(d.valid());
        EXPECT_NE(d.reason().find(c.reason), std::string::npos) << d.reason();
        // Lookups on a rejected skin find nothing.
        EXPECT_EQ(d.find_section(h.form_root, u"FormDemo"), 0u);
    }
}
