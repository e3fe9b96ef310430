// Zip archives, KML text, KMZ export and import, and hostile archives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include "base/text.h"
#include "gps/archive/kml.h"
#include "gps/archive/parallel_deflate.h"
#include "gps/storage/storage_log.h"
#include "gps/archive/zip.h"
#include "tests/support/allocation_faults.h"
#include "tests/gps_storage/storage_test_util.h"
#include "tests/support/minizip_archive.h"
#include "tests/support/child_process.h"
#include "util/replace_file.h"

using namespace storage_test;

namespace {

// Reads a whole file as raw bytes, so tests can compare files byte for byte. A file that cannot be
// opened reads as the empty string, because both iterators then sit at end of stream.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's contents. The binary mode keeps bytes such as '\xff' and '\r' exactly as
// given.
void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Lists every file and folder under dir, at any depth, by its path relative to dir; a folder
// counts as an entry of its own, as in "in" beside "in/evil.kmz". A sorted set lets tests compare
// a whole folder's contents with no regard to order, and catch any temporary file left behind.
std::set<std::string> files_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        names.insert(std::filesystem::relative(e.path(), dir).string());
    return names;
}

}  // namespace

// ---- text conversions -------------------------------------------------------------------

TEST(Kml, ParseCoordinates) {
    // One parse: the input text, whether a coordinate is read, the expected longitude and
    // latitude, and the text that is left afterwards.
    struct Case {
        const wchar_t* text;
        bool ok;
        double lon, lat;
        const wchar_t* rest;
    };
    // A successful parse takes one tuple, with any white space before it and the separator after
    // it; "  7,8,9\n10,11" gives 7, 8 and leaves "10,11". A failed parse leaves the text as it was
    // and the point at zero.
    const std::vector<Case> cases = {
        {L"-122.084,37.422,0", true, -122.084, 37.422, L""},
        {L"-122.084,37.422", true, -122.084, 37.422, L""},  // two values: latitude too
        {L"1.5,2.5,0 3.5,4.5,0 ", true, 1.5, 2.5, L"3.5,4.5,0 "},
        {L"  7,8,9\n10,11", true, 7, 8, L"10,11"},
        {L"1e1,-2E-1,0", true, 10, -0.2, L""},
        {L"12.5", false, 0, 0, L"12.5"},
        {L"abc,1,2", false, 0, 0, L"abc,1,2"},
        {L"", false, 0, 0, L""},
    };
    for (const Case& c : cases) {
        std::wstring text = c.text;
        gps::GPSPoint p;
        // The text is passed by reference and is shortened in place; the point starts as
        // default-constructed, so the failing cases expect zeros.
        EXPECT_EQ(gps::parse_coordinates(text, p), c.ok) << liba::to_narrow(c.text);
        EXPECT_DOUBLE_EQ(p.longitude, c.lon);
        EXPECT_DOUBLE_EQ(p.latitude, c.lat);
        EXPECT_EQ(text, c.rest);
    }
}

// The three colour bytes are written in reverse order after an opaque alpha: {0x12,0x34,0x56}
// gives "FF563412".
TEST(Kml, ColourAndCleanText) {
    const unsigned char c[3] = {0x12, 0x34, 0x56};
    EXPECT_EQ(gps::kml_color(c), L"FF563412");
    const unsigned char black[3] = {0, 0, 0};
    EXPECT_EQ(gps::kml_color(black), L"FF000000");
    std::wstring dirty =
        L"a\x01"
        L"b\tc\x1f"
        L"d\xfffe"
        L"e";
    // A lone surrogate cannot be written inside a wide literal, so it is appended as a cast code
    // unit. Cleaning must drop it along with the control characters and U+FFFE, while it keeps the
    // tab, the é and the astral emoji.
    dirty += static_cast<wchar_t>(0xD800);
    dirty += L"\x00e9\U0001F600";
    EXPECT_EQ(gps::kml_clean_text(dirty), L"ab\tcde\x00e9\U0001F600");
}

// Track record angles are written as printf's "%.6f" writes the decoded
// angle: at the ends of the range, around zero (negative zero included), at
// exact ties of the seventh decimal (multiples of 2^22 units) and across the
// range.
TEST(Kml, RecordAnglesAsPrintfWritesThem) {
    // Units at zero, small values on both sides and both ends of the int32 range, where the
    // largest magnitudes of the angle occur.
    std::vector<std::int32_t> units = {0, 1, -1, 2, -2, 5, -5, 6, 11, 12, 2147483647, -2147483647 - 1};
    // k from -512 to 511 keeps k·2^22 inside int32: 511·4194304 = 2143289344 and -512·4194304 =
    // -2^31.
    for (std::int32_t k = -512; k < 512; ++k) units.push_back(k * (1 << 22));
    for (std::int32_t k = -3000; k <= 3000; ++k) units.push_back(k);
    std::uint32_t seed = 12345;
    for (int i = 0; i < 300000; ++i) {
        // A linear congruential step in unsigned arithmetic, which wraps modulo 2^32. The cast to
        // int32 then spreads the samples over negative values as well as positive ones.
        seed = seed * 1664525u + 1013904223u;
        units.push_back(static_cast<std::int32_t>(seed));
    }
    for (std::int32_t u : units) {
        char want[64], got[16];
        // The reference text is printf's own rounding of the same double product, so
        // format_record_angle must match it digit for digit, ties included.
        std::snprintf(want, sizeof want, "%.6f", static_cast<double>(u) * gps::kRecordToAngle);
        // got is not null-terminated; the returned length marks the end of the written text.
        const std::size_t n = gps::format_record_angle(u, got);
        ASSERT_EQ(std::string(got, n), want) << u;
    }
}

// Four Placemarks: "both" has an icon style, a line and a point; "line" has only a line; "bare"
// has only a point; "pin" has a styled point. Three of them are marks and one is a track.
TEST(Kml, ReadingClassifiesPlacemarks) {
    const std::string kml =
        "<?xml version='1.0'?><kml xmlns='http://earth.google.com/kml/2.1'><Document>"
        "<Placemark><name>both</name><Style><IconStyle><Icon/></IconStyle></Style>"
        "<LineString><coordinates>1,2,0 3,4,0</coordinates></LineString>"
        "<Point><coordinates>5,6</coordinates></Point></Placemark>"
        "<Placemark><name>line</name><LineString><coordinates>1,2,0</coordinates></LineString></Placemark>"
        "<Placemark><name>bare</name><Point><coordinates>1,2,0</coordinates></Point></Placemark>"
        "<Placemark><name>pin</name><name>pin2</name><description>c</description>"
        "<Style><IconStyle><Icon><href>root://icons/palette-2.png</href><x>0</x><y>0</y><w>32</w><h>32</h>"
        "</Icon></IconStyle></Style><Point><coordinates>-122.084,37.422,0</coordinates></Point></Placemark>"
        "</Document></kml>";
    gps::Marks marks;
    int tracks = 0;
    // The return value counts the marks that were read; tracks are counted through the optional
    // pointer.
    EXPECT_EQ(gps::read_kml_marks(kml, marks, &tracks), 3) << "a Placemark with an icon and a line is a mark";
    EXPECT_EQ(tracks, 1);
    ASSERT_EQ(marks.count(), 3);
    // The first mark is "both", whose empty Icon element gives the default id. Its position comes
    // from the Point and not from the LineString, as latitude 6 shows.
    EXPECT_EQ(marks.marks[0].icon, gps::IconId()) << "an empty Icon is the default id";
    EXPECT_DOUBLE_EQ(marks.marks[0].position.latitude, 6.0);
    EXPECT_EQ(marks.marks[1].name, L"bare");
    EXPECT_EQ(marks.marks[1].icon, gps::IconId(1, L"pushpin")) << "a point without a style takes the pushpin";
    const gps::Mark& pin = marks.marks[2];
    EXPECT_EQ(pin.name, L"pin2") << "a later child overrides";
    EXPECT_EQ(pin.comment, L"c");
    // The palette href and its cell offsets resolve to the named icon "airport", type 1.
    EXPECT_EQ(pin.icon, gps::IconId(1, L"airport"));
    EXPECT_TRUE(pin.global);
    EXPECT_FALSE(pin.invariable);
    EXPECT_DOUBLE_EQ(pin.position.longitude, -122.084);
    // Placemarks straight under kml count too; non-KML gives -1.
    EXPECT_EQ(
        gps::read_kml_marks("<kml><Placemark><Style><IconStyle><Icon/></IconStyle></Style></Placemark></kml>", marks),
        1);
    // A root element that is not kml, XML that is not closed, and bytes that are not XML each give
    // -1 rather than zero marks.
    EXPECT_EQ(gps::read_kml_marks("<gpx/>", marks), -1);
    EXPECT_EQ(gps::read_kml_marks("<kml><unclosed>", marks), -1);
    EXPECT_EQ(gps::read_kml_marks("\x01\x02 not xml", marks), -1);
}

TEST(Kml, EntitiesAreNotExpanded) {
    // A document type with entities neither hangs nor grows: pugixml reads
    // no DTD, so the entity reference stays unresolved text.
    std::string bomb = "<?xml version='1.0'?><!DOCTYPE kml [<!ENTITY a 'aaaaaaaaaa'>";
    char prev = 'a';
    for (char e = 'b'; e <= 'k'; ++e, ++prev) bomb += std::string("<!ENTITY ") + e + " '" + std::string(10, '&') + "'>";
    bomb += "]><kml><Placemark><name>&k;</name><Style><IconStyle><Icon/></IconStyle></Style></Placemark></kml>";
    gps::Marks marks;
    // The return value is ignored here: the test only needs the call to return at all and each
    // name to stay under 100 bytes.
    gps::read_kml_marks(bomb, marks);
    for (const gps::Mark& m : marks.marks) EXPECT_LT(m.name.utf8().size(), 100u);
}

// ---- zip ------------------------------------------------------------------------------

TEST(Zip, WriterAndReaderRoundTrip) {
    // A 10003-byte source file gives an entry large enough to test skipping and reading near its
    // end.
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("data"));
    write_bytes(dir.file("data/a.0"), std::string(10000, 'x') + "end");
    {
        ZipWriter w(dir.wfile("out.zip"));
        ASSERT_TRUE(w.is_open());
        // The second argument is a folder inside the archive: an empty one stores the file's name
        // alone, and "t" stores "t/a.0".
        EXPECT_TRUE(w.add(dir.wfile("data/a.0"), L""));
        EXPECT_TRUE(w.add(dir.wfile("data/a.0"), L"t"));
        EXPECT_TRUE(w.add(dir.wfile("data/a.0"), L""));  // twice: two entries
        EXPECT_FALSE(w.add(dir.wfile("data/missing"), L"")) << "an unreadable source is an error";
        // Only one stream entry may be open at a time; a second open_stream returns null until
        // close_stream ends the first.
        ASSERT_NE(w.open_stream(dir.wfile("data/a.0"), L""), nullptr);
        EXPECT_EQ(w.open_stream(dir.wfile("data/a.0"), L""), nullptr) << "one stream at a time";
        EXPECT_TRUE(w.close_stream());
        const std::string doc = "<kml/>";
        EXPECT_TRUE(w.add_data(L"Doc.kml", doc.data(), doc.size()));
        EXPECT_TRUE(w.close());
    }
    ZipReader r(dir.wfile("out.zip"));
    ASSERT_TRUE(r.is_open());
    // Entries are listed in the order they were written, with duplicate names kept; the failed add
    // of a missing file appears nowhere in the list.
    EXPECT_EQ(r.list_entries(), (std::vector<std::wstring>{L"a.0", L"data/", L"t/a.0", L"a.0", L"a.0", L"Doc.kml"}));
    EXPECT_FALSE(r.open_entry(L"doc.kml")) << "names are case-sensitive";
    // With no entry open, size and position read as zero and read returns nothing.
    EXPECT_EQ(r.size(), 0);
    EXPECT_EQ(r.tell(), 0);
    char b[4];
    EXPECT_EQ(r.read(b, 4), 0);
    ASSERT_TRUE(r.open_entry(L"t/a.0"));
    EXPECT_EQ(r.size(), 10003);
    // Seeking back is refused even to offset 0, while skip moves forward and returns how far it
    // went.
    EXPECT_FALSE(r.seek(0));
    EXPECT_EQ(r.skip(10000), 10000);
    EXPECT_EQ(r.tell(), 10000);
    char tail[8] = {};
    // The read asks for 8 bytes where only 3 remain and gets those 3. tail starts zeroed, so the
    // comparison as a C string works.
    EXPECT_EQ(r.read(tail, 8), 3);
    EXPECT_STREQ(tail, "end");
    EXPECT_TRUE(r.close_entry());
    EXPECT_FALSE(r.open_entry(L"nothing"));
    EXPECT_EQ(r.size(), 0) << "a failed open leaves no entry open";
    std::string doc;
    EXPECT_TRUE(r.read_entry(L"Doc.kml", doc, 100));
    EXPECT_EQ(doc, "<kml/>");
    // The 10003-byte entry is over the 100-byte limit, so the whole read fails.
    EXPECT_FALSE(r.read_entry(L"a.0", doc, 100)) << "over the limit";
}

// Inflates a raw deflate stream; false when it is not one whole stream.
bool inflate_raw(const std::string& in, std::string& out) {
    z_stream z{};
    // A negative window size tells zlib the input has no zlib header or trailer, which matches the
    // raw deflate data inside zip entries.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    char buf[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
        // Z_BUF_ERROR with no input left means the stream stopped before its final block; the loop
        // stops instead of spinning.
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    // Success needs both the end of the stream and no bytes after it, so trailing junk or a second
    // stream fails too.
    return rc == Z_STREAM_END && z.avail_in == 0;
}

// Text that repeats, as KML does, or bytes that do not compress (which the
// compressor stores), of a given size.
std::string deflate_input(std::size_t size, bool random) {
    // The seed comes from the size, so the same size always gives the same bytes.
    std::string input;
    unsigned seed = static_cast<unsigned>(size);
    while (input.size() < size) {
        seed = seed * 1664525u + 1013904223u;
        if (random)
            input += static_cast<char>(seed >> 24);
        else
            input += "<coord>" + std::to_string(seed % 1000) + "," + std::to_string(seed % 77) + "</coord>\n";
    }
    // Lines are appended whole, so the last one can overshoot; resize cuts the text to exactly
    // size bytes.
    input.resize(size);
    return input;
}

std::uint32_t crc_of(const std::string& s) {
    // zlib's CRC-32 starting from 0, the value a zip entry records for its data.
    return static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// Blocks joined from several cores are one stream that zlib inflates back
// to the input, at the block edges and where the window of blocks in flight
// is full, in any write pieces.
TEST(Zip, ParallelDeflateIsOneStream) {
    // batch is the number of bytes that fills the whole window of blocks in flight.
    const std::size_t block = gps::ParallelDeflate::kBlock, batch = block * gps::ParallelDeflate::kWindowBlocks;
    struct Case {
        std::size_t size;
        std::size_t piece;
        bool random;
    };
    // Sizes sit at zero, at one byte, just below, at and just above a block and a batch, and past
    // two batches. Pieces run from single bytes to the whole input, and three cases use random
    // bytes that the compressor stores.
    const Case cases[] = {{0, 1, false},
                          {1, 1, false},
                          {block - 1, 4096, false},
                          {block, block, false},
                          {block + 1, 7, false},
                          {batch, 65536, false},
                          {batch + 1, batch, false},
                          {2 * batch + 5, 2 * batch + 5, false},
                          {2 * batch + 40000, 1 << 20, false},
                          {3, 1, true},
                          {block + 5, 999, true},
                          {batch + 17, 1 << 20, true}};
    for (const Case& c : cases) {
        const std::string input = deflate_input(c.size, c.random);
        std::string packed;
        // The sink appends each compressed chunk to packed; returning true accepts the chunk.
        gps::ParallelDeflate d(Z_DEFAULT_COMPRESSION, [&packed](const unsigned char* p, std::size_t n) {
            packed.append(reinterpret_cast<const char*>(p), n);
            return true;
        });
        // The last piece is shorter whenever the size is not a multiple of the piece: for size
        // block+1 with pieces of 7 bytes, it takes the remainder.
        for (std::size_t at = 0; at < input.size(); at += c.piece)
            ASSERT_TRUE(d.write(input.data() + at, std::min(c.piece, input.size() - at)));
        ASSERT_TRUE(d.finish());
        // Once finished, the stream takes no more input.
        EXPECT_FALSE(d.write("x", 1)) << "nothing after the end";
        std::string back;
        ASSERT_TRUE(inflate_raw(packed, back)) << c.size;
        EXPECT_TRUE(back == input) << c.size;
        // size() and crc() count the uncompressed bytes, as a zip entry's header records them.
        EXPECT_EQ(d.size(), input.size());
        EXPECT_EQ(d.crc(), crc_of(input));
        // Only repetitive text of at least a batch must shrink below half; small or random inputs
        // are only required to round-trip.
        if (c.size >= batch && !c.random) {
            EXPECT_LT(packed.size(), input.size() / 2) << "compressed";
        }
    }
}

// packed, which d finished, inflates to input, whose length and CRC-32 d
// counted.
void expect_stream_of(const std::string& packed, const gps::ParallelDeflate& d, const std::string& input,
                      std::size_t k) {
    // Checks that packed inflates to input and that d counted its length and CRC-32; k names the
    // case in any failure.
    std::string back;
    ASSERT_TRUE(inflate_raw(packed, back)) << "case " << k;
    EXPECT_TRUE(back == input) << "case " << k;
    EXPECT_EQ(d.size(), input.size()) << "case " << k;
    EXPECT_EQ(d.crc(), crc_of(input)) << "case " << k;
}

// A stream spliced from flushed writes and pieces compressed apart is one
// stream of the joined bytes, with their CRC-32 and length.
TEST(Zip, ParallelDeflateSplicesPieces) {
    const std::size_t block = gps::ParallelDeflate::kBlock;
    struct Part {
        std::size_t size;
        bool random;
        bool as_piece;  // compressed apart and spliced in
    };
    // Written bytes mixed with spliced pieces, all-empty parts, random pieces beside text, a piece
    // straight after a block and a byte, and a lone piece with no written bytes at all.
    const std::vector<std::vector<Part>> cases = {
        {{100, false, false}, {3 * block + 11, false, true}, {50, false, false}},
        {{0, false, false}, {0, false, true}, {0, false, false}},
        {{block, true, true}, {1, false, true}, {7, true, false}},
        {{block + 1, false, false}, {block - 1, true, true}},
        {{20, false, true}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        std::string packed, input;
        gps::ParallelDeflate d(Z_DEFAULT_COMPRESSION, [&packed](const unsigned char* p, std::size_t n) {
            packed.append(reinterpret_cast<const char*>(p), n);
            return true;
        });
        for (const Part& part : cases[k]) {
            // The input is made at the combined length and the part's bytes are taken from its
            // tail, so each part continues with fresh bytes. With 100 bytes so far and a part of
            // 3·block+11, 3·block+111 bytes are made and the first 100 are dropped.
            const std::string bytes = deflate_input(part.size + input.size(), part.random).substr(input.size());
            input += bytes;
            if (!part.as_piece) {
                ASSERT_TRUE(d.write(bytes.data(), bytes.size()));
                continue;
            }
            gps::DeflatedPiece piece;
            // A separate compressor makes the piece into its own byte vector.
            gps::ParallelDeflate apart(Z_DEFAULT_COMPRESSION, [&piece](const unsigned char* p, std::size_t n) {
                piece.bytes.insert(piece.bytes.end(), p, p + n);
                return true;
            });
            ASSERT_TRUE(apart.write(bytes.data(), bytes.size()));
            // The piece is flushed rather than finished. Its CRC and length travel with its bytes,
            // so d can fold them into the totals that expect_stream_of checks against the joined
            // input.
            ASSERT_TRUE(apart.flush());
            piece.crc = apart.crc();
            piece.size = apart.size();
            ASSERT_TRUE(d.append_piece(piece));
        }
        ASSERT_TRUE(d.finish());
        expect_stream_of(packed, d, input, k);
    }
}

// Blocks made on the workers (read, formatted) join written bytes in order;
// a block that cannot be made fails the stream.
TEST(Zip, ParallelDeflateMadeBlocks) {
    const std::size_t block = gps::ParallelDeflate::kBlock;
    struct Part {
        std::size_t size;
        bool made;
    };
    // Made blocks come between written bytes, including an empty made block, made blocks of a full
    // block and of one byte less, and a lone empty made block.
    const std::vector<std::vector<Part>> cases = {
        {{10, false}, {block, true}, {0, true}, {block + 3, false}, {1, true}},
        {{block, true}, {block, true}, {block - 1, true}},
        {{0, true}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        std::string packed, input;
        gps::ParallelDeflate d(Z_DEFAULT_COMPRESSION, [&packed](const unsigned char* p, std::size_t n) {
            packed.append(reinterpret_cast<const char*>(p), n);
            return true;
        });
        // Many made blocks, more than the window holds.
        for (int round = 0; round < 3; ++round) {
            for (const Part& part : cases[k]) {
                // Only the second case uses random bytes; k == 1 selects it.
                const std::string bytes = deflate_input(part.size + input.size(), k == 1).substr(input.size());
                input += bytes;
                if (!part.made) {
                    ASSERT_TRUE(d.write(bytes.data(), bytes.size()));
                    continue;
                }
                // The lambda copies bytes by value: the callback runs later on a worker, after
                // this loop's bytes has gone out of scope. It fills out and reports the length
                // through n.
                ASSERT_TRUE(d.write_made([bytes](unsigned char* out, std::size_t& n) {
                    std::memcpy(out, bytes.data(), bytes.size());
                    n = bytes.size();
                    return true;
                }));
            }
            // Ten empty made blocks each round push the number of blocks past what the window
            // holds, so the window has to turn over while they are in flight.
            for (int i = 0; i < 10; ++i)
                ASSERT_TRUE(d.write_made([](unsigned char*, std::size_t& n) {
                    n = 0;
                    return true;
                }));
        }
        ASSERT_TRUE(d.finish());
        expect_stream_of(packed, d, input, k);
    }
    std::string packed;
    gps::ParallelDeflate failing(Z_DEFAULT_COMPRESSION, [&packed](const unsigned char* p, std::size_t n) {
        packed.append(reinterpret_cast<const char*>(p), n);
        return true;
    });
    // write_made accepts the failing block when it is queued; the failure shows at the next flush
    // and stays, so the later write and finish fail too.
    ASSERT_TRUE(failing.write("abc", 3));
    ASSERT_TRUE(failing.write_made([](unsigned char*, std::size_t& n) {
        n = 0;
        return false;
    }));
    EXPECT_FALSE(failing.flush());
    EXPECT_FALSE(failing.write("d", 1));
    EXPECT_FALSE(failing.finish());
    gps::ParallelDeflate oversized(Z_DEFAULT_COMPRESSION, [](const unsigned char*, std::size_t) { return true; });
    // A made block that reports more than kBlock bytes is accepted when queued and refused at
    // finish.
    ASSERT_TRUE(oversized.write_made([](unsigned char*, std::size_t& n) {
        n = gps::ParallelDeflate::kBlock + 1;
        return true;
    }));
    EXPECT_FALSE(oversized.finish()) << "more than a block is refused";
}

// A sink that refuses ends the stream with a failure.
TEST(Zip, ParallelDeflateReportsARefusingSink) {
    // The sink refuses everything it is handed. Ten bytes are less than a block, so write still
    // succeeds; the refusal is first met when finish has to emit the stream.
    gps::ParallelDeflate d(Z_DEFAULT_COMPRESSION, [](const unsigned char*, std::size_t) { return false; });
    const std::string input(10, 'a');
    EXPECT_TRUE(d.write(input.data(), input.size()));
    EXPECT_FALSE(d.finish());
}

// A block the pool has is in flight until it is compressed: when the
// window of blocks in flight cannot grow (an allocation that fails), the
// block is neither handed to the pool nor back to the spare blocks while a
// worker compresses it, and the streams after it come out whole. The window
// and the pool's queue grow a piece at a time, at points that shift with
// what was compressed before: the failure is met at several of them.
TEST(Zip, ParallelDeflateWithoutMemoryForItsWindow) {
    // A full block of one repeated byte, so every write hands the pool exactly one block.
    const std::string block(gps::ParallelDeflate::kBlock, 'k');
    const auto count = [](const unsigned char*, std::size_t) { return true; };
    // Each shift changes how far the warm-up below moves the pool's queue, so the failing
    // allocation lands at a different point of its growth.
    for (const int shift : {0, 7, 13, 21, 32, 47, 55, 63}) {
        SCOPED_TRACE(shift);
        {
            // Spare blocks made (the stream below takes no new one), and the
            // pool's queue moved on.
            gps::ParallelDeflate warm(Z_DEFAULT_COMPRESSION, count);
            // 40+shift blocks go through the shared pool and leave spare blocks behind, so the
            // stream below takes no new block and its allocations can only come from the window
            // and the queue.
            for (int i = 0; i < 40 + shift; ++i) ASSERT_TRUE(warm.write(block.data(), block.size()));
            ASSERT_TRUE(warm.finish());
        }
        bool threw = false;
        {
            gps::ParallelDeflate d(Z_DEFAULT_COMPRESSION, count);
            for (int i = 0; i < 200 && !threw; ++i) {
                // The guard lasts for one write; from the write with i = 40 on, its limit is 256,
                // which lets the window's or the queue's growth fail.
                wrtest::AllocationsOver limit(i >= 40 ? 256 : 0);
                try {
                    // The result of the write is ignored: only whether it throws std::bad_alloc
                    // matters. The stream is then destroyed with blocks still in flight.
                    d.write(block.data(), block.size());
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
            }
        }
        // The failure must be met within the 200 writes; otherwise the case tests nothing.
        EXPECT_TRUE(threw);
        // A fresh stream must come out whole afterwards, so the failed one left the shared pool
        // and the spare blocks usable.
        const std::string input = deflate_input(3 * gps::ParallelDeflate::kBlock + 5, false);
        std::string packed;
        gps::ParallelDeflate next(Z_DEFAULT_COMPRESSION, [&packed](const unsigned char* p, std::size_t n) {
            packed.append(reinterpret_cast<const char*>(p), n);
            return true;
        });
        ASSERT_TRUE(next.write(input.data(), input.size()));
        ASSERT_TRUE(next.finish());
        expect_stream_of(packed, next, input, static_cast<std::size_t>(shift));
    }
}

TEST(Zip, UnopenableArchives) {
    ScratchDir dir;
    write_bytes(dir.file("plain.txt"), "not a zip");
    // A missing file and a text file that is not a zip both leave the reader closed with no
    // entries, and no entry can be opened.
    for (const char* name : {"missing.zip", "plain.txt"}) {
        ZipReader r(dir.wfile(name));
        EXPECT_FALSE(r.is_open());
        EXPECT_TRUE(r.list_entries().empty());
        EXPECT_FALSE(r.open_entry(L"Doc.kml"));
    }
    // A writer aimed into a missing folder is not open and refuses every add.
    ZipWriter w(dir.wfile("no/such/folder/out.zip"));
    EXPECT_FALSE(w.is_open());
    EXPECT_FALSE(w.add(dir.wfile("plain.txt"), L""));
}

TEST(Zip, LongNamesAreReadWhole) {
    ScratchDir dir;
    // A 154-byte name beside a 100-byte one, so names must be read at their full length from the
    // archive.
    const std::string long_name = std::string(150, 'n') + ".kml";
    wrtest::write_minizip_archive(dir.file("long.zip"), {{long_name, "x"}, {std::string(100, 'n'), "y"}});
    ZipReader r(dir.wfile("long.zip"));
    auto names = r.list_entries();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], liba::to_wide(long_name));
    EXPECT_EQ(names[1], std::wstring(100, L'n'));
    // Entry names match whole: a 99-character prefix does not open the 100-character entry.
    EXPECT_FALSE(r.open_entry(std::wstring(99, L'n'))) << "no prefix match";
    EXPECT_TRUE(r.open_entry(liba::to_wide(long_name)));
}

TEST(Zip, EntryFileNames) {
    struct Case {
        const wchar_t* entry;
        bool ok;
        const wchar_t* name;
    };
    // The last path component is kept after either kind of slash, so "../../x/~.0" and
    // "/etc/passwd" become plain names. Names ending in a separator, "." or ".." names, empty
    // names and names holding control characters are refused.
    const std::vector<Case> cases = {
        {L"~.0", true, L"~.0"},
        {L"../../x/~.0", true, L"~.0"},
        {L"..\\..\\x\\~.1", true, L"~.1"},
        {L"/etc/passwd", true, L"passwd"},
        {L"dir/", false, L""},
        {L"..", false, L""},
        {L"a/.", false, L""},
        {L"", false, L""},
        {L"bad\x01name", false, L""},
        {L"new\nline", false, L""},
    };
    for (const Case& c : cases) {
        std::wstring name;
        EXPECT_EQ(gps::zip_entry_file_name(c.entry, name), c.ok) << liba::to_narrow(c.entry);
        // The output name is checked only on success; on refusal its value is left unspecified by
        // the test.
        if (c.ok) {
            EXPECT_EQ(name, c.name);
        }
    }
}

// ---- KMZ export and import ---------------------------------------------------------------

namespace {

void make_track(const std::wstring& name, int n) {
    // Writes an n-point track: each point is 20 m further east, latitude cycles through seven rows
    // 3 m apart, altitude is 100+i, and speed is 1.5.
    gps::Track t(name);
    for (int i = 0; i < n; ++i) {
        gps::GPSPoint p = quantised(4.3 + i * 20 * kDegreesPerMetre, 50.8 + (i % 7) * 3 * kDegreesPerMetre, 100 + i);
        p.speed = 1.5;
        ASSERT_TRUE(t.append(p, false));
    }
}

std::vector<gps::Mark> sample_marks() {
    // Three marks: one plain with a named icon, one whose texts hold XML-special characters and an
    // accent, and one near the end of the longitude range with the default icon.
    std::vector<gps::Mark> m;
    m.emplace_back(gps::GPSPoint(4.3, 50.8), L"Oak", L"a tree", true, false, gps::IconId(1, L"tree"));
    m.emplace_back(gps::GPSPoint(-0.5, -33.25), L"Caf\x00e9 & <bar>", L"\"q\" > x", true, false,
                   gps::IconId(1, L"google_r"));
    m.emplace_back(gps::GPSPoint(179.999999, 89.5), L"plain", L"", true, false, gps::IconId());
    return m;
}

}  // namespace

TEST(Kmz, ExportImportRoundTrip) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("t"));
    // 700 points give the track its level files; the list of entries below expects ten of them,
    // ~.0 to ~.9.
    make_track(dir.wfile("t/~"), 700);
    {
        gps::Track track(dir.wfile("t/~"));
        gps::KMZWriter w(dir.wfile("out.kmz"));
        const unsigned char black[3] = {0, 0, 0};
        // The whole of level 0 is written as one line of width 1 in black.
        w.add_track(track, 0, track.count(0), L"", L"", black, 1);
        EXPECT_TRUE(w.add_track_files(track));
        // Copying the level files into the archive closes them for a while; afterwards the track
        // must be open again.
        EXPECT_TRUE(track.is_open()) << "the level files are open again";
        for (const gps::Mark& m : sample_marks()) w.add_mark(m.position, m.name, m.comment, m.icon);
        EXPECT_TRUE(w.finish());
    }
    EXPECT_EQ(files_in(dir.path).count("out.kmz"), 1u);
    gps::GoogleEarthKMZ in(dir.wfile("out.kmz"));
    ASSERT_TRUE(in.is_open());
    std::vector<std::wstring> expected;
    for (int l = 0; l < 10; ++l) expected.push_back(L"~." + std::to_wstring(l));
    expected.push_back(L"Doc.kml");
    // The level files are stored before Doc.kml, which is written last.
    EXPECT_EQ(in.list_entries(), expected);
    EXPECT_EQ(in.list_tracks(), std::vector<std::wstring>{L"~"});
    gps::Marks marks;
    ASSERT_TRUE(in.read_marks(marks));
    ASSERT_EQ(marks.count(), 3);
    for (int i = 0; i < 3; ++i) {
        gps::Mark want = sample_marks()[static_cast<std::size_t>(i)];
        EXPECT_EQ(marks.marks[static_cast<std::size_t>(i)].name, want.name);
        EXPECT_EQ(marks.marks[static_cast<std::size_t>(i)].comment, want.comment);
        EXPECT_EQ(marks.marks[static_cast<std::size_t>(i)].icon, want.icon) << "tree stays tree";
        // Latitude is compared within 5e-7 rather than exactly, because the written text carries a
        // limited number of decimals.
        EXPECT_NEAR(marks.marks[static_cast<std::size_t>(i)].position.latitude, want.position.latitude, 5e-7);
    }
    // Importing the same marks again adds no duplicates.
    ASSERT_TRUE(in.read_marks(marks));
    EXPECT_EQ(marks.count(), 3);

    std::filesystem::create_directories(dir.file("t2"));
    // Extracting track "~" writes its level files into t2, and they must equal the originals byte
    // for byte.
    ASSERT_TRUE(in.extract(L"~", dir.wfile("t2")));
    EXPECT_EQ(read_bytes(dir.file("t2/~.0")), read_bytes(dir.file("t/~.0")));
    for (int l = 1; l < 10; ++l)
        EXPECT_EQ(read_bytes(dir.file("t2/~." + std::to_string(l))), read_bytes(dir.file("t/~." + std::to_string(l))))
            << l;
}

TEST(Kmz, TrackCoordinatesText) {
    ScratchDir dir;
    {
        gps::Track t(dir.wfile("~"));
        // Three points are written and the track is closed by its scope, so the read below sees
        // them on disk.
        ASSERT_TRUE(t.append(quantised(1, 2), true));
        ASSERT_TRUE(t.append(quantised(3, 4), true));
        ASSERT_TRUE(t.append(quantised(-5, -6), true));
    }
    gps::Track t(dir.wfile("~"));
    {
        gps::KMZWriter w(dir.wfile("x.kmz"));
        const unsigned char c[3] = {0x12, 0x34, 0x56};
        // A range of -5 to 99 over three points writes exactly those three. The writer goes out of
        // scope without finish and Doc.kml is still read back, so destroying it completes the
        // archive.
        w.add_track(t, -5, 99, L"n", L"d", c, 3);
    }
    ZipReader r(dir.wfile("x.kmz"));
    std::string doc;
    ASSERT_TRUE(r.read_entry(L"Doc.kml", doc, 1 << 20));
    // Each coordinate carries six decimals and an altitude of 0, and is followed by a space, the
    // last one included.
    EXPECT_NE(doc.find("<coordinates>1.000000,2.000000,0 3.000000,4.000000,0 -5.000000,-6.000000,0 </coordinates>"),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find("<color>FF563412</color>"), std::string::npos);
    EXPECT_NE(doc.find("<width>3</width>"), std::string::npos);
    // In a track's Placemark the description is written before the name.
    EXPECT_LT(doc.find("<description>d</description>"), doc.find("<name>n</name>"));
}

// Each track's coordinates land in its own Placemark, in order, whatever
// the names and descriptions around them hold.
TEST(Kmz, SeveralTracksAndMarksKeepTheirPlaces) {
    ScratchDir dir;
    {
        gps::Track t(dir.wfile("~"));
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(t.append(quantised(i, -i), true));
    }
    gps::Track t(dir.wfile("~"));
    {
        gps::KMZWriter w(dir.wfile("x.kmz"));
        const unsigned char c[3] = {1, 2, 3};
        // The name holds a reference written as text, a control character and a '<': the ampersand
        // and the '<' are escaped, and the control character is dropped.
        w.add_track(t, 3, 5, L"second &#01; \x01<", L"", c, 1);
        w.add_mark(gps::GPSPoint(7.5, 8.25), L"&#1;&#01;", L"\x01", gps::IconId());
        w.add_track(t, 0, 2, L"first", L"&#01;", c, 1);
        // An empty range of points still gets a Placemark, with an empty coordinates element.
        w.add_track(t, 2, 2, L"empty", L"", c, 1);
        ASSERT_TRUE(w.finish());
    }
    ZipReader r(dir.wfile("x.kmz"));
    std::string doc;
    ASSERT_TRUE(r.read_entry(L"Doc.kml", doc, 1 << 20));
    const std::size_t second = doc.find("<coordinates>3.000000,-3.000000,0 4.000000,-4.000000,0 </coordinates>");
    const std::size_t first = doc.find("<coordinates>0.000000,0.000000,0 1.000000,-1.000000,0 </coordinates>");
    const std::size_t empty = doc.find("<coordinates></coordinates>");
    ASSERT_NE(second, std::string::npos) << doc;
    ASSERT_NE(first, std::string::npos) << doc;
    ASSERT_NE(empty, std::string::npos) << doc;
    EXPECT_LT(second, first);
    EXPECT_LT(first, empty);
    // The mark was added between two tracks, yet it is written before all of them.
    EXPECT_LT(doc.find("<name>&amp;#1;&amp;#01;</name>"), second) << "marks come first";
    EXPECT_NE(doc.find("<name>second &amp;#01; &lt;</name>"), std::string::npos) << doc;
    // No raw control byte reaches the document, from names and descriptions alike.
    EXPECT_EQ(doc.find('\x01'), std::string::npos);
}

TEST(Kmz, FailedExportKeepsTheOldFile) {
    ScratchDir dir;
    write_bytes(dir.file("marks.kmz"), "old contents");
    // A level file that cannot be read (a folder in its place) makes the
    // copy fail half-way through the export.
    std::filesystem::create_directories(dir.file("t/~.0"));
    {
        LogCapture log;
        gps::KMZWriter w(dir.wfile("marks.kmz"));
        w.add_mark(gps::GPSPoint(1, 2), L"m", L"", gps::IconId());
        gps::Track t(dir.wfile("t/~"));
        EXPECT_FALSE(w.add_track_files(t));
        EXPECT_FALSE(w.finish());
        // The log must say that the old file is kept; it stays byte for byte, as checked below.
        EXPECT_NE(log.text.find(L"the old file is kept"), std::wstring::npos);
    }
    EXPECT_EQ(read_bytes(dir.file("marks.kmz")), "old contents");
    // No file holding the temporary infix is left anywhere under the folder.
    for (const std::string& f : files_in(dir.path))
        EXPECT_EQ(f.find(util::kTempInfix), std::string::npos) << f << " left behind";
}

// An export to a name as long as a file name may be (255 bytes) is written,
// and what a killed export to it left beside it goes at the next export to
// it; a user's file of a like name stays.
TEST(Kmz, ExportToTheLongestNameCleansUpAfterAKilledOne) {
    ScratchDir dir;
    // 251 + 4 = 255 bytes, as long as a file name may be.
    const std::string name = std::string(251, 'k') + ".kmz";
    // The temporary name an export to this file uses, made here as though an earlier export was
    // killed while writing it.
    const std::string killed = util::temporary_name(dir.file(name));
    // The same stem with a different suffix stands for a user's file that must not be taken for a
    // leftover.
    const std::string users = killed.substr(0, killed.rfind(util::kTempInfix)) + ".wrtmp-photos";
    write_bytes(killed, "half an export");
    write_bytes(users, "the user's");
    // Both files are made five minutes old, so the user's file must be kept because of its name
    // and not because of its age.
    for (const std::string& f : {killed, users})
        std::filesystem::last_write_time(f, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
    {
        gps::KMZWriter w(dir.wfile(name));
        w.add_mark(gps::GPSPoint(1, 2), L"far", L"", gps::IconId());
        ASSERT_TRUE(w.finish());
    }
    ZipReader r(dir.wfile(name));
    std::string doc;
    ASSERT_TRUE(r.read_entry(L"Doc.kml", doc, 1 << 20));
    EXPECT_NE(doc.find("<name>far</name>"), std::string::npos) << doc;
    const std::string users_name = users.substr(dir.path.size() + 1);
    // Afterwards only the new export and the user's file remain; the killed export's file is gone.
    EXPECT_EQ(files_in(dir.path), (std::set<std::string>{name, users_name}));
    EXPECT_EQ(read_bytes(users), "the user's");
}

// Points that cannot be read (level 0 cut short under an open track) fail
// the export instead of going out as zeros; the old file stays.
TEST(Kmz, UnreadablePointsFailTheExport) {
    ScratchDir dir;
    write_bytes(dir.file("out.kmz"), "old contents");
    {
        gps::Track t(dir.wfile("~"));
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(t.append(quantised(i, i), true));
    }
    // The track is opened read-only while it counts 10 points; level 0 is then cut to 3 records
    // under it.
    gps::Track t(dir.wfile("~"), gps::Track::Mode::read_only);
    ASSERT_EQ(t.count(0), 10);
    std::filesystem::resize_file(dir.file("~.0"), 3 * gps::kPointRecordSize);
    {
        LogCapture log;
        gps::KMZWriter w(dir.wfile("out.kmz"));
        const unsigned char black[3] = {0, 0, 0};
        // Points 3 to 9 can no longer be read, so the export must fail rather than write zeros for
        // them.
        w.add_track(t, 0, 10, L"", L"", black, 1);
        EXPECT_FALSE(w.finish());
        EXPECT_NE(log.text.find(L"can't read point"), std::wstring::npos);
    }
    EXPECT_EQ(read_bytes(dir.file("out.kmz")), "old contents");
}

TEST(Kmz, ExportIntoAMissingFolderFails) {
    ScratchDir dir;
    // The target's folder does not exist, so finish fails even though the mark itself is fine.
    gps::KMZWriter w(dir.wfile("no/such/out.kmz"));
    w.add_mark(gps::GPSPoint(1, 2), L"m", L"", gps::IconId());
    EXPECT_FALSE(w.finish());
}

TEST(Kmz, NoScratchFilesWhileReadingOrWriting) {
    ScratchDir dir;
    const auto before = files_in(dir.path);
    {
        gps::KMZWriter w(dir.wfile("m.kmz"));
        // This writer has no finish call; its destruction writes m.kmz, which read_marks then
        // reads.
        w.add_mark(gps::GPSPoint(1, 2), L"m", L"", gps::IconId(1, L"flag"));
    }
    // Two kml entries in one archive: only the last one is read as the document, so "a" is never
    // added.
    wrtest::write_minizip_archive(dir.file("two.kmz"),
                                  {{"Doc.kml",
                                    "<kml><Placemark><name>a</name><Style><IconStyle><Icon/></IconStyle>"
                                    "</Style></Placemark></kml>"},
                                   {"x.kml",
                                    "<kml><Placemark><name>b</name><Style><IconStyle><Icon/></IconStyle>"
                                    "</Style></Placemark></kml>"}});
    gps::Marks marks;
    ASSERT_TRUE(gps::GoogleEarthKMZ(dir.wfile("m.kmz")).read_marks(marks));
    ASSERT_TRUE(gps::GoogleEarthKMZ(dir.wfile("two.kmz")).read_marks(marks));
    // One mark, "m", comes from m.kmz and one, "b", from two.kmz.
    ASSERT_EQ(marks.count(), 2);
    EXPECT_EQ(marks.marks[1].name, L"b") << "the last kml entry is the document";
    // Reading and writing left nothing in the folder beside the two archives.
    EXPECT_EQ(files_in(dir.path), (std::set<std::string>{"m.kmz", "two.kmz"}));
    (void)before;
}

TEST(Kmz, PlainKmlAndUnreadableFiles) {
    ScratchDir dir;
    write_bytes(dir.file("a.kml"),
                "<kml><Document><Placemark><name>p</name><Style><IconStyle><Icon/></IconStyle>"
                "</Style><Point><coordinates>1,2,0</coordinates></Point></Placemark></Document></kml>");
    write_bytes(dir.file("junk.kmz"), std::string(1000, '\xff'));
    gps::Marks marks;
    // A plain .kml file is read as the document itself, without any archive around it.
    EXPECT_TRUE(gps::GoogleEarthKMZ(dir.wfile("a.kml")).read_marks(marks));
    EXPECT_EQ(marks.count(), 1);
    EXPECT_FALSE(gps::GoogleEarthKMZ(dir.wfile("junk.kmz")).read_marks(marks));
    EXPECT_FALSE(gps::GoogleEarthKMZ(dir.wfile("none.kmz")).read_marks(marks));
    // A failed read never writes the file back.
    EXPECT_EQ(read_bytes(dir.file("junk.kmz")), std::string(1000, '\xff')) << "never rewritten";
    // Tracks are named by the entries that carry a level suffix, each name listed once; the .kml
    // entry names no track.
    wrtest::write_minizip_archive(dir.file("tracks.kmz"), {{"a.0", ""}, {"a.1", ""}, {"a.kml", "<kml/>"}, {"b.0", ""}});
    EXPECT_EQ(gps::GoogleEarthKMZ(dir.wfile("tracks.kmz")).list_tracks(), (std::vector<std::wstring>{L"a", L"b"}));
}

// ---- hostile archives ----------------------------------------------------------------------

TEST(KmzHostile, ZipSlipNamesStayInTheFolder) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("in/target"));
    // 32 bytes, the length of one point record, as the 300u * 32u count at the end of this file
    // shows.
    const std::string rec(32, '\x01');
    wrtest::write_minizip_archive(dir.file("in/evil.kmz"), {{"../../x/~.0", rec},
                                                            {"/abs/~.1", std::string(16, '\0')},
                                                            {"..\\..\\win\\~.2", ""},
                                                            {"..", "dots"},
                                                            {"sub/", ""}});
    LogCapture log;
    gps::GoogleEarthKMZ in(dir.wfile("in/evil.kmz"));
    // "../../x/~.0", "/abs/~.1" and "..\\..\\win\\~.2" all reduce to the track name "~"; ".." and
    // "sub/" name none.
    EXPECT_EQ(in.list_tracks(), std::vector<std::wstring>{L"~"});
    // The result is ignored: whatever extraction achieves, no file may land outside the target
    // folder, as the scan below checks.
    in.extract(L"~", dir.wfile("in/target"));
    EXPECT_FALSE(in.extract_entry(L"..", dir.wfile("in/target")));
    EXPECT_FALSE(in.extract_entry(L"sub/", dir.wfile("in/target")));
    std::set<std::string> all = files_in(dir.path);
    for (const std::string& f : all) EXPECT_TRUE(f == "in" || f == "in/evil.kmz" || f.rfind("in/target", 0) == 0) << f;
    // The first hostile entry is written, but only under its plain name inside the target folder.
    EXPECT_EQ(read_bytes(dir.file("in/target/~.0")), rec);
    EXPECT_NE(log.text.find(L"refused entry"), std::wstring::npos);
}

TEST(KmzHostile, HugeDeclaredSizeIsRefused) {
    ScratchDir dir;
    wrtest::write_minizip_archive(dir.file("huge.kmz"), {{"h.0", std::string(64, 'z')}}, true);
    // Declare 3 GB in the central directory (uncompressed size at offset 24
    // of the central header) and in the local header (offset 22).
    std::string bytes = read_bytes(dir.file("huge.kmz"));
    // The first central directory header, found by its signature.
    std::size_t cd = bytes.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(cd, std::string::npos);
    const std::uint32_t three_gb = 3000000000u;
    std::memcpy(&bytes[cd + 24], &three_gb, 4);
    // The archive's first local header starts at offset 0, so its uncompressed size field sits at
    // byte 22. memcpy writes the host's byte order into both fields.
    std::memcpy(&bytes[22], &three_gb, 4);
    write_bytes(dir.file("huge.kmz"), bytes);
    std::filesystem::create_directories(dir.file("t"));
    LogCapture log;
    gps::GoogleEarthKMZ in(dir.wfile("huge.kmz"));
    EXPECT_FALSE(in.extract_entry(L"h.0", dir.wfile("t")));
    // The refusal happens before any file is made in t.
    EXPECT_TRUE(files_in(dir.file("t")).empty());
    EXPECT_NE(log.text.find(L"refused entry 'h.0'"), std::wstring::npos);
}

TEST(KmzHostile, DamagedDataIsNotExtracted) {
    ScratchDir dir;
    const std::string data(4096, 'A');
    // The data is found raw in the archive bytes below, so the entry is stored uncompressed and
    // one byte of it can be changed directly.
    wrtest::write_minizip_archive(dir.file("bad.kmz"), {{"b.0", data}}, true);
    std::string bytes = read_bytes(dir.file("bad.kmz"));
    std::size_t at = bytes.find(data);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 100] = 'B';  // the stored data no longer matches its CRC
    write_bytes(dir.file("bad.kmz"), bytes);
    std::filesystem::create_directories(dir.file("t"));
    write_bytes(dir.file("t/b.0"), "previous");
    gps::GoogleEarthKMZ in(dir.wfile("bad.kmz"));
    EXPECT_FALSE(in.extract_entry(L"b.0", dir.wfile("t")));
    // Extraction writes aside and checks the CRC first, so the failed check leaves the previous
    // b.0 and no other file in t.
    EXPECT_EQ(read_bytes(dir.file("t/b.0")), "previous") << "the old file stays";
    EXPECT_EQ(files_in(dir.file("t")), std::set<std::string>{"b.0"});
    std::string out;
    ZipReader r(dir.wfile("bad.kmz"));
    // The checked read through ZipReader fails on the same damage.
    EXPECT_FALSE(r.read_entry(L"b.0", out, 1 << 20));
}

TEST(KmzHostile, TruncatedArchives) {
    ScratchDir dir;
    wrtest::write_minizip_archive(dir.file("ok.kmz"),
                                  {{"Doc.kml", std::string(5000, ' ') + "<kml/>"}, {"t.0", std::string(3200, '\x02')}});
    const std::string bytes = read_bytes(dir.file("ok.kmz"));
    // Cuts at nothing, at ten bytes, halfway, just before the end records and one byte short of
    // the whole archive.
    for (std::size_t cut : {std::size_t(0), std::size_t(10), bytes.size() / 2, bytes.size() - 30, bytes.size() - 1}) {
        write_bytes(dir.file("cut.kmz"), bytes.substr(0, cut));
        gps::GoogleEarthKMZ in(dir.wfile("cut.kmz"));
        gps::Marks marks;
        // The results of these calls are ignored: a cut archive must only not crash them and must
        // give no marks.
        in.read_marks(marks);
        in.list_tracks();
        std::filesystem::create_directories(dir.file("t"));
        in.extract(L"t", dir.wfile("t"));
        EXPECT_EQ(marks.count(), 0);
    }
}

TEST(KmzHostile, ForeignLevelsAreRebuiltOnImport) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("src"));
    make_track(dir.wfile("src/~"), 300);
    // Foreign level files: level 3 full of nonsense indexes, level 0 with a torn tail.
    std::string l0 = read_bytes(dir.file("src/~.0")) + "xyz";
    std::string junk(160, '\x7f');
    // The archive carries only level 0 and a nonsense level 3; the other levels are missing.
    wrtest::write_minizip_archive(dir.file("in.kmz"), {{"~.0", l0}, {"~.3", junk}});
    std::filesystem::create_directories(dir.file("t"));
    gps::GoogleEarthKMZ in(dir.wfile("in.kmz"));
    // Extraction builds levels 1 to 9 from level 0 instead of trusting the archive's, so each
    // equals the level built locally from the same points.
    ASSERT_TRUE(in.extract(L"~", dir.wfile("t")));
    for (int l = 1; l < 10; ++l)
        EXPECT_EQ(read_bytes(dir.file("t/~." + std::to_string(l))), read_bytes(dir.file("src/~." + std::to_string(l))))
            << l;
    // Level 0 is cut back to its 300 whole 32-byte records, which drops the torn tail.
    EXPECT_EQ(file_size(dir.file("t/~.0")), 300u * 32u);
}
