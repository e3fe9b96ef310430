#pragma once
// The fixture plug-ins of these tests (fixtures/fixture_plugin.c): their
// paths, and the controls they export beside the twelve functions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/log.h"
#include "base/registry.h"
#include "platform/sys/module.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace maptest {

// Call counters, in the order of the plug-in header; kAll sums them.
enum Call {
    kItemsCount,
    kItemName,
    kDoAction,
    kRestore,
    kFree,
    kDraw,
    kBox,
    kSet,
    kGet,
    kToScreen,
    kFromScreen,
    kGetScale,
    kAll = -1
};
// Behaviour settings.
enum Setting { kSetResult, kSnapScale, kConvertMode, kGetScaleFactor, kBoxLon1, kBoxLat1, kBoxLon2, kBoxLat2 };

inline std::string fixture_path(const std::string& name) { return std::string(WR_FIXTURE_DIR) + "/" + name + ".so"; }
inline std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The controls of one fixture library (loaded once per process, like the host does).
class Fixture {
public:
    explicit Fixture(const std::string& name) : path(fixture_path(name)) {
        plat::Module m = plat::load_module(path);
        EXPECT_TRUE(m) << plat::module_error();
        calls_ = reinterpret_cast<int (*)(int)>(plat::module_symbol(m, "FixtureCalls"));
        reset_ = reinterpret_cast<void (*)()>(plat::module_symbol(m, "FixtureReset"));
        set_ = reinterpret_cast<void (*)(int, double)>(plat::module_symbol(m, "FixtureSet"));
        if (reset_) reset_();
    }
    int calls(Call which) const { return calls_ ? calls_(which) : -1; }
    void set(Setting key, double value) const {
        if (set_) set_(key, value);
    }
    std::wstring wpath() const { return wide(path); }
    const std::string path;

private:
    int (*calls_)(int) = nullptr;
    void (*reset_)() = nullptr;
    void (*set_)(int, double) = nullptr;
};

using LogCapture = wrtest::LogCapture;

}  // namespace maptest
