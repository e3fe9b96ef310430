#pragma once
// The program's log switched on into a scratch folder (with its own registry
// store) for one test, and read back as narrow text.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/log.h"
#include "base/registry.h"
#include "tests/support/temp_dir.h"

namespace wrtest {

class LogCapture {
public:
    LogCapture() : folder_("wr-log"), dir(folder_.path) {
        setenv("WAYRUNE_REGISTRY", (dir + "/registry.reg").c_str(), 1);
        liba::set_log_path(widened(dir + "/log.txt"));
        liba::reg_write_dword(L"HKEY_CURRENT_USER\\Software\\Telka", L"Log", 1);
    }
    ~LogCapture() {
        liba::reg_write_dword(L"HKEY_CURRENT_USER\\Software\\Telka", L"Log", 0);
        liba::log_stream();
        liba::set_log_path(L"");
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The log so far, narrowed (the file is UTF-16LE with a byte-order mark).
    std::string text() const {
        std::ifstream in(dir + "/log.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        const std::string bytes = s.str();
        std::string out;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) out += bytes[i];
        return out;
    }

private:
    static std::wstring widened(const std::string& s) { return std::wstring(s.begin(), s.end()); }
    TempDir folder_;

public:
    const std::string dir;
};

}  // namespace wrtest
