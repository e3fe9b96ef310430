#pragma once
// The memory checks both builds of the map reader must pass, for a map type
// whose Read takes a qzr::format::Reader: crafted counts cost nothing before
// their bytes are read, and a load that runs out of memory fails cleanly.
// Each load runs in a child under an address-space limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "plugins/qzr_format/map_format.h"
#include "tests/qzr_format/crafted_maps.h"
#include "tests/support/child_process.h"

namespace qzr_test {

constexpr uint64_t kMiB = 1u << 20;

template <class Map>
bool read_map(Map& map, const std::vector<uint8_t>& bytes) {
    qzr::format::Reader reader(bytes.data(), bytes.size());
    return map.Read(reader);
}

// Read in a child whose address space may grow by 256 MiB: the load ends as
// a result (loaded or refused), and what it took stays in proportion.
template <class Map>
void expect_counts_cost_nothing_before_their_bytes() {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool loads;
        uint64_t most;  // peak memory growth allowed
    } cases[] = {
        // 128K layers asked for by a 1 MiB file that holds none.
        {"declared layers", declared_layers_map(kMiB), false, 8 * kMiB},
        // The smallest layers there are, each read before it is kept.
        {"empty icon layers", empty_icon_layers_map(64 * 1024), true, 48 * kMiB},
    };
    for (const Case& c : cases) {
        const wrtest::LimitedResult r = wrtest::run_with_address_limit(
            [&] {
                Map map;
                return read_map(map, c.bytes) == c.loads ? 0 : 1;
            },
            256 * kMiB);
        EXPECT_TRUE(r.exited) << c.what << ": ended by signal " << r.status;
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_LT(r.peak_growth, c.most) << c.what << " (" << c.bytes.size() << " bytes)";
    }
}

// A map whose shapes fill more memory than 8 MiB: the read fails and keeps
// no layer, and no exception leaves the reader.
template <class Map>
void expect_running_out_of_memory_fails_the_load(const std::vector<uint8_t>& bytes) {
    const wrtest::LimitedResult r = wrtest::run_with_address_limit(
        [&] {
            Map map;
            if (read_map(map, bytes)) return 1;
            return map.layers.empty() ? 0 : 2;
        },
        8 * kMiB);
    EXPECT_TRUE(r.exited) << "ended by signal " << r.status;
    EXPECT_EQ(r.status, 0) << r.peak_growth;
}

}  // namespace qzr_test
