#pragma once
// A fresh folder under the temporary folder for one test, removed with
// everything in it at the end (read-only sub-folders included), and small
// helpers to put bytes into files and read them back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace wrtest {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "wr-test") {
        std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        const char* made = ::mkdtemp(tmpl.data());
        EXPECT_NE(made, nullptr) << "cannot make a temporary folder";
        path = made ? made : std::filesystem::temp_directory_path().string();
    }
    ~TempDir() {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return std::filesystem::path(path) / name; }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::wstring wfile(const std::string& name) const { return widen(file(name)); }
    std::wstring wpath() const { return widen(path); }

    // The program folder, the registry file, the runtime folder and the cache
    // folder (where plug-ins keep their logs) all inside, so a test writes
    // nothing into the user's own folders.
    void use_as_environment() const {
        ::setenv("WAYRUNE_APP_PATH", path.c_str(), 1);
        ::setenv("WAYRUNE_REGISTRY", file("registry.reg").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
        ::setenv("XDG_CACHE_HOME", path.c_str(), 1);
    }

    std::string path;

private:
    // Test paths are ASCII.
    static std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace wrtest
