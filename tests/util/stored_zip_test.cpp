// The stored-zip walk over an archive in memory, as the skin reader uses it;
// the walk's rules against hostile archives are tested through the base
// library's reader (tests/base_services/io_zip_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/zip_bytes.h"
#include "util/stored_zip.h"

namespace {

using wrtest::local_entry;

std::vector<std::string> walk(const std::string& bytes) {
    util::MemorySource source(bytes);
    std::vector<std::string> names;
    for (const util::StoredEntry& e : util::list_stored_entries(source))
        names.push_back(e.name + "=" + bytes.substr(e.data_offset, e.size));
    return names;
}

TEST(StoredZip, InMemoryWalkFollowsTheSameRules) {
    const std::string a = local_entry("a.txt", "AAA");
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> names;
    } cases[] = {
        {"two stored entries", a + local_entry("dir/b.bmp", "BB"), {"a.txt=AAA", "dir/b.bmp=BB"}},
        {"a compressed entry first", local_entry("c", "xyz", 8) + a, {}},
        {"an empty name", local_entry("", "x") + a, {}},
        {"a data descriptor behind the data",
         local_entry("d", "DD", 0, 8) + wrtest::data_descriptor(2) + a,
         {"d=DD", "a.txt=AAA"}},
        {"data past the end", a + local_entry("big", "12", 0, 0, 100, 100), {"a.txt=AAA"}},
    };
    for (const Case& c : cases) EXPECT_EQ(walk(c.bytes), c.names) << c.what;
}

}  // namespace
