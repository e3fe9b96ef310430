#pragma once
// Helpers of the base-services tests: a scratch folder that points the
// program folder, the registry and the runtime folder at itself.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace wrtest {

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/wr_base_XXXXXX";
        const char* d = mkdtemp(tmpl);
        path = d ? d : "/tmp";
    }
    ~TempDir() {
        std::string cmd = "rm -rf '" + path + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
    }
    // Program folder, registry file and runtime folder all inside.
    void use_as_environment() const {
        setenv("WAYRUNE_APP_PATH", path.c_str(), 1);
        setenv("WAYRUNE_REGISTRY", (path + "/registry.reg").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::wstring wfile(const std::string& name) const {
        std::string s = file(name);
        return std::wstring(s.begin(), s.end());
    }
    std::wstring wpath() const { return std::wstring(path.begin(), path.end()); }
    std::string path;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::wstring w(const std::string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace wrtest
