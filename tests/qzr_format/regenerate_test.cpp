// The committed test maps are what the generator writes today, and the
// generator's smallest map is byte for byte the hand-annotated file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Every file the generator writes (the hand-written .hex file is not one).
std::vector<std::string> generated_files(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() != ".hex") out.push_back(fs::relative(e.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(QzrGenerator, RegeneratesTheCommittedFixtures) {
    const fs::path fixtures = fs::path(WR_TEST_SOURCE_DIR) / "fixtures";
    const fs::path out = fs::temp_directory_path() / ("qzrgen_" + std::to_string(::getpid()));
    fs::remove_all(out);
    const std::string cmd =
        std::string(WR_PYTHON) + " " + WR_SOURCE_DIR + "/tools/qzrgen/qzrgen.py fixtures '" + out.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const auto made = generated_files(out);
    EXPECT_EQ(made, generated_files(fixtures));
    for (const auto& name : made)
        EXPECT_TRUE(slurp(out / name) == slurp(fixtures / name)) << name << " differs from what qzrgen writes";

    // The hand-annotated file, bytes from the hex text.
    std::ifstream hex(fixtures / "minimal_v5.hex");
    std::string bytes, line;
    while (std::getline(hex, line)) {
        std::istringstream in(line.substr(0, line.find('#')));
        std::string b;
        while (in >> b) bytes.push_back(static_cast<char>(std::stoul(b, nullptr, 16)));
    }
    EXPECT_TRUE(bytes == slurp(out / "minimal.qzr"));
    fs::remove_all(out);
}

}  // namespace
