// qzrdump lists a generated map as it was made, and says where a bad one breaks.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/run_command.h"

namespace {

int run(const std::string& command, std::string& out) {
    out.clear();
    return wrtest::run_command(command, &out);
}

const std::string kFixtures = std::string(WR_TEST_SOURCE_DIR) + "/fixtures/";

TEST(QzrDump, ListsTheTownAsGenerated) {
    std::string out;
    ASSERT_EQ(run(std::string(WR_QZRDUMP) + " " + kFixtures + "town_v5.qzr", out), 0);
    std::ifstream f(std::string(WR_TEST_SOURCE_DIR) + "/golden/qzrdump_town_v5.txt");
    std::stringstream expect;
    expect << f.rdbuf();
    EXPECT_EQ(out, expect.str());
    // What the generator put there: 14 layers, three icons (one of 8 x 8),
    // the label attribute by name, and the ring of two parts that is not drawn.
    EXPECT_NE(out.find("layers 14\n"), std::string::npos);
    EXPECT_NE(out.find("  icon 9 8x8\n"), std::string::npos);
    EXPECT_NE(out.find("label name"), std::string::npos);
    EXPECT_NE(out.find("(2 of several rings or lines, not drawn)"), std::string::npos);
}

TEST(QzrDump, TellsWhereABadMapBreaks) {
    std::string out;
    EXPECT_EQ(run(std::string(WR_QZRDUMP) + " " + kFixtures + "cases/type7_v5.qzr 2>&1", out), 1);
    EXPECT_NE(out.find("not a readable map: unknown layer type at byte 87"), std::string::npos) << out;
    EXPECT_EQ(run(std::string(WR_QZRDUMP) + " 2>/dev/null", out), 2);
    EXPECT_EQ(run(std::string(WR_QZRDUMP) + " /nonexistent.qzr 2>&1", out), 1);
}

}  // namespace
