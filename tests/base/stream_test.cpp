/*
 * Checks the stream helpers over in-memory readers and writers. read_integer and write_integer
 * handle little-endian integers of up to four bytes, and read_text decides between UTF-16LE and
 * UTF-8 bytes. Octets keeps a shared buffer until one copy is written to. Errors are recorded on
 * the stream, and a failed stream refuses later reads.
 */
#include <gtest/gtest.h>

#include "base/octets.h"
#include "base/stream.h"

using namespace liba;

namespace {

// Bytes are little-endian and sign-extended from the top bit of the last byte read. "\xFF\xFF\x7F"
// over 3 bytes is 0x7FFFFF = 8388607, while "\x00\x00\x80" is negative, -8388608. Asking for 0
// bytes gives 0 and leaves the stream ok.
TEST(Stream, ReadIntegerSignExtends) {
    const struct {
        std::string bytes;
        unsigned n;
        int value;
    } cases[] = {
        {"\xFF", 1, -1},
        {"\x34\x12", 2, 4660},
        {std::string("\x00\x80", 2), 2, -32768},
        {"\x78\x56\x34\x12", 4, 305419896},
        {"\xFF\xFF\x7F", 3, 8388607},
        {std::string("\x00\x00\x80", 3), 3, -8388608},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        MemoryReader r(c.bytes);
        EXPECT_EQ(Stream::read_integer(r, c.n), c.value);
        EXPECT_TRUE(r.ok());
    }
}

TEST(Stream, ReadIntegerErrors) {
    std::string bytes = "\x01\x02\x03";
    MemoryReader r(bytes);
    // Five bytes is refused before anything is read, with the "asked too much" error.
    EXPECT_EQ(Stream::read_integer(r, 5), 0);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.errors()[0], L"Stream::read_integer - asked too much");
    // A failed stream refuses further work.
    EXPECT_EQ(Stream::read_integer(r, 1), 0);
    // The position stays at 0: neither the refused request nor the later one consumed a byte.
    EXPECT_EQ(r.tell(), 0);

    MemoryReader s(bytes);
    // Four bytes asked of three fails with the "can't read" error and gives 0.
    EXPECT_EQ(Stream::read_integer(s, 4), 0);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.errors()[0], L"Stream::read_integer - can't read some octets");
}

TEST(Stream, WriteInteger) {
    MemoryWriter w;
    // -2 in 3 bytes is FE FF FF; the next value follows with its bytes reversed.
    Stream::write_integer(w, -2, 3);
    Stream::write_integer(w, 0x01020304, 4);
    EXPECT_EQ(w.bytes(), std::string("\xFE\xFF\xFF\x04\x03\x02\x01", 7));
    EXPECT_TRUE(w.ok());
}

TEST(StreamDeathTest, WriteIntegerOfMoreThanFourBytesIsFatal) {
    MemoryWriter w;
    // More than four bytes ends the process with exit code 70 and this message.
    EXPECT_EXIT(Stream::write_integer(w, 1, 5), testing::ExitedWithCode(70), "OctetStreamOut::write - octets > 4");
}

// A leading FF FE selects UTF-16LE, and a surrogate pair decodes to one code point. With an odd
// byte left over, the whole input is read as bytes instead: the non-UTF-8 bytes FF and FE become
// U+DCFF and U+DCFE. Other input is read as UTF-8.
TEST(Stream, ReadTextDecision) {
    const struct {
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"A", L"A"},
        {"\xFF\xFE", L""},
        {std::string("\xFF\xFE\x41\x00", 4), L"A"},
        {std::string("\xFF\xFE\x41\x00\x42", 5), std::wstring(L"\xDCFF\xDCFE"
                                                              L"A"
                                                              L"\u0000"
                                                              L"B",
                                                              5)},
        {"ab", L"ab"},
        {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
        {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), L"\U0001F600"},
    };
    for (const auto& c : cases) {
        MemoryReader r(c.bytes);
        EXPECT_EQ(read_text(r, INT32_MAX), c.text);
    }
    // Past the end the count would be negative: nothing is read.
    std::string bytes = "abc";
    MemoryReader r(bytes);
    r.skip(3);
    // After skipping all 3 bytes, nothing is left, so the text is empty. With a limit of 2, only
    // "ab" of "abc" is read.
    EXPECT_EQ(read_text(r, INT32_MAX), L"");
    MemoryReader limited(bytes);
    EXPECT_EQ(read_text(limited, 2), L"ab");
}

TEST(Octets, CopyOnWrite) {
    Octets a(4);
    uint8_t* p = a.writable_data();
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(i);
    // A buffer that only a owns is written in place, so the pointer stays the same.
    EXPECT_EQ(a.writable_data(), p) << "a private buffer is written in place";
    Octets b(a);
    // Copying shares the buffer until one side writes.
    EXPECT_EQ(b.data(), a.data());
    b.writable_data()[0] = 99;
    EXPECT_EQ(a.data()[0], 0);
    EXPECT_EQ(b.data()[0], 99);
    // b's write moved b to its own buffer, leaving a's data untouched.
    EXPECT_NE(b.data(), a.data());
    a.assign(a);  // self-assignment keeps the buffer
    EXPECT_EQ(a.size(), 4);
    EXPECT_EQ(a.data()[3], 3);
    Octets negative(-5);
    // A negative size makes an empty Octets.
    EXPECT_EQ(negative.size(), 0);
    b.release();
    EXPECT_EQ(b.size(), 0);
}

}  // namespace
