// The KML reader: what other programs write is read, what could make it grow
// is refused, hostile archives cost a small constant, a million marks load
// whole in the memory they need, and the exported document stays as it was.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/text.h"
#include "gps/archive/kml.h"
#include "gps/archive/kml_reader.h"
#include "gps/archive/zip.h"
#include "gps/storage/storage_log.h"
#include "gps/storage/track.h"
#include "tests/gps_storage/storage_test_util.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/child_process.h"
#include "tests/support/repeated_zip.h"

using namespace storage_test;
using wrtest::RepeatedZip;

namespace {

const std::string kPin = "<Style><IconStyle><Icon/></IconStyle></Style>";

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string utf16le(const std::wstring& text, bool bom) {
    std::string out = bom ? "\xFF\xFE" : "";
    const auto unit = [&out](std::uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    for (wchar_t c : text) {
        const auto v = static_cast<std::uint32_t>(c);
        if (v < 0x10000) {
            unit(v);
        } else {
            unit(0xD800 + ((v - 0x10000) >> 10));
            unit(0xDC00 + ((v - 0x10000) & 0x3FF));
        }
    }
    return out;
}

// The names of the marks read from text, or "-1" when it was refused.
std::vector<std::wstring> names_read(const std::string& text) {
    gps::Marks marks;
    if (gps::read_kml_marks(text, marks) < 0) return {L"-1"};
    std::vector<std::wstring> names;
    for (const gps::Mark& m : marks.marks) names.push_back(m.name.wide());
    return names;
}

}  // namespace

TEST(KmlReader, ReadsWhatOtherProgramsWrite) {
    const std::string mark_a = "<Placemark><name>a</name>" + kPin + "</Placemark>";
    struct Case {
        const char* what;
        std::string text;
        std::wstring name;  // of the one mark read
    };
    const Case cases[] = {
        {"an entity of HTML stays as it is written",
         "<kml><Placemark><name>a&nbsp;b &amp; c&lt;</name>" + kPin + "</Placemark></kml>", L"a&nbsp;b & c<"},
        {"a lone ampersand", "<kml><Placemark><name>R&D</name>" + kPin + "</Placemark></kml>", L"R&D"},
        {"character references", "<kml><Placemark><name>&#233;&#x20AC;&#1;</name>" + kPin + "</Placemark></kml>",
         L"\u00e9\u20ac&#1;"},
        {"control characters are dropped",
         "<kml><Placemark><name>a\x01\x1f"
         "b</name>" +
             kPin + "</Placemark></kml>",
         L"ab"},
        {"Latin-1 bytes in a document without declaration",
         "<kml><Placemark><name>caf\xe9</name>" + kPin + "</Placemark></kml>", L"caf\u00e9"},
        {"a Latin-1 declaration",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><kml><Placemark><name>\xe9</name>" + kPin +
             "</Placemark></kml>",
         L"\u00e9"},
        {"a Windows-1252 declaration",
         "<?xml version='1.0' encoding='windows-1252'?><kml><Placemark><name>\x80</name>" + kPin + "</Placemark></kml>",
         L"\u20ac"},
        {"UTF-16 with a byte-order mark",
         utf16le(L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><kml><Placemark><name>\u00fc\U0001F600</name>" +
                     liba::to_wide(kPin) + L"</Placemark></kml>",
                 true),
         L"\u00fc\U0001F600"},
        {"UTF-16 without a mark",
         utf16le(L"<kml><Placemark><name>x</name>" + liba::to_wide(kPin) + L"</Placemark></kml>", false), L"x"},
        {"a UTF-8 mark and white space before the declaration",
         "\xEF\xBB\xBF \r\n<?xml version='1.0'?>\n<kml>" + mark_a + "</kml>", L"a"},
        {"anything after the root element", "<kml>" + mark_a + "</kml><junk a=", L"a"},
        {"]]> in a text", "<kml><Placemark><name>a]]>b</name>" + kPin + "</Placemark></kml>", L"a]]>b"},
        {"< and an entity in an attribute",
         "<kml><Placemark><name>a</name><Style id='x<y&z'><IconStyle><Icon/>"
         "</IconStyle></Style></Placemark></kml>",
         L"a"},
        {"a CDATA section", "<kml><Placemark><name><![CDATA[x & <y>]]></name>" + kPin + "</Placemark></kml>",
         L"x & <y>"},
        {"the first text, up to a comment", "<kml><Placemark><name>ab<!--c-->cd</name>" + kPin + "</Placemark></kml>",
         L"ab"},
        {"the first text, up to a child", "<kml><Placemark><name>a<b>x</b>c</name>" + kPin + "</Placemark></kml>",
         L"a"},
        {"white space alone is no text", "<kml><Placemark><name> \n <![CDATA[z]]></name>" + kPin + "</Placemark></kml>",
         L"z"},
        {"text around white space is kept whole", "<kml><Placemark><name>  a b  </name>" + kPin + "</Placemark></kml>",
         L"  a b  "},
        {"a document type without declarations",
         "<!DOCTYPE kml SYSTEM 'http://example.invalid/kml.dtd'><kml>" + mark_a + "</kml>", L"a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(names_read(c.text), std::vector<std::wstring>{c.name});
        // The same text in pieces of one byte gives the same.
        gps::KmlReader reader;
        bool ok = true;
        for (char ch : c.text) ok = ok && reader.add(&ch, 1);
        ASSERT_TRUE(ok && reader.finish()) << liba::to_narrow(reader.error());
        ASSERT_EQ(reader.marks().size(), 1u);
        EXPECT_EQ(reader.marks()[0].name, c.name);
    }
}

TEST(KmlReader, WhatCouldGrowIsRefused) {
    std::string deep = "<kml>";
    for (int i = 0; i < gps::kMaxKmlDepth; ++i) deep += "<a>";
    std::string names = "<kml>";
    for (std::size_t i = 0; i <= gps::kMaxKmlNames; ++i) names += "<n" + std::to_string(i) + "/>";
    struct Case {
        const char* what;
        std::string text;
        const wchar_t* why;
    };
    const Case cases[] = {
        {"entities",
         "<?xml version='1.0'?><!DOCTYPE kml [<!ENTITY a 'aaaa'>]><kml><Placemark><name>&a;</name>" + kPin +
             "</Placemark></kml>",
         L"a document type with declarations is not read"},
        {"an external entity", "<!DOCTYPE kml [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><kml>&e;</kml>",
         L"a document type with declarations is not read"},
        {"deep nesting", deep, L"elements nested more than 256 deep"},
        {"many names", names, L"more than 10000 distinct names"},
        {"a long tag", "<kml><a b='" + std::string(gps::kMaxKmlMarkup, 'x') + "'/></kml>", L"markup of more than"},
        {"a long comment", "<kml><!--" + std::string(gps::kMaxKmlMarkup, 'x') + "--></kml>", L"markup of more than"},
        {"a long name of a mark", "<kml><Placemark><name>" + std::string(gps::kMaxKmlText + 1, 'x'),
         L"a text of more than"},
        {"another root", "<gpx><wpt/></gpx>", L"not KML: its root element is 'gpx'"},
        {"cut short", "<kml><Placemark>", L"not well-formed XML (no element found"},
        {"not XML", "\x01\x02 not xml", L"not well-formed XML"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gps::KmlReader reader;
        const bool ok = reader.add(c.text.data(), c.text.size()) && reader.finish();
        EXPECT_FALSE(ok);
        EXPECT_NE(reader.error().find(c.why), std::wstring::npos) << liba::to_narrow(reader.error());
        gps::Marks marks;
        EXPECT_EQ(gps::read_kml_marks(c.text, marks), -1);
        EXPECT_EQ(marks.count(), 0);
    }
    // Text that is not read may be as long as it likes.
    const std::string long_text = "<kml><Folder>" + std::string(gps::kMaxKmlText + 10, 'x') + "</Folder>" +
                                  "<Placemark><name>a</name>" + kPin + "</Placemark></kml>";
    EXPECT_EQ(names_read(long_text), std::vector<std::wstring>{L"a"});
}

// An icon address or a Style id too long to name an icon of the table is
// read as naming none: the mark is read (with the icon its palette cell
// gives, or none), and no icon lookup keeps such a text.
TEST(KmlReader, LongIconAddressesAndStyleIdsNameNoIcon) {
    const std::string cell = "<x>224</x><y>0</y><w>32</w><h>32</h>";
    const std::string pushpin = "<href>root://icons/palette-3.png</href>" + cell;
    const std::string long_name(100, 'p');
    struct Case {
        const char* what;
        std::string placemark;
        gps::IconId icon;
    } cases[] = {
        {"the palette cell", "<Style><IconStyle><Icon>" + pushpin + "</Icon></IconStyle></Style>",
         gps::IconId(1, L"pushpin")},
        {"an address past the limit",
         "<Style><IconStyle><Icon><href>root://icons/palette-3.png" + std::string(gps::kMaxKmlIconAddress, ' ') +
             "</href>" + cell + "</Icon></IconStyle></Style>",
         gps::IconId()},
        {"a long name before the Style id's dot",
         "<Style id='" + long_name + ".1'><IconStyle><Icon>" + pushpin + "</Icon></IconStyle></Style>",
         gps::IconId(1, L"pushpin")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gps::Marks marks;
        ASSERT_EQ(gps::read_kml_marks("<kml><Placemark><name>a</name>" + c.placemark + "</Placemark></kml>", marks), 1);
        EXPECT_EQ(marks.marks[0].icon, c.icon);
    }
}

// An allocation that fails while a document is read (here any of more than
// 4 MiB, as a long name grows inside the XML reader's handler) fails that
// read and nothing else: no mark is added, the reason is logged, and the same
// file reads whole once there is memory.
TEST(KmlReader, AnAllocationThatFailsFailsTheReadNotTheProgram) {
    ScratchDir dir;
    const std::string text = "<kml><Document><Placemark><name>" + std::string(8 << 20, 'n') + "</name>" + kPin +
                             "</Placemark><Placemark><name>b</name>" + kPin + "</Placemark></Document></kml>";
    const std::string kmz = dir.file("marks.kmz");
    {
        RepeatedZip zip(kmz, "Doc.kml");
        zip.add(text);
        ASSERT_TRUE(zip.finish());
    }
    std::wstring logged;
    gps::set_storage_log_hook([&logged](const std::wstring& line) { logged += line; });
    gps::Marks marks;
    marks.add_mark(gps::Mark(gps::GPSPoint(1, 2), L"held", L"", true, false, gps::IconId()));
    {
        wrtest::AllocationsOver limit(4 << 20);
        EXPECT_FALSE(gps::GoogleEarthKMZ(dir.wfile("marks.kmz")).read_marks(marks));
        EXPECT_EQ(gps::read_kml_marks(text, marks), -1);
        gps::KmlReader reader;
        EXPECT_FALSE(reader.add(text.data(), text.size()) && reader.finish());
        EXPECT_EQ(reader.error(), L"not enough memory to read it");
    }
    gps::set_storage_log_hook(nullptr);
    EXPECT_EQ(marks.count(), 1);
    EXPECT_NE(logged.find(L"refused: not enough memory to read it"), std::wstring::npos) << liba::to_narrow(logged);
    EXPECT_TRUE(gps::GoogleEarthKMZ(dir.wfile("marks.kmz")).read_marks(marks));
    ASSERT_EQ(marks.count(), 3);
    EXPECT_EQ(marks.marks[1].name.utf8().size(), std::size_t{8} << 20);
}

// ---- hostile archives ------------------------------------------------------------------

namespace {

// kmz_tool marks on the archive, with its address space limited to 256 MiB
// (or as many MiB as given).
wrtest::ChildResult marks_under(const std::string& kmz, int mib = 256) {
    if (wrtest::kUnderSanitizers)  // the sanitizers' shadow memory needs far more address space
        return wrtest::run_program({WR_KMZ_TOOL, "marks", kmz});
    const std::string limit = "ulimit -v " + std::to_string(mib * 1024) + " && exec \"$0\" marks \"$1\"";
    return wrtest::run_program({"/bin/sh", "-c", limit, WR_KMZ_TOOL, kmz});
}

}  // namespace

TEST(KmzHostile, BombsCostASmallConstant) {
    ScratchDir dir;
    const std::uint64_t k256 = 1 << 18;
    struct Bomb {
        const char* what;
        std::string head;
        std::string block;
        std::uint64_t times;
        std::string tail;
        const char* refusal;  // in the error output; nullptr: read (no marks)
        int mib = 256;        // the address space kmz_tool is given
    };
    const std::string x256k(k256, 'x');
    std::string empty_elements;
    for (int i = 0; i < (1 << 16); ++i) empty_elements += "<a/>";
    // A mark of two texts as long as a text may be: 16 of them make the
    // 525 KB file that once ended every start.
    const std::string full(gps::kMaxKmlText, 'a');
    const std::string full_mark =
        "<Placemark><name>" + full + "</name><description>" + full + "</description>" + kPin + "</Placemark>";
    const std::string empty_mark = "<Placemark>" + kPin + "</Placemark>";
    std::string empty_marks;
    for (int i = 0; i < 1024; ++i) empty_marks += empty_mark;
    const Bomb bombs[] = {
        {"7.9 million empty elements", "<kml><Document>", empty_elements, 121, "</Document></kml>", nullptr},
        {"505 MB of text not read", "<kml><Document><Folder>", x256k, 2020, "</Folder></Document></kml>", nullptr},
        {"505 MB of CDATA not read", "<kml><Document><Folder><![CDATA[", x256k, 2020, "]]></Folder></Document></kml>",
         nullptr},
        {"505 MB of white space", "<kml><Document>", std::string(k256, ' '), 2020, "</Document></kml>", nullptr},
        {"a mark's name of 505 MB", "<kml><Document><Placemark><name>", x256k, 2020, "</name></Placemark></kml>",
         "a text of more than 16777216 bytes"},
        {"a comment of 505 MB", "<kml><!--", x256k, 2020, "--></kml>", "markup of more than 1048576 bytes"},
        {"an attribute of 505 MB", "<kml a='", x256k, 2020, "'/>", "markup of more than 1048576 bytes"},
        {"16 marks of 32 MiB of text", "<kml><Document>", full_mark, 16, "</Document></kml>",
         "its marks hold more than 67108864 bytes of text"},
        {"a mark too many", "<kml><Document>", empty_marks, gps::kMaxKmlMarks / 1024, empty_mark + "</Document></kml>",
         "more than 1048576 marks", 512},
    };
    for (const Bomb& b : bombs) {
        SCOPED_TRACE(b.what);
        const std::string kmz = dir.file("bomb.kmz");
        std::filesystem::remove(kmz);
        RepeatedZip zip(kmz, "Doc.kml");
        zip.add(b.head);
        zip.add(b.block, b.times);
        zip.add(b.tail);
        ASSERT_TRUE(zip.finish());
        EXPECT_LT(file_size(kmz), 600u << 10);
        const wrtest::ChildResult r = marks_under(kmz, b.mib);
        ASSERT_TRUE(r.exited) << "ended by signal " << r.status << ": " << r.err;
        if (b.refusal) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(b.refusal), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
    // Nesting: "<a>" over and over.
    {
        const std::string kmz = dir.file("deep.kmz");
        RepeatedZip zip(kmz, "Doc.kml");
        zip.add("<kml>");
        std::string opens;
        for (int i = 0; i < (1 << 16); ++i) opens += "<a>";
        zip.add(opens, 600);
        ASSERT_TRUE(zip.finish());
        const wrtest::ChildResult r = marks_under(kmz);
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("elements nested more than 256 deep"), std::string::npos) << r.err;
    }
    // Marks whose icon addresses are long and all different: a mark's icon is
    // looked up once for each address a file names, and no lookup keeps one
    // longer than an address of the table can be.
    {
        const std::string kmz = dir.file("addresses.kmz");
        RepeatedZip zip(kmz, "Doc.kml", 1);
        zip.add("<kml><Document>");
        const std::string address(1 << 20, 'a');
        for (int i = 0; i < 1024; ++i) {
            zip.add("<Placemark><name>" + std::to_string(i) + "</name><Style><IconStyle><Icon><href>" +
                    std::to_string(i));
            zip.add(address);
            zip.add("</href></Icon></IconStyle></Style></Placemark>");
        }
        zip.add("</Document></kml>");
        ASSERT_TRUE(zip.finish());
        const wrtest::ChildResult r = marks_under(kmz);
        ASSERT_TRUE(r.exited) << "ended by signal " << r.status << ": " << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1024);
    }
    // A billion laughs: entities that expand tenfold at each of ten levels.
    {
        std::string laughs = "<?xml version='1.0'?><!DOCTYPE kml [<!ENTITY l0 'ha'>";
        for (int i = 1; i <= 10; ++i) {
            laughs += "<!ENTITY l" + std::to_string(i) + " '";
            for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
            laughs += "'>";
        }
        laughs += "]><kml><Placemark><name>&l10;</name>" + kPin + "</Placemark></kml>";
        const std::string kmz = dir.file("laughs.kmz");
        RepeatedZip zip(kmz, "Doc.kml");
        zip.add(laughs);
        ASSERT_TRUE(zip.finish());
        const wrtest::ChildResult r = marks_under(kmz);
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("a document type with declarations is not read"), std::string::npos) << r.err;
    }
}

// ---- a million marks ---------------------------------------------------------------------

namespace {

// The address space this process has taken.
std::uint64_t address_space_bytes() {
    unsigned long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// The most address space fn takes beyond what the process held, measured in
// a forked child (the kernel's high-water mark of its address space).
std::uint64_t peak_address_space_growth(const std::function<void()>& fn) {
    int report[2];
    if (::pipe(report) != 0) return 0;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        // Big blocks mapped on their own, whatever this process did before.
        ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        const std::uint64_t before = address_space_bytes();
        fn();
        unsigned long long peak_kib = 0;
        const std::string status = read_bytes("/proc/self/status");
        const std::size_t at = status.find("VmPeak:");
        if (at != std::string::npos) peak_kib = std::strtoull(status.c_str() + at + 7, nullptr, 10);
        const std::uint64_t growth = peak_kib * 1024 > before ? peak_kib * 1024 - before : 0;
        if (::write(report[1], &growth, sizeof growth) != sizeof growth) ::_exit(3);
        ::_exit(0);
    }
    ::close(report[1]);
    std::uint64_t growth = 0;
    if (child < 0 || ::read(report[0], &growth, sizeof growth) != sizeof growth) growth = 0;
    ::close(report[0]);
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    return growth;
}

}  // namespace

// What a million marks need: the program's list of them, grown one mark at a
// time as any list of a length not known beforehand grows (as the user's
// marks grow), with its index of duplicates. Reading the archive may take
// that plus kReadingConstant, and no more.
constexpr std::uint64_t kReadingConstant = std::uint64_t{32} << 20;

TEST(KmzMillion, AMillionMarksLoadWholeInTheMemoryTheyNeed) {
    const int n = wrtest::kUnderSanitizers ? 100000 : 1000000;
    ScratchDir dir;
    const std::string kmz = dir.file("marks.kmz");
    ASSERT_TRUE(wrtest::write_marks_archive(kmz, n));
    EXPECT_LT(file_size(kmz), 16u << 20);

    const std::uint64_t need = peak_address_space_growth([n] {
        std::vector<gps::Mark> built;
        for (int i = 0; i < n; ++i) built.push_back(wrtest::archive_mark(i));
        gps::Marks marks;
        marks.add_marks(std::move(built));
    });
    ASSERT_GT(need, 0u);
    std::printf("a million marks need %llu MiB\n", static_cast<unsigned long long>(need >> 20));

    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        if (!wrtest::kUnderSanitizers) {
            const rlim_t limit = address_space_bytes() + need + kReadingConstant;
            const rlimit r{limit, limit};
            ::setrlimit(RLIMIT_AS, &r);
        }
        gps::Marks marks;
        const bool ok = gps::GoogleEarthKMZ(dir.wfile("marks.kmz")).read_marks(marks);
        int answer[2] = {ok ? marks.count() : -1, 0};
        // Every mark as written, in order.
        for (int i = 0; i < marks.count() && answer[1] == 0; i += 997)
            if (marks.marks[static_cast<std::size_t>(i)] != wrtest::archive_mark(i)) answer[1] = i + 1;
        if (::write(report[1], answer, sizeof answer) != sizeof answer) ::_exit(3);
        ::_exit(0);
    }
    ::close(report[1]);
    int answer[2] = {-2, -2};
    const ssize_t got = ::read(report[0], answer, sizeof answer);
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reading ran out of memory";
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof answer));
    EXPECT_EQ(answer[0], n);
    EXPECT_EQ(answer[1], 0) << "mark " << answer[1] - 1 << " differs";
}

// ---- the exported document -------------------------------------------------------------

TEST(KmlWriter, TheExportedDocumentIsByteForByteAsBefore) {
    ScratchDir dir;
    {
        gps::Track t(dir.wfile("t"));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(t.append(quantised(4.3 + i * 1e-3, 50.8 - i * 1e-3, 100 + i), false));
    }
    {
        gps::KMZWriter w(dir.wfile("out.kmz"));
        w.add_mark(gps::GPSPoint(24.5, 60.25), L"caf\u00e9 <&> \"quoted\" 'a'", L"line\nbreak\x01",
                   gps::IconId(1, L"tree"));
        w.add_mark(gps::GPSPoint(-122.084, 37.422), L"", L"", gps::IconId());
        w.add_mark(gps::GPSPoint(0, 0), L"\U0001F600", L"c", gps::IconId(1, L"flag"));
        gps::Track track(dir.wfile("t"), gps::Track::Mode::read_only);
        const unsigned char color[3] = {0x12, 0x34, 0x56};
        w.add_track(track, 0, track.count(0), L"track", L"d", color, 3);
        ASSERT_TRUE(w.finish());
    }
    std::string doc;
    ASSERT_TRUE(ZipReader(dir.wfile("out.kmz")).read_entry(L"Doc.kml", doc, 1 << 20));
    const std::string golden = std::string(WR_GPS_ARCHIVE_FIXTURES) + "/export_doc.kml";
    if (std::getenv("WR_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << doc;
    EXPECT_EQ(doc, read_bytes(golden));
    // And it reads back.
    gps::Marks marks;
    int tracks = 0;
    EXPECT_EQ(gps::read_kml_marks(doc, marks, &tracks), 3);
    EXPECT_EQ(tracks, 1);
    EXPECT_EQ(marks.marks[0].name, L"caf\u00e9 <&> \"quoted\" 'a'");
    EXPECT_EQ(marks.marks[0].comment, L"line\nbreak");
    EXPECT_EQ(marks.marks[0].icon, gps::IconId(1, L"tree"));
    EXPECT_EQ(marks.marks[2].name, L"\U0001F600");
}

// The marks files and exports the program wrote before keep their form: each
// case's Doc.kml is compared with its fixture byte for byte.
TEST(KmlWriter, EveryFormOfDocumentIsByteForByteAsBefore) {
    ScratchDir dir;
    {
        gps::Track t(dir.wfile("t"));
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(t.append(quantised(-4.3 - i * 1e-3, -50.8 + i * 1e-3, 7), false));
        gps::Track empty(dir.wfile("e"));
    }
    const unsigned char red[3] = {0xFF, 0, 0};
    struct Case {
        const char* fixture;
        std::function<void(gps::KMZWriter&)> fill;
    };
    const Case cases[] = {
        {"doc_empty.kml", [](gps::KMZWriter&) {}},
        {"doc_marks.kml",
         [](gps::KMZWriter& w) {
             // Every ASCII character a text may carry, the ones XML escapes,
             // the ones it cannot carry (dropped), and text beyond ASCII.
             std::wstring all;
             for (wchar_t c = 1; c < 0x80; ++c) all += c;
             w.add_mark(gps::GPSPoint(180, -90), all, L"]]> a>b\r\n\ttab \uFFFE\uFFFF\U00010000",
                        gps::IconId(1, L"google_r"));
             w.add_mark(gps::GPSPoint(-0.0000004, 0.0000005), L"  spaces  ", L"\u00e9", gps::IconId(0, L"pushpin"));
             w.add_mark(gps::GPSPoint(1e-7, 12.3456785), L"not in the table", L"", gps::IconId(1, L"no such icon"));
             w.add_mark(gps::GPSPoint(8.5, 47.25), L"pin", L"x", gps::IconId(1, L"pushpin"));
         }},
        {"doc_tracks.kml",
         [&dir, &red](gps::KMZWriter& w) {
             // As an export adds them: the track first, the marks after.
             gps::Track t(dir.wfile("t"), gps::Track::Mode::read_only);
             w.add_track(t, 0, t.count(0), L"", L"", red, 1);
             gps::Track e(dir.wfile("e"), gps::Track::Mode::read_only);
             w.add_track(e, 0, e.count(0), L"<empty>", L"&", red, 2);
             w.add_mark(gps::GPSPoint(2, 3), L"after", L"the tracks", gps::IconId(1, L"flag"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::wstring out = dir.wfile("out.kmz");
        {
            gps::KMZWriter w(out);
            c.fill(w);
            ASSERT_TRUE(w.finish());
        }
        std::string doc;
        ASSERT_TRUE(ZipReader(out).read_entry(L"Doc.kml", doc, 1 << 20));
        const std::string golden = std::string(WR_GPS_ARCHIVE_FIXTURES) + "/" + c.fixture;
        if (std::getenv("WR_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << doc;
        EXPECT_EQ(doc, read_bytes(golden));
    }
}

// Many marks are compressed as they are added: their document is still the
// small documents of a few marks each (whose text is never compressed
// before it is written), joined.
TEST(KmlWriter, ManyMarksAreTheirOwnPlacemarksJoined) {
    ScratchDir dir;
    const auto doc_of = [&dir](int from, int to) {
        const std::wstring out = dir.wfile("out.kmz");
        {
            gps::KMZWriter w(out);
            for (int i = from; i < to; ++i)
                w.add_mark(gps::GPSPoint(i * 1e-5, -i * 1e-5), L"mark <" + std::to_wstring(i) + L">",
                           std::wstring(static_cast<std::size_t>(i % 100), L'&'), gps::IconId());
            EXPECT_TRUE(w.finish());
        }
        std::string doc;
        EXPECT_TRUE(ZipReader(out).read_entry(L"Doc.kml", doc, 64 << 20));
        return doc;
    };
    const std::string head = " <Document>\n", tail = " </Document>\n</kml>\n";
    const auto body = [&](const std::string& doc) {
        const std::size_t at = doc.find(head) + head.size();
        return doc.substr(at, doc.size() - tail.size() - at);
    };
    const int n = 3000;
    const std::string whole = doc_of(0, n);
    ASSERT_GT(whole.size(), 1u << 20);  // many times the text kept before compression
    std::string joined = whole.substr(0, whole.find(head) + head.size());
    for (int i = 0; i < n; i += 50) joined += body(doc_of(i, i + 50));  // under 64 KiB each
    joined += tail;
    EXPECT_TRUE(whole == joined);
}
