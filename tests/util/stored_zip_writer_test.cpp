// The stored-zip writer: the exact bytes it has always written (skins
// compiled at build time are compared byte for byte), and archives the
// walk reads back whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/stored_zip.h"
#include "util/stored_zip_writer.h"

namespace {

std::string hex_of(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string forty_bytes() {
    std::string bin;
    for (int i = 0; i < 40; ++i) bin.push_back(static_cast<char>(i * 7 + 3));
    return bin;
}

// Local headers with their CRCs and sizes, the central directory with each
// entry's offset, the end record; the time stamp is fixed (1 Jan 2008).
TEST(StoredZipWriter, WritesTheSameBytes) {
    const std::string zip = util::write_stored_zip(
        {{"Demo.skin", std::string("skin\0bytes", 10)}, {"dir/a.bmp", forty_bytes()}, {"empty", ""}});
    EXPECT_EQ(hex_of(zip),
              "504b03040a0000000000000021386f7154430a0000000a0000000900000044656d6f2e736b696e736b696e0062797465"
              "73504b03040a000000000000002138eab730e72800000028000000090000006469722f612e626d70030a11181f262d34"
              "3b424950575e656c737a81888f969da4abb2b9c0c7ced5dce3eaf1f8ff060d14504b03040a0000000000000021380000"
              "0000000000000000000005000000656d707479504b010214000a0000000000000021386f7154430a0000000a00000009"
              "000000000000000000000000000000000044656d6f2e736b696e504b010214000a000000000000002138eab730e72800"
              "0000280000000900000000000000000000000000310000006469722f612e626d70504b010214000a0000000000000021"
              "38000000000000000000000000050000000000000000000000000080000000656d707479504b05060000000003000300"
              "a1000000a30000000000");
    EXPECT_EQ(util::write_stored_zip({}), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

TEST(StoredZipWriter, Crc32OfKnownTexts) {
    EXPECT_EQ(util::crc32_of(""), 0u);
    EXPECT_EQ(util::crc32_of("123456789"), 0xCBF43926u);
    EXPECT_EQ(util::crc32_of("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

TEST(StoredZipWriter, TheWalkReadsBackEveryEntry) {
    const std::vector<util::ZipEntryData> entries = {{"a.bmp", "AAAA"}, {"x/Demo.skin", forty_bytes()}, {"e", ""}};
    const std::string zip = util::write_stored_zip(entries);
    util::MemorySource source(zip);
    const std::vector<util::StoredEntry> read = util::list_stored_entries(source);
    ASSERT_EQ(read.size(), entries.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].name, entries[i].name);
        EXPECT_EQ(zip.substr(read[i].data_offset, read[i].size), entries[i].data);
    }
}

}  // namespace
