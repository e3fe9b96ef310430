// The system text engine's cache of font resolutions: a start whose fonts
// are known does not ask fontconfig, an installed or removed font or a
// changed setting is seen at the next start, and a damaged cache file is
// ignored and replaced. Each start is a run of face_probe with its own
// fontconfig configuration (one font folder) and cache folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// Sets an environment variable for the test's lifetime (the probe inherits it).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

class FaceCache : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(fonts_);
        fs::copy_file(kDejaVu + "DejaVuSans.ttf", fonts_ / "DejaVuSans.ttf");
        wrtest::write_file(dir_ / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" + fonts_.string() +
                                                    "</dir>\n  <cachedir>" + dir_.file("fc-cache") +
                                                    "</cachedir>\n</fontconfig>\n");
    }

    struct Start {
        std::string file;
        bool asked_fontconfig = false;
    };
    // One start resolving "DejaVu Sans Mono".
    Start start() {
        const wrtest::ChildResult r = wrtest::run_program({WR_FACE_PROBE, "DejaVu Sans Mono"});
        EXPECT_TRUE(r.exited && r.status == 0) << r.status << " " << r.err;
        Start s;
        const size_t space = r.out.rfind(' ', r.out.size() - 4);
        if (space == std::string::npos || r.out.size() < 5) return s;
        s.file = fs::path(r.out.substr(0, space)).filename().string();
        s.asked_fontconfig = r.out.compare(space, 2, " 1") == 0;
        // fontconfig's library is loaded exactly when it is asked.
        EXPECT_EQ(r.out.compare(space + 2, 2, " 1") == 0, s.asked_fontconfig) << r.out;
        return s;
    }

    wrtest::TempDir dir_{"wr-face-cache"};
    fs::path fonts_ = dir_ / "fonts";
    std::string cache_ = dir_.file("cache/wayrune/fonts.cache");
    ScopedEnv config_{"FONTCONFIG_FILE", dir_.file("fonts.conf")};
    ScopedEnv cache_home_{"XDG_CACHE_HOME", dir_.file("cache")};
};

TEST_F(FaceCache, KnownFontsSkipFontconfigAndInstalledOrRemovedFontsAreSeen) {
    Start first = start();
    EXPECT_EQ(first.file, "DejaVuSans.ttf");  // the only font there
    EXPECT_TRUE(first.asked_fontconfig);
    ASSERT_TRUE(fs::exists(cache_));

    Start cached = start();
    EXPECT_EQ(cached.file, "DejaVuSans.ttf");
    EXPECT_FALSE(cached.asked_fontconfig);

    fs::copy_file(kDejaVu + "DejaVuSansMono.ttf", fonts_ / "DejaVuSansMono.ttf");
    Start installed = start();
    EXPECT_EQ(installed.file, "DejaVuSansMono.ttf");
    EXPECT_TRUE(installed.asked_fontconfig);
    EXPECT_FALSE(start().asked_fontconfig);

    fs::remove(fonts_ / "DejaVuSansMono.ttf");
    Start removed = start();
    EXPECT_EQ(removed.file, "DejaVuSans.ttf");
    EXPECT_TRUE(removed.asked_fontconfig);
}

TEST_F(FaceCache, AChangedConfigurationOrSettingIsSeen) {
    start();
    ASSERT_FALSE(start().asked_fontconfig);
    // A configuration file that now names a second font folder.
    fs::create_directories(dir_ / "more");
    fs::copy_file(kDejaVu + "DejaVuSansMono.ttf", dir_ / "more" / "DejaVuSansMono.ttf");
    wrtest::write_file(dir_ / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" + fonts_.string() +
                                                "</dir>\n  <dir>" + dir_.file("more") + "</dir>\n  <cachedir>" +
                                                dir_.file("fc-cache") + "</cachedir>\n</fontconfig>\n");
    Start reconfigured = start();
    EXPECT_EQ(reconfigured.file, "DejaVuSansMono.ttf");
    EXPECT_TRUE(reconfigured.asked_fontconfig);
    ASSERT_FALSE(start().asked_fontconfig);
    // The locale steers matching: another one asks again.
    ScopedEnv lang("LC_ALL", "de_DE.UTF-8");
    EXPECT_TRUE(start().asked_fontconfig);
    EXPECT_FALSE(start().asked_fontconfig);
}

TEST_F(FaceCache, ADamagedCacheIsIgnoredAndReplaced) {
    start();
    const std::string good = wrtest::read_file(cache_);
    ASSERT_NE(good.find("\nface "), std::string::npos);
    auto replace_first = [](std::string s, const std::string& what, const std::string& with) {
        const size_t at = s.find(what);
        return at == std::string::npos ? s : s.replace(at, what.size(), with);
    };
    const struct {
        const char* name;
        std::function<std::string(const std::string&)> damage;
    } cases[] = {
        {"empty", [](const std::string&) { return std::string(); }},
        {"header only", [](const std::string& s) { return s.substr(0, s.find('\n') + 1); }},
        {"cut in half", [](const std::string& s) { return s.substr(0, s.size() / 2); }},
        {"garbage", [](const std::string&) { return std::string("\x89\x00\xff garbage\n\n\t", 14); }},
        {"other version", [&](const std::string& s) { return replace_first(s, "cache 1", "cache 9"); }},
        {"huge time",
         [&](const std::string& s) { return replace_first(s, "watch d ", "watch d 99999999999999999999999 "); }},
        {"bad kind", [&](const std::string& s) { return replace_first(s, "watch d ", "watch x "); }},
        {"face without file", [&](const std::string& s) { return replace_first(s, "\t/", "/"); }},
        {"unknown line", [](const std::string& s) { return s + "what is this\n"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wrtest::write_file(cache_, c.damage(good));
        Start s = start();
        EXPECT_EQ(s.file, "DejaVuSans.ttf");
        EXPECT_TRUE(s.asked_fontconfig);
        EXPECT_FALSE(start().asked_fontconfig);  // replaced by a sound one
    }
}

}  // namespace
